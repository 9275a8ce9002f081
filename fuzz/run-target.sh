#!/usr/bin/env bash
# Runs one fuzz target over its seed corpus and then for a while:
#   run-target.sh TARGET SEED-DIRECTORY WORK-DIRECTORY SECONDS [fresh]
# New inputs go to WORK-DIRECTORY/corpus, a crash or mismatch to
# WORK-DIRECTORY/artifacts (and the run fails). The seeds are only read.
# With "fresh" the inputs of earlier runs are dropped first, so that the run
# over the corpus takes the same short time every time.
set -euo pipefail
target=$1 seeds=$2 work=$3 seconds=$4 fresh=${5:-}
[ "$fresh" != fresh ] || rm -rf "$work/corpus"
mkdir -p "$work/corpus" "$work/artifacts"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$work/corpus" "$seeds"
