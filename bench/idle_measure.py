#!/usr/bin/env python3
"""The program with no card at all, nothing changing: what it costs, in
whole-process CPU and thread by thread.

Usage (inside the environment, after the windows build):
    ./dev exec python3 bench/idle_measure.py [ROUNDS] [SECONDS] [--sound auto|off|both] [--floor]
                                             [--program PATH]
ROUNDS (default 3) rounds of SECONDS (default 20) each. --sound auto (the
default) runs with the sound source as a fresh settings file has it (with no
card the automatic choice pairs nothing, so no sound streams are open);
off runs with the sound source switched off; both alternates the two.
--floor also measures, in each round, bench/sound_floor_measure_win.cpp: an
empty Wine process, one holding a capture stream like the program's, and one
playing it through with the barest copy loop (the floor under the program's
sound). --program PATH measures another build of the program in the same
rounds, alternately with build/windows/glasshound.exe (for example a copy of
an older build put beside it), and prints its figures after the program's.

CPU is read from the Linux side: the Wine process's /proc/PID/stat (all its
threads, the software GPU's included) and, per thread, /proc/PID/task/*/stat
with the thread's name (Wine hands a thread's description on to Linux).
Threads of the same name are added up. The wineserver's and PulseAudio's CPU
over the same span are shown beside it: they are not part of the process,
but the program's calls make them work.
"""
import collections
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import viewer_compare as vc  # noqa: E402


def thread_times(pid):
    """{tid: (name, cpu seconds)} of every thread of the process."""
    out = {}
    base = "/proc/%d/task" % pid
    for tid in os.listdir(base):
        try:
            with open("%s/%s/comm" % (base, tid)) as f:
                name = f.read().strip()
            with open("%s/%s/stat" % (base, tid)) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (FileNotFoundError, ProcessLookupError):
            continue
        out[int(tid)] = (name, (int(fields[11]) + int(fields[12])) / vc.TICK)
    return out


def pids_of(name):
    """The processes of that name in this environment (other checkouts run
    their own wineserver and PulseAudio, each in a mount namespace of its own)."""
    own_namespace = os.readlink("/proc/self/ns/mnt")
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/comm" % entry) as f:
                if f.read().strip() != name:
                    continue
            if os.readlink("/proc/%s/ns/mnt" % entry) == own_namespace:
                found.append(int(entry))
        except (FileNotFoundError, ProcessLookupError, PermissionError):
            pass
    return found


def total_cpu(pids):
    total = 0.0
    for pid in pids:
        try:
            total += vc.cpu_seconds(pid)
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total


def wine_pid(launcher, name):
    """The launcher becomes the Wine process itself (wine execs the preloader
    and the program in the same process); name is its Linux name, cut to 15
    characters."""
    path = "/proc/%d/comm" % launcher.pid
    if not vc.wait_for(lambda: open(path).read().strip() == name, 30):
        raise RuntimeError("%s did not start" % name)
    return launcher.pid


FLOOR = os.path.join(vc.ROOT, "build/windows/tests/sound_floor_measure.exe")


def measure_threads(process, seconds, name):
    """Whole-process and per-thread CPU of a Wine process started by process,
    once its name is name, after a settling time."""
    pid = wine_pid(process, name)
    time.sleep(vc.SETTLE_S + 2)
    helpers = {"wineserver": pids_of("wineserver64") + pids_of("wineserver"), "pulseaudio": pids_of("pulseaudio")}
    helpers_before = {k: total_cpu(v) for k, v in helpers.items()}
    threads_before = thread_times(pid)
    cpu_before = vc.cpu_seconds(pid)
    start = time.monotonic()
    time.sleep(seconds)
    cpu_after = vc.cpu_seconds(pid)
    threads_after = thread_times(pid)
    helpers_after = {k: total_cpu(v) for k, v in helpers.items()}
    elapsed = time.monotonic() - start
    per_name = collections.Counter()
    for tid, (thread, cpu) in threads_after.items():
        before = threads_before.get(tid, (thread, 0.0))[1]
        per_name[thread] += cpu - before
    total = cpu_after - cpu_before
    per_name["(threads that ended)"] += max(0.0, total - sum(per_name.values()))
    to_percent = 100.0 / elapsed
    return {"cpu_percent": total * to_percent,
            "threads": {n: c * to_percent for n, c in per_name.items()},
            "helpers": {k: (helpers_after[k] - helpers_before[k]) * to_percent for k in helpers}}


def measure_floor(mode, seconds):
    process = subprocess.Popen(["wine", FLOOR, mode, str(int(vc.SETTLE_S + 2 + seconds + 5))],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        return measure_threads(process, seconds, "sound_floor_mea")
    finally:
        process.kill()
        process.wait()


def measure(env, sound, seconds, program=vc.PROGRAM):
    settings = {"hint_shown": 5, "info": False, "borderless": True, "window": [100, 100, 1280, 720]}
    if sound == "off":
        settings["audio_source"] = "Off"
    env.write_settings(settings)
    child_env = dict(os.environ)
    for name in ("GLASSHOUND_KARTE", "GLASSHOUND_TESTQUELLE", "GLASSHOUND_PROTOKOLL", "GLASSHOUND_MESSUNG"):
        child_env.pop(name, None)
    process = subprocess.Popen(["wine", program], env=child_env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        return measure_threads(process, seconds, os.path.basename(program)[:15])
    finally:
        vc.close_program(process)


def main():
    args = sys.argv[1:]
    sound = "auto"
    if "--sound" in args:
        at = args.index("--sound")
        sound = args[at + 1]
        del args[at:at + 2]
    other = None
    if "--program" in args:
        at = args.index("--program")
        other = os.path.abspath(args[at + 1])
        del args[at:at + 2]
        if not os.path.exists(other):
            sys.exit("missing %s" % other)
    floor = "--floor" in args
    if floor:
        args.remove("--floor")
        if not os.path.exists(FLOOR):
            sys.exit("missing %s: build the windows configuration first" % FLOOR)
    rounds = int(args[0]) if args else 3
    seconds = float(args[1]) if len(args) > 1 else 20.0
    if not os.path.exists(vc.PROGRAM):
        sys.exit("missing %s: build the windows configuration first" % vc.PROGRAM)
    kinds = ("auto", "off") if sound == "both" else (sound,)
    floors = ("idle", "capture", "both") if floor else ()
    env = vc.Environment()
    with open("/proc/loadavg") as f:
        vc.log("load average at the start:", f.read().strip())
    runs = collections.defaultdict(list)
    try:
        for r in range(rounds):
            for kind in kinds:
                vc.log("round %d: no card, sound source %s" % (r + 1, kind))
                runs[kind].append(measure(env, kind, seconds))
                if other:
                    vc.log("round %d: %s, no card, sound source %s" % (r + 1, other, kind))
                    runs["other " + kind].append(measure(env, kind, seconds, other))
            for mode in floors:
                vc.log("round %d: floor, %s" % (r + 1, mode))
                runs["floor " + mode].append(measure_floor(mode, seconds))
    finally:
        env.restore()
    with open("/proc/loadavg") as f:
        vc.log("load average at the end:", f.read().strip())
    titles = [("no card, sound source " + k, k) for k in kinds]
    if other:
        titles += [("%s: no card, sound source %s" % (os.path.basename(other), k), "other " + k) for k in kinds]
    titles += [("floor: " + {"idle": "an empty Wine process", "capture": "a capture stream held",
                             "both": "capture played through, barest loop"}[m], "floor " + m) for m in floors]
    for title, kind in titles:
        rs = runs[kind]
        print("%s: %.2f %% of a core (rounds %s), %d rounds of %.0f s" %
              (title, statistics.mean(r["cpu_percent"] for r in rs),
               " ".join("%.2f" % r["cpu_percent"] for r in rs), len(rs), seconds))
        names = sorted({n for r in rs for n in r["threads"]},
                       key=lambda n: -statistics.mean(r["threads"].get(n, 0.0) for r in rs))
        for name in names:
            values = [r["threads"].get(name, 0.0) for r in rs]
            if max(values) < 0.005:
                continue
            print("  %-24s %6.2f %%  (rounds %s)" % (name, statistics.mean(values),
                                                     " ".join("%.2f" % v for v in values)))
        for helper in ("wineserver", "pulseaudio"):
            print("  outside the process: %-10s %.2f %%" %
                  (helper, statistics.mean(r["helpers"][helper] for r in rs)))


if __name__ == "__main__":
    main()
