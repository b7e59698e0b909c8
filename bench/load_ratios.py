#!/usr/bin/env python3
"""The Load benchmark's table from its CSV output (stdin): per size and icon
type the editor's median time, its doubling ratio (2N against N) and its
median peak memory."""
import csv
import re
import sys

lines = [l for l in sys.stdin if l.startswith('"') or l.startswith("name")]
zel = {}
for r in csv.DictReader(lines):
    name = r["name"]
    if not name.endswith("_median"):
        continue
    m = re.match(r"BM_ZelLoad/icons:(\d+)/void_unit:(\d)", name)
    if m:
        zel[(int(m.group(1)), int(m.group(2)))] = (float(r["real_time"]), float(r.get("peak_MiB") or 0))
print(f"{'icons':>6} {'type':12} {'zel ms':>9} {'doubling':>8} {'zel MiB':>8}")
for (n, kind), (ms, peak) in sorted(zel.items()):
    half = zel.get((n // 2, kind))
    doubling = f"{ms / half[0]:8.2f}" if half else f"{'':8}"
    print(f"{n:6d} {['switch_input', 'void_unit'][kind]:12} {ms:9.0f} {doubling} {peak:8.1f}")
