#!/usr/bin/env python3
"""The Load benchmark's table from its CSV output (stdin): per size and icon
type the editor's and Pure Data's median times, their ratio, the editor's
doubling ratio (2N against N) and the median peak memory of both."""
import csv
import re
import sys

lines = [l for l in sys.stdin if l.startswith('"') or l.startswith("name")]
zel, pd = {}, {}
for r in csv.DictReader(lines):
    name = r["name"]
    if not name.endswith("_median"):
        continue
    ms = float(r["real_time"])
    peak = float(r.get("peak_MiB") or 0)
    m = re.match(r"BM_ZelLoad/icons:(\d+)/void_unit:(\d)", name)
    if m:
        zel[(int(m.group(1)), int(m.group(2)))] = (ms, peak)
    m = re.match(r"BM_PdLoad/icons:(\d+)", name)
    if m:
        pd[int(m.group(1))] = (ms, peak)
print(f"{'icons':>6} {'type':12} {'zel ms':>9} {'pd ms':>9} {'zel/pd':>7} {'doubling':>8} {'zel MiB':>8} {'pd MiB':>7}")
for (n, kind), (ms, peak) in sorted(zel.items()):
    p = pd.get(n, (float("nan"), float("nan")))
    half = zel.get((n // 2, kind))
    doubling = f"{ms / half[0]:8.2f}" if half else f"{'':8}"
    print(f"{n:6d} {['switch_input', 'void_unit'][kind]:12} {ms:9.0f} {p[0]:9.0f} {ms / p[0]:7.2f} {doubling} {peak:8.1f} {p[1]:7.1f}")
