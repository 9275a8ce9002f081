#!/usr/bin/env bash
# Builds the fuzz targets (the `fuzz` preset: clang-14, libFuzzer, ASan and
# UBSan) and runs each of them for as long as told, one after the other:
#   scripts/fuzz.sh [seconds-per-target [target...]]     (default 600 s, every target)
# Inputs that found new paths stay in build/fuzz/fuzz/work/<target>/corpus and
# are used again next time; a crash or mismatch is written to
# build/fuzz/fuzz/work/<target>/artifacts/ and makes the script fail. Each
# run's figures are appended to build/fuzz/fuzz-runs.log.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(text_fuzz textcut_fuzz url_fuzz web_request_fuzz decode_fuzz cycle_fuzz client_list_fuzz)

scripts/install-deps.sh || { echo "idwatch: installing the dependencies failed" >&2; exit 1; }
cmake --preset fuzz >/dev/null && cmake --build --preset fuzz || { echo "idwatch: the fuzz build failed" >&2; exit 1; }

log=build/fuzz/fuzz-runs.log
failed=0
for target in "${targets[@]}"; do
  work=build/fuzz/fuzz/work/$target
  output=$work/last-run.txt
  mkdir -p "$work"
  started=$(date +%s)
  fuzz/run-target.sh "build/fuzz/fuzz/$target" "fuzz/corpus/$target" "$work" "$seconds" >"$output" 2>&1
  status=$?
  ran=$(( $(date +%s) - started ))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$output" | tail -1)
  line="$(date -u +%FT%TZ) $target seconds=$ran runs=${runs:-?} exit=$status"
  echo "$line" | tee -a "$log"
  if [ $status -ne 0 ]; then
    failed=1
    tail -40 "$output"
  fi
done
exit $failed
