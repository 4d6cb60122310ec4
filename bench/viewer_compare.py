#!/usr/bin/env python3
"""The program side by side with the bare viewer (bench/bare_viewer_win.cpp)
on the same 1080p60 NV12 source, alternately, in a 1280x720 window and in
full screen 1920x1080; the program with its information panel off and on
(a 360p30 source in a 640x360 window, where the picture costs little); and
the program with no card at all.

Usage (inside the environment, after the windows build):
    ./dev exec python3 bench/viewer_compare.py [--shots] [ROUNDS] [SECONDS]
ROUNDS (default 3) rounds of SECONDS (default 20) measured per run; with
--shots a picture of the screen is taken in each run (build/viewer-compare/*.png);
with --window only the 1280x720 window is measured (program and bare viewer),
with --full only full screen; with --threads each run's CPU is also split by
thread name (the software GPU's rasteriser threads, Wine's, the program's).

CPU is the whole Wine process's, all threads, from /proc/PID/stat: under
Wine the process's own time queries leave out the software GPU's threads.
Delays are per shown picture, from each frame's arrival to the return of
the Present that showed it, as both viewers record them (the program in its
measuring record, switched on by GLASSHOUND_MESSUNG); pictures per second
are counted in the same records. Draw time per pass is the program's log.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAM = os.path.join(ROOT, "build/windows/glasshound.exe")  # never finds the simulated card
REFERENCE = os.path.join(ROOT, "build/windows/tests/bare_viewer.exe")
WORK = os.path.join(ROOT, "build/viewer-compare")
FRAMES = 8
SETTLE_S = 3.0
SHOTS = "--shots" in sys.argv[1:]
THREADS = "--threads" in sys.argv[1:]
OPTIONS = ("--shots", "--threads", "--window", "--full")
TICK = os.sysconf("SC_CLK_TCK")


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def windows_path(path):
    return subprocess.check_output(["winepath", "-w", path], text=True).strip()


def unix_path(path):
    return subprocess.check_output(["winepath", "-u", path], text=True).strip()


def windows_variable(name):
    out = subprocess.check_output(["wine", "cmd", "/c", "echo %" + name + "%"], text=True,
                                  stderr=subprocess.DEVNULL)
    return out.strip().splitlines()[-1].strip()


class Source:
    """A test source of moving NV12 frames: luma steps and a chroma ramp that
    shift each frame."""

    def __init__(self, name, width, height, fps):
        self.width, self.height, self.fps = width, height, fps
        self.frames = os.path.join(WORK, name + ".nv12")
        if not os.path.exists(self.frames) or os.path.getsize(self.frames) != FRAMES * width * height * 3 // 2:
            log("writing test frames", self.frames)
            with open(self.frames, "wb") as out:
                for f in range(FRAMES):
                    luma = bytes(16 + ((x + f * 48) // 8 * 8) % 220 for x in range(width))
                    out.write(luma * height)
                    chroma = bytearray()
                    for x in range(width // 2):
                        chroma += bytes((64 + (x + f * 24) % 128, 192 - (x + f * 24) % 128))
                    out.write(bytes(chroma) * (height // 2))
        self.description = os.path.join(WORK, name + ".json")
        with open(self.description, "w") as f:
            json.dump({"name": "Testquelle", "file": os.path.basename(self.frames), "format": "NV12",
                       "width": width, "height": height, "fps": fps, "matrix": "bt709", "range": "limited"}, f)


def cpu_seconds(pid):
    """utime + stime of the process (all its threads), in seconds."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def thread_seconds(pid):
    """utime + stime per thread name (threads of one name added up)."""
    by_name = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                text = f.read()
        except OSError:
            continue  # the thread ended
        name = text[text.index("(") + 1:text.rindex(")")]
        name = name.rstrip("0123456789-:") or name  # llvmpipe-3 -> llvmpipe
        fields = text.rsplit(")", 1)[1].split()
        by_name[name] = by_name.get(name, 0.0) + (int(fields[11]) + int(fields[12])) / TICK
    return by_name


def read_record(path):
    """(presented_ms, delay_ms) per shown picture."""
    pictures = []
    try:
        with open(path) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 2:
                    pictures.append((float(parts[0]), float(parts[1])))
    except FileNotFoundError:
        pass
    return pictures


def number_after(line, label):
    at = line.find(label)
    if at < 0:
        return None
    text = line[at + len(label):].split()[0].rstrip("/s)")
    return float(text)


def percentile(values, p):
    if not values:
        return float("nan")
    ordered = sorted(values)
    rank = max(1, min(len(ordered), -(-int(p * len(ordered)) // 100)))
    return ordered[rank - 1]


class Clocks:
    """Maps the Windows performance counter (in ms) onto time.monotonic():
    a record grows right after a Present, so the smallest gap seen between
    the growth and its newest picture is the offset, within a poll."""

    def __init__(self):
        self.offset_ms = None

    def watch(self, record, seconds):
        size = os.path.getsize(record) if os.path.exists(record) else 0
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            time.sleep(0.002)
            now_ms = time.monotonic() * 1000
            new_size = os.path.getsize(record) if os.path.exists(record) else 0
            if new_size != size:
                size = new_size
                pictures = read_record(record)
                if pictures:
                    offset = now_ms - pictures[-1][0]
                    if self.offset_ms is None or offset < self.offset_ms:
                        self.offset_ms = offset


def wait_for(condition, timeout_s):
    end = time.monotonic() + timeout_s
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.05)
    return False


class Environment:
    def __init__(self):
        os.makedirs(WORK, exist_ok=True)
        self.hd = Source("frames-1080p60", 1920, 1080, 60)
        self.small = Source("frames-360p30", 640, 360, 30)
        # Started with wine directly, the program takes LOCALAPPDATA and the
        # temporary folder from the prefix, so its files are looked for there.
        self.temp = unix_path(windows_variable("TEMP"))
        self.settings_dir = os.path.join(unix_path(windows_variable("LOCALAPPDATA")), "com.glasshound.viewer")
        self.settings = os.path.join(self.settings_dir, "einstellungen.json")
        self.saved_settings = None
        if os.path.exists(self.settings):
            with open(self.settings, "rb") as f:
                self.saved_settings = f.read()

    def restore(self):
        if self.saved_settings is not None:
            with open(self.settings, "wb") as f:
                f.write(self.saved_settings)
        elif os.path.exists(self.settings):
            os.remove(self.settings)

    def write_settings(self, settings):
        os.makedirs(self.settings_dir, exist_ok=True)
        with open(self.settings, "w") as f:
            json.dump(settings, f)


def close_program(process):
    # WM_CLOSE to its window, as a user closing it would; then the hard way.
    subprocess.run(["wine", "taskkill", "/im", "glasshound.exe"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    try:
        process.wait(timeout=15)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def measure(env, who, mode, seconds, source, panel=False):
    """One run; mode is "full" or a client size "WxH"; no source: no card.
    Returns a dict of figures."""
    record_unix = os.path.join(env.temp, "glasshound-messung.txt")
    log_unix = os.path.join(env.temp, "glasshound-protokoll.txt")
    full = mode == "full"
    with_source = source is not None
    if who == "program":
        for path in (record_unix, log_unix):
            if os.path.exists(path):
                os.remove(path)
        settings = {"hint_shown": 5, "info": panel}
        if full:
            settings["fullscreen"] = True
        else:
            width, height = (int(v) for v in mode.split("x"))
            settings.update({"borderless": True, "window": [100, 100, width, height]})
        env.write_settings(settings)
        child_env = dict(os.environ, GLASSHOUND_PROTOKOLL="", GLASSHOUND_MESSUNG="")
        child_env.pop("GLASSHOUND_KARTE", None)
        if with_source:
            child_env["GLASSHOUND_TESTQUELLE"] = windows_path(source.description)
        else:
            child_env.pop("GLASSHOUND_TESTQUELLE", None)
        process = subprocess.Popen(["wine", PROGRAM], env=child_env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        record = record_unix
    else:
        record = os.path.join(WORK, "reference-record.txt")
        if os.path.exists(record):
            os.remove(record)
        process = subprocess.Popen(["wine", REFERENCE, windows_path(source.frames), str(source.width),
                                    str(source.height), str(source.fps), mode, str(SETTLE_S + seconds + 30),
                                    windows_path(record)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if with_source:
            if not wait_for(lambda: read_record(record), 30):
                raise RuntimeError("%s %s: no picture shown" % (who, mode))
            clocks = Clocks()
            clocks.watch(record, SETTLE_S)
        else:
            time.sleep(SETTLE_S + 2)
        log_before = os.path.getsize(log_unix) if who == "program" and os.path.exists(log_unix) else 0
        threads_before = thread_seconds(process.pid) if THREADS else {}
        cpu_before = cpu_seconds(process.pid)
        start = time.monotonic()
        if SHOTS:
            time.sleep(seconds / 2)
            shot = os.path.join(WORK, "%s-%s%s%s.png" % (who, mode, "-panel" if panel else "",
                                                          "" if with_source else "-nocard"))
            subprocess.run(["import", "-window", "root", shot], stderr=subprocess.DEVNULL)
            time.sleep(max(0.0, seconds - (time.monotonic() - start)))
        else:
            time.sleep(seconds)
        cpu_after = cpu_seconds(process.pid)
        stop = time.monotonic()
        threads_after = thread_seconds(process.pid) if THREADS else {}
        log_after = os.path.getsize(log_unix) if who == "program" and os.path.exists(log_unix) else 0
        if with_source:
            clocks.watch(record, 1.5)  # the last second's pictures reach the record
            if clocks.offset_ms is None:
                raise RuntimeError("%s %s: the record never grew" % (who, mode))
            log("  counter offset %.1f ms" % clocks.offset_ms)
    finally:
        if who == "program":
            close_program(process)
        else:
            process.kill()
            process.wait()
    elapsed = stop - start
    cpu = cpu_after - cpu_before
    figures = {"cpu_percent": 100.0 * cpu / elapsed}
    if THREADS:
        # Threads that ended during the run lose their time here; the total
        # above still has it.
        spent = {name: t - threads_before.get(name, 0.0) for name, t in threads_after.items()}
        figures["threads"] = {name: 100.0 * t / elapsed for name, t in spent.items() if t > 0.005 * elapsed}
    if with_source:
        lo = start * 1000 - clocks.offset_ms
        hi = stop * 1000 - clocks.offset_ms
        shown = [d for (t, d) in read_record(record) if lo <= t < hi]
        rate = len(shown) / elapsed
        figures.update({"shown_per_s": rate, "cpu_ms_per_frame": 1000.0 * cpu / max(len(shown), 1),
                        "delays": shown})
    if who == "program":
        with open(log_unix, "rb") as f:
            f.seek(log_before)
            lines = f.read(log_after - log_before).decode("utf-8", "replace").splitlines()
        draws = [number_after(l, "| zeichnen ") for l in lines]
        passes = [number_after(l, "| Durchläufe ") for l in lines]
        draws = [d for d in draws if d is not None]
        passes = [p for p in passes if p is not None]
        figures["draw_ms"] = statistics.mean(draws) if draws else float("nan")
        figures["passes_per_s"] = statistics.mean(passes) if passes else float("nan")
        sizes = {l.split("| Fenster ")[1].split()[0] for l in lines if "| Fenster " in l}
        figures["window"] = ",".join(sorted(sizes))
    return figures


def main():
    args = [a for a in sys.argv[1:] if a not in OPTIONS]
    rounds = int(args[0]) if args else 3
    seconds = float(args[1]) if len(args) > 1 else 20.0
    for exe in (PROGRAM, REFERENCE):
        if not os.path.exists(exe):
            sys.exit("missing %s: build the windows configuration first" % exe)
    env = Environment()
    with open("/proc/loadavg") as f:
        log("load average at the start:", f.read().strip())
    runs = {}
    modes = (("1280x720", "1280x720 window"), ("full", "full screen 1920x1080"))
    only_window, only_full = "--window" in sys.argv[1:], "--full" in sys.argv[1:]
    if only_window or only_full:
        modes = tuple(m for m in modes if (m[0] == "full") == only_full or (only_window and only_full))
    everything = not (only_window or only_full)
    try:
        for r in range(rounds):
            for mode, _ in modes:
                for who in ("program", "reference"):
                    log("round %d: %s, %s" % (r + 1, who, mode))
                    runs.setdefault((who, mode), []).append(measure(env, who, mode, seconds, env.hd))
            for panel in ((False, True) if everything else ()):
                log("round %d: program, 360p30 in 640x360, panel %s" % (r + 1, "on" if panel else "off"))
                runs.setdefault(("panel", panel), []).append(
                    measure(env, "program", "640x360", seconds, env.small, panel=panel))
        if everything:
            log("program without a card")
            idle = measure(env, "program", "1280x720", seconds, None)
    finally:
        env.restore()
    with open("/proc/loadavg") as f:
        log("load average at the end:", f.read().strip())

    print("source 1920x1080 NV12 at 60 Hz; %d rounds of %.0f s each, alternating" % (rounds, seconds))
    for mode, title in modes:
        print("\n%s" % title)
        p, b = runs[("program", mode)], runs[("reference", mode)]
        for i, (pr, br) in enumerate(zip(p, b)):
            print("  round %d: CPU/frame program %.2f ms, reference %.2f ms, ratio %.2f; shown/s %.1f vs %.1f; "
                  "CPU %.0f %% vs %.0f %% of a core; program's window %s" %
                  (i + 1, pr["cpu_ms_per_frame"], br["cpu_ms_per_frame"], pr["cpu_ms_per_frame"] /
                   br["cpu_ms_per_frame"], pr["shown_per_s"], br["shown_per_s"], pr["cpu_percent"],
                   br["cpu_percent"], pr["window"]))
        ratios = [pr["cpu_ms_per_frame"] / br["cpu_ms_per_frame"] for pr, br in zip(p, b)]
        print("  CPU per shown frame, program / reference: %.2f (rounds %.2f-%.2f)" %
              (statistics.mean(ratios), min(ratios), max(ratios)))
        for name, runs_of in (("program", p), ("reference", b)):
            delays = [d for r in runs_of for d in r["delays"]]
            print("  %-9s shown %.1f/s (rounds %s), delay median %.1f ms, 99th percentile %.1f ms "
                  "over %d pictures" % (name, statistics.mean(r["shown_per_s"] for r in runs_of),
                                        " ".join("%.1f" % r["shown_per_s"] for r in runs_of),
                                        percentile(delays, 50), percentile(delays, 99), len(delays)))
        print("  program draw time per pass %.2f ms" % statistics.mean(r["draw_ms"] for r in p))
        if THREADS:
            for name, runs_of in (("program", p), ("reference", b)):
                names = sorted({n for r in runs_of for n in r["threads"]},
                               key=lambda n: -sum(r["threads"].get(n, 0.0) for r in runs_of))
                print("  %-9s %% of a core by thread: %s" % (name, ", ".join(
                    "%s %.1f" % (n, statistics.mean(r["threads"].get(n, 0.0) for r in runs_of)) for n in names)))
    if not everything:
        return
    off, on = runs[("panel", False)], runs[("panel", True)]
    on_draw = statistics.mean(r["draw_ms"] for r in on)
    off_draw = statistics.mean(r["draw_ms"] for r in off)
    print("\ninformation panel, 360p30 in a 640x360 window: draw per pass %.2f ms on, %.2f ms off (%+.2f ms; "
          "rounds on %s, off %s)" % (on_draw, off_draw, on_draw - off_draw,
                                    " ".join("%.2f" % r["draw_ms"] for r in on),
                                    " ".join("%.2f" % r["draw_ms"] for r in off)))
    for name, runs_of in (("off", off), ("on", on)):
        delays = [d for r in runs_of for d in r["delays"]]
        print("  panel %-3s shown %.1f/s, CPU %.0f %% of a core, delay median %.1f ms, 99th percentile %.1f ms" %
              (name, statistics.mean(r["shown_per_s"] for r in runs_of),
               statistics.mean(r["cpu_percent"] for r in runs_of), percentile(delays, 50), percentile(delays, 99)))
    print("no card: %.1f %% of a core, %.1f passes/s" % (idle["cpu_percent"], idle["passes_per_s"]))


if __name__ == "__main__":
    main()
