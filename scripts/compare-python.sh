#!/usr/bin/env bash
# One collection cycle after its fetch against a plain Python script doing the
# same work: on generated thread-list pages (mostly Chinese text or mostly
# markup, each with its items in either form the program reads: the ASCII
# colon, title="最后回复人: NAME", and the full-width one) a script that
# decodes, runs one regular expression and keeps a set; on a generated client thread list reply (50 threads, about 90 KB) a
# script that parses it with python3-protobuf and keeps the names in a set.
#
#   scripts/compare-python.sh [BENCH]
#
# BENCH is the benchmark program (default build/native/bench/idwatch_bench).
# Prints, for each input, both times in microseconds and their ratio
# (idwatch / Python; below 1 means idwatch is faster), and the reply's size
# plain and gzipped. Each figure is the least of five repetitions, as the
# machine may be busy with other work. The reply's side runs Debian's
# /usr/bin/python3 (PROTOBUF_PYTHON), the one that sees python3-protobuf.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
bench="${1:-$root/build/native/bench/idwatch_bench}"
python="${PYTHON:-python3}"
protobuf_python="${PROTOBUF_PYTHON:-/usr/bin/python3}"
[[ -x "$bench" ]] || { echo "no benchmark program at $bench (build the native preset first)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The least real time, in microseconds, of one benchmark's repetitions.
least_time() {
  "$python" -c 'import json,sys
runs=[b for b in json.load(sys.stdin)["benchmarks"] if b.get("run_type")=="iteration" and "error_occurred" not in b]
if not runs: sys.exit("the cycle benchmark did not run")
scale={"ns":1e-3,"us":1.0,"ms":1e3,"s":1e6}
print("%.1f" % min(b["real_time"]*scale[b["time_unit"]] for b in runs))'
}

for kind in chinese markup; do for form in ascii fullwidth; do
  page="$work/$kind-$form.html"
  "$python" "$root/bench/make_page.py" "$kind" "$page" "$form"
  ours="$(IDWATCH_BENCH_PAGE="$page" "$bench" --benchmark_filter='^BM_CycleOnPage$' \
      --benchmark_repetitions=5 --benchmark_format=json 2>/dev/null | least_time)"
  theirs="$("$python" "$root/bench/python_reference.py" "$page")"
  ratio="$("$python" -c "print(f'{$ours / $theirs:.3f}')")"
  printf '%-8s %-9s page %7d bytes  idwatch %8s us  python %8s us  ratio %s\n' \
    "$kind" "$form" "$(stat -c %s "$page")" "$ours" "$theirs" "$ratio"
done; done

reply="$work/reply.bin"
protoc --python_out="$work" -I "$root/bench" "$root/bench/client_reply.proto"
"$protobuf_python" "$root/bench/make_reply.py" "$work" "$reply"
ours="$(IDWATCH_BENCH_REPLY="$reply" "$bench" --benchmark_filter='^BM_ClientListCycle$' \
    --benchmark_repetitions=5 --benchmark_format=json 2>/dev/null | least_time)"
theirs="$("$protobuf_python" "$root/bench/python_client_reference.py" "$work" "$reply")"
ratio="$("$python" -c "print(f'{$ours / $theirs:.3f}')")"
printf '%-18s reply %6d bytes  idwatch %8s us  python %8s us  ratio %s  (gzip: %d bytes)\n' \
  client "$(stat -c %s "$reply")" "$ours" "$theirs" "$ratio" "$(gzip -c "$reply" | wc -c)"
