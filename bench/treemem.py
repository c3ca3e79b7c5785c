#!/usr/bin/env python3
"""Runs a command and reports its wall time, the peak of the summed
resident memory of the command and all its descendants (sampled every
50 ms; /usr/bin/time reports one process's peak only) and the CPU time
(user + system) of the whole tree, which a busy machine disturbs far less
than the wall time.

    treemem.py OUTFILE COMMAND...   writes "seconds peak_kb cpu_seconds"
"""
import os
import subprocess
import sys
import time


def children(pid):
    kids = []
    try:
        for tid in os.listdir(f'/proc/{pid}/task'):
            with open(f'/proc/{pid}/task/{tid}/children') as f:
                kids.extend(int(k) for k in f.read().split())
    except OSError:
        pass
    return kids


def rss_kb(pid):
    try:
        with open(f'/proc/{pid}/statm') as f:
            return int(f.read().split()[1]) * PAGE_KB
    except OSError:
        return 0


def tree_rss(root):
    total, todo = 0, [root]
    while todo:
        pid = todo.pop()
        total += rss_kb(pid)
        todo.extend(children(pid))
    return total


PAGE_KB = os.sysconf('SC_PAGE_SIZE') // 1024
out = sys.argv[1]
start = time.monotonic()
proc = subprocess.Popen(sys.argv[2:])
peak = 0
while True:
    pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
    if pid:
        break
    peak = max(peak, tree_rss(proc.pid))
    time.sleep(0.05)
secs = time.monotonic() - start
cpu = usage.ru_utime + usage.ru_stime
with open(out, 'w') as f:
    f.write(f'{secs:.2f} {peak} {cpu:.2f}\n')
sys.exit(os.waitstatus_to_exitcode(status))
