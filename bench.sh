#!/usr/bin/env bash
# Builds the Google Benchmark targets in the release tree (preset "release", build/release: the
# tree whose objects ./build.sh links into the shipped Linux module, so the benchmarks measure the
# shipped code) and prints one table: the chain's cost per frame by block size and instruction-set
# level with the ratios to the straightforward loop of the same run, silence against signal, the
# work around the chain, start-up, the editor's redraw and the bytes per instance; then the LV2 DSP
# binary's run() beside the VST 2 processReplacing entry at 64 and 512 frames (bench_lv2). Not part of CI;
# run it on a quiet machine. The ratios carry from machine to machine, the absolute times do not.
#   ./bench.sh [--repetitions N] [--min-time SECONDS] [--build-dir DIR] [--filter REGEX]
set -euo pipefail
cd "$(dirname "$0")"
reps=5
min_time=0.2
dir=build/release
filter=.
while [ $# -gt 0 ]; do
  case "$1" in
    --repetitions) reps=$2; shift 2 ;;
    --min-time) min_time=$2; shift 2 ;;
    --build-dir) dir=$2; shift 2 ;;
    --filter) filter=$2; shift 2 ;;
    *) echo "bench.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

# The release tree links the image libraries that cmake/deps.sh builds (once).
./cmake/deps.sh "$(gcc -dumpmachine)" > /dev/null
if [ "$dir" = build/release ]; then
  cmake --preset release > /dev/null
else
  cmake --preset release -B "$dir" > /dev/null
fi
# The benchmark targets only: every torvo_add_bench(<name> ...) under bench/.
targets=$(grep -ho 'torvo_add_bench( *[A-Za-z0-9_]*' bench/*/CMakeLists.txt | sed 's/torvo_add_bench( *//')
for t in $targets; do
  cmake --build "$dir" -j "$(nproc)" --target "$t" > "$dir/build-$t.log" 2>&1 \
    || { [ "$t" != bench_chain ] && echo "bench.sh: $t did not build (see $dir/build-$t.log)" >&2; } \
    || { echo "bench.sh: bench_chain did not build (see $dir/build-$t.log)" >&2; exit 1; }
done
json=$dir/bench_chain.json
# One processor for the whole run: a thread moved between processors mid-measurement, or sharing
# one with the rest of the machine, adds noise the ratios would carry.
pin=()
if command -v taskset >/dev/null 2>&1; then
  pin=(taskset -c "$(( $(nproc) - 1 ))")
fi

{
  echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), family $(grep -m1 'cpu family' /proc/cpuinfo | cut -d: -f2 | tr -d ' ')," \
       "flags: $(grep -m1 '^flags' /proc/cpuinfo | tr ' ' '\n' | grep -E '^(sse2|avx|avx2|fma|avx512f|avx512dq)$' | tr '\n' ' ')"
  echo "Compiler: $(c++ --version | head -1), the shipped release build (-O3 -g), no -mfma, -ffp-contract=off"
  echo "Load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  if [ ${#pin[@]} -gt 0 ]; then echo "Pinned to processor $(( $(nproc) - 1 )) (taskset)"; fi
} > "$dir/machine.txt"

"${pin[@]}" "$dir/bench/chain/bench_chain" --benchmark_filter="$filter" \
  --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
  --benchmark_enable_random_interleaving=true --benchmark_min_time="$min_time" \
  --benchmark_out="$json" --benchmark_out_format=json > /dev/null
# The LV2 entry beside the VST 2 one, on the same processor in the same run (where the tree has LV2).
lv2_json=$dir/bench_lv2.json
rm -f "$lv2_json"
if [ -x "$dir/bench/lv2/bench_lv2" ]; then
  "${pin[@]}" "$dir/bench/lv2/bench_lv2" --benchmark_filter="$filter" \
    --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
    --benchmark_enable_random_interleaving=true --benchmark_min_time="$min_time" \
    --benchmark_out="$lv2_json" --benchmark_out_format=json > /dev/null 2>&1 || rm -f "$lv2_json"
fi

cat "$dir/machine.txt"
echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
python3 bench/chain/table.py "$json"
if [ -s "$lv2_json" ]; then
  echo
  python3 bench/lv2/table.py "$lv2_json" "$json"
fi
