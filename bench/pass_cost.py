#!/usr/bin/env python3
"""Runs bench/pass_cost_win.cpp and prints the whole Wine process's CPU per
drawn picture (all threads, from /proc/PID/stat: the software GPU's threads
included).

Usage (inside the environment, after the windows build):
    ./dev exec python3 bench/pass_cost.py [RUNS] [SECONDS] [TARGET_W TARGET_H]
"""
import os
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXE = os.path.join(ROOT, "build/windows/tests/pass_cost.exe")
TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def run(seconds, size):
    p = subprocess.Popen(["wine", EXE, str(seconds)] + size, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True)
    before = None
    for line in p.stdout:
        if line.startswith("start"):
            before = cpu_seconds(p.pid)
        elif line.startswith("end"):
            spent = cpu_seconds(p.pid) - before
            pictures = int(line.split()[1])
            p.stdin.write("\n")
            p.stdin.close()
            p.wait()
            return 1000.0 * spent / pictures, pictures / seconds
    p.wait()
    raise RuntimeError("pass_cost.exe ended early")


def main():
    args = sys.argv[1:]
    runs = int(args[0]) if args else 3
    seconds = float(args[1]) if len(args) > 1 else 8.0
    size = args[2:4]
    results = [run(seconds, size) for _ in range(runs)]
    costs = [c for c, _ in results]
    print("CPU per picture %.2f ms (runs %s), %.0f pictures/s" % (
        statistics.median(costs), " ".join("%.2f" % c for c in costs), statistics.mean(r for _, r in results)))


if __name__ == "__main__":
    main()
