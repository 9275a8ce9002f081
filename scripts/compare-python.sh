#!/usr/bin/env bash
# One collection cycle after its fetch against a plain Python script doing the
# same page's work (decode, one regular expression, a set), on two generated
# thread-list pages: one mostly Chinese text, one mostly markup.
#
#   scripts/compare-python.sh [BENCH]
#
# BENCH is the benchmark program (default build/native/bench/idwatch_bench).
# Prints, for each page, both times in microseconds and their ratio
# (idwatch / Python; below 1 means idwatch is faster). Each figure is the
# least of five repetitions, as the machine may be busy with other work.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
bench="${1:-$root/build/native/bench/idwatch_bench}"
python="${PYTHON:-python3}"
[[ -x "$bench" ]] || { echo "no benchmark program at $bench (build the native preset first)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for kind in chinese markup; do
  page="$work/$kind.html"
  "$python" "$root/bench/make_page.py" "$kind" "$page"
  ours="$(IDWATCH_BENCH_PAGE="$page" "$bench" --benchmark_filter='^BM_CycleOnPage$' \
      --benchmark_repetitions=5 --benchmark_format=json 2>/dev/null |
    "$python" -c 'import json,sys
runs=[b for b in json.load(sys.stdin)["benchmarks"] if b.get("run_type")=="iteration" and "error_occurred" not in b]
if not runs: sys.exit("the cycle benchmark did not run")
scale={"ns":1e-3,"us":1.0,"ms":1e3,"s":1e6}
print("%.1f" % min(b["real_time"]*scale[b["time_unit"]] for b in runs))')"
  theirs="$("$python" "$root/bench/python_reference.py" "$page")"
  ratio="$("$python" -c "print(f'{$ours / $theirs:.3f}')")"
  printf '%-8s page %7d bytes  idwatch %8s us  python %8s us  ratio %s\n' \
    "$kind" "$(stat -c %s "$page")" "$ours" "$theirs" "$ratio"
done
