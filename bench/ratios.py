#!/usr/bin/env python3
"""Ratios of mlbase to its peer from a Google Benchmark CSV (stdin).

Pairs rows named <Prefix>_<Op><...> with Eigen_<Op><...> (or a given peer
prefix) and prints the median times ("_median" rows) of the interleaved repetitions
and their ratio.
"""
import csv
import sys

peer = sys.argv[1] if len(sys.argv) > 1 else "Eigen"
rows = {}
lines = [l for l in sys.stdin if l.startswith('"') or l.startswith("name")]
for r in csv.DictReader(lines):
    name = r["name"]
    if not name.endswith("_median"):
        continue
    rows[name[:-7]] = float(r["real_time"]), r["time_unit"]
for name, (t, unit) in sorted(rows.items()):
    if not name.startswith("ML_"):
        continue
    other = rows.get(peer + "_" + name[3:])
    if other:
        print(f"{name[3:]:32s} mlbase {t:12.1f} {unit}  {peer} {other[0]:12.1f} {other[1]}  ratio {t / other[0]:5.2f}")
