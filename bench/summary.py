"""Prints timings (hyperfine's JSON layout, as interleave.py writes it) as medians and spreads
(interquartile range, then minimum to maximum) in milliseconds, and the first command's median
as a multiple of each other's. Medians: a disk shared with other machines now and then stalls
one run for long.
    python3 summary.py RESULTS.json
"""
import json
import statistics
import sys

results = json.load(open(sys.argv[1]))["results"]
width = max(len(r["command"]) for r in results)
print(f"  {'command':<{width}}  {'median':>8}  {'IQR':>13}  {'min-max':>13}   runs")
for r in results:
    t = [x * 1000 for x in r["times"]]
    q1, _, q3 = statistics.quantiles(t, n=4)
    print(f"  {r['command']:<{width}}  {statistics.median(t):8.1f}  {q1:6.1f}-{q3:<6.1f}  "
          f"{min(t):6.1f}-{max(t):<6.1f}  {len(t):4d}")
first = results[0]
for r in results[1:]:
    a, b = statistics.median(first["times"]), statistics.median(r["times"])
    print(f"  median {first['command']} / {r['command']}: {a / b:.2f}x")
