#!/usr/bin/env python3
"""Prints bench_lv2's figures beside bench_chain's: the LV2 DSP binary's run() and the VST 2
processReplacing entry at 64 and 512 frames, CPU ns per frame, medians of the repetitions.

Usage: table.py LV2.json [CHAIN.json]
bench_lv2 measures both entries on the effect the LV2 DSP binary links (without its editor) in one
process; from bench_chain's run, when given, the shipped VST 2 module's objects (with the editor) at
the processor's best level (Chain/<level>/<block>) as a third column.
"""
import json
import sys

LEVELS = ["avx512", "avx2", "sse2", "plain"]  # best first: what the plug-in picks at start-up


def medians(path):
    with open(path) as f:
        data = json.load(f)
    runs = {}
    for b in data["benchmarks"]:
        if b.get("error_occurred"):
            runs[b["run_name"]] = None
            continue
        agg = b.get("aggregate_name")
        if agg not in (None, "median"):
            continue
        if agg is None and b["run_name"] in runs:
            continue
        runs[b["run_name"]] = b
    return runs


def per_frame(run):
    if not run or run["time_unit"] != "ns":
        return None
    return run["cpu_time"] / run.get("frames", 1.0)


def fmt(v, digits=1):
    return "-" if v is None else f"{v:.{digits}f}"


def main():
    lv2 = medians(sys.argv[1])
    chain = medians(sys.argv[2]) if len(sys.argv) > 2 else {}
    level = next((p for p in LEVELS if any(chain.get(f"Chain/{p}/{b}") for b in (64, 512))), None)
    print("LV2 run() beside VST 2 processReplacing (two channels, Effect and Cabinet on, 44100 Hz, the same")
    print("minute of guitar-like input), CPU ns per frame, median of the repetitions. bench_lv2: both")
    print("entries on the effect the LV2 DSP binary links (no editor), one process, the best level.")
    if level:
        print(f"bench_chain: the VST 2 module's objects (with the editor), Chain/{level}, same run of bench.sh.")
    print()
    head = f"{'block':>6}{'LV2 run()':>14}{'VST 2 entry':>14}{'LV2/VST 2':>12}"
    if level:
        head += f"{'bench_chain':>14}"
    print(head)
    print("-" * len(head))
    for b in (64, 512):
        t_lv2 = per_frame(lv2.get(f"LV2/run/{b}"))
        t_vst = per_frame(lv2.get(f"VST2/processReplacing/{b}"))
        ratio = t_lv2 / t_vst if (t_lv2 is not None and t_vst) else None
        line = f"{b:>6}{fmt(t_lv2):>14}{fmt(t_vst):>14}{fmt(ratio, 3):>12}"
        if level:
            line += f"{fmt(per_frame(chain.get(f'Chain/{level}/{b}'))):>14}"
        print(line)


if __name__ == "__main__":
    main()
