#!/usr/bin/env python3
"""Medians and ratios of a bench/run results file, as Markdown tables."""
import csv
import os
import statistics
import sys
from collections import defaultdict

results, sources = sys.argv[1], sys.argv[2]
times = defaultdict(list)
rss = defaultdict(list)
by_round = {}
cpu_by_round = {}
with open(results) as f:
    for row in csv.DictReader(f, delimiter='\t'):
        key = (row['workload'], row['tool'])
        times[key].append(float(row['seconds']))
        rss[key].append(int(row['max_rss_kb']))
        by_round[key + (row['round'],)] = float(row['seconds'])
        if row.get('cpu_seconds'):
            cpu_by_round[key + (row['round'],)] = float(row['cpu_seconds'])

def median(key):
    return statistics.median(times[key]) if key in times else None

# The reference each workload is measured against.
base = {'W1': ('W1', 'floor'), 'W2': ('W1', 'floor'),
        'W3': ('W3', 'vips'), 'W4': ('W4', 'floor'), 'W5': ('W5', 'floor'),
        'W6': ('W6', 'vips'), 'W7': ('W7', 'vips')}
target = {'W1': 'brevalo ≤ 1.05x floor', 'W2': 'brevalo ≤ 1.15x W1 floor',
          'W3': 'brevalo ≤ 1.00x vips', 'W4': 'brevalo ≤ 1.10x floor',
          'W5': 'serve ≤ 1.30x floor', 'W6': 'brevalo ≤ 1.00x vips',
          'W7': 'brevalo ≤ 0.70x vips at ≤ 1.05x its bytes'}

def paired(key, ref_key, rounds=by_round):
    """Median of the per-round ratios: each round ran both back to back."""
    ratios = [rounds[key + (r,)] / rounds[ref_key + (r,)]
              for (w, t, r) in rounds
              if (w, t) == key and ref_key + (r,) in rounds]
    return statistics.median(ratios) if ratios else None

print('| workload | tool | runs (s) | median (s) | ratio of medians | paired ratio | paired CPU ratio | peak RSS (MB) | reference |')
print('|---|---|---|---|---|---|---|---|---|')
for workload in ['W1', 'W2', 'W3', 'W4', 'W5', 'W6', 'W7']:
    ref = median(base[workload])
    for tool in ['brevalo', 'cli', 'shards', 'skip', 'serve', 'floor', 'sharp',
                 'vips']:
        key = (workload, tool)
        if key not in times:
            continue
        m = median(key)
        ratio = f'{m / ref:.2f}x' if ref else '-'
        p = paired(key, base[workload])
        pair = f'{p:.2f}x' if p else '-'
        c = paired(key, base[workload], cpu_by_round)
        cpu = f'{c:.2f}x' if c else '-'
        runs = ' '.join(f'{t:.2f}' for t in times[key])
        peak = max(rss[key]) / 1024
        print(f'| {workload} | {tool} | {runs} | {m:.2f} | {ratio} | {pair} | {cpu} | {peak:.0f} | '
              f'{"/".join(base[workload])} |')
# Output bytes (bench/run writes them beside the times).
sizes = defaultdict(list)
if os.environ.get('BYTES') and os.path.exists(os.environ['BYTES']):
    with open(os.environ['BYTES']) as f:
        for row in csv.DictReader(f, delimiter='\t'):
            sizes[(row['workload'], row['tool'])].append(int(row['bytes']))
for workload in ['W6', 'W7']:
    ours, theirs = sizes.get((workload, 'brevalo')), sizes.get((workload, 'vips'))
    if ours and theirs:
        print()
        print(f'{workload} output bytes: brevalo {statistics.median(ours):,.0f}, '
              f'vips {statistics.median(theirs):,.0f} '
              f'({statistics.median(ours) / statistics.median(theirs):.3f}x)')
cli = paired(('W1', 'cli'), ('W1', 'brevalo'))
if cli:
    print()
    print(f'W1 cli / in-process driver (paired): {cli:.3f}x (target ≤ 1.05x)')
serve, w5_floor = median(('W5', 'serve')), median(('W5', 'floor'))
if serve and w5_floor:
    files = int(os.environ.get('W5_FILES', '2000'))
    print()
    cpu = {tool: statistics.median(v for (w, t, r), v in cpu_by_round.items()
                                   if (w, t) == ('W5', tool))
           for tool in ('serve', 'floor')}
    print(f'W5 per-file overhead (medians): {(serve - w5_floor) / files * 1000:.2f} ms '
          f'wall, {(cpu["serve"] - cpu["floor"]) / files * 1000:.2f} ms CPU, over {files} files')
w5_files = int(os.environ.get('W5_FILES', '2000'))
for tool in ('cli', 'shards'):
    m = median(('W5', tool))
    if m and w5_floor:
        print()
        print(f'W5 {tool} per-file overhead (medians): '
              f'{(m - w5_floor) / w5_files * 1000:.2f} ms wall, '
              f'{m / w5_floor:.2f}x the floor')
skip = median(('W5', 'skip'))
if skip:
    print()
    print(f'W5 skip: {w5_files} unchanged files in {skip:.2f} s '
          f'(goal: under 2 s)')
print()
print('Targets: ' + '; '.join(f'{w}: {t}' for w, t in target.items()))
print()
print('| batch (files) | source bytes (MB) | peak RSS (MB) | limit: 1 GiB (MB) | within |')
print('|---|---|---|---|---|')
with open(sources) as f:
    for row in csv.DictReader(f, delimiter='\t'):
        n = row['count']
        src = int(row['source_bytes'])
        key = (f'M{n}', 'brevalo')
        if key not in rss:
            continue
        peak = max(rss[key]) * 1024
        limit = 1 << 30
        print(f'| {n} | {src / 2**20:.0f} | {peak / 2**20:.0f} | {limit / 2**20:.0f} | '
              f'{"yes" if peak <= limit else "NO"} |')
