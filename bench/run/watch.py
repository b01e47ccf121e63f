#!/usr/bin/env python3
"""The watched folder (pixdoc-cli watch), measured:

 1. latency: 100 files renamed into place one after another, each once the
    PDF of the one before is there; the time from the rename to the PDF
    under its final name (median), beside the time per image of one
    `convert -j 1` run over the same 100 files; and the same for files
    written in place (closed, then the settle time);
 2. the CPU time an idle watch (and its workers) uses over a minute;
 3. 1,000 files renamed in at once, until the last PDF is there, against
    one `convert` run of the same files with the same -j;
 4. a burst of 200 files, the watch killed (SIGKILL) at random moments ten
    times and started again each time: every file must have exactly one
    record in the logs, and every PDF must pass qpdf --check.

Usage: bench/run/watch.py [BUILD_DIR] [--quick] [--only=latency|idle_cpu|burst|killed]
--quick: 20 files for the latency, 10 s idle, 200 for the burst (a trial).
The machine is shared: other builds run beside it, so the times move
between runs; compare the ratios of one run.
"""
import os
import random
import resource
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

build = next((a for a in sys.argv[1:] if not a.startswith("--")), "build")
quick = "--quick" in sys.argv
cli = os.path.abspath(os.path.join(build, "bin", "pixdoc-cli"))
if not os.access(cli, os.X_OK):
    sys.exit(f"build pixdoc-cli first: cmake --build {build} --target pixdoc-cli")
for tool in ("convert", "qpdf"):
    if shutil.which(tool) is None:
        sys.exit(f"missing {tool} (scripts/setup-deps)")

JOBS = "2"
SETTLE = "1"
work = tempfile.mkdtemp(prefix="pixdoc-bench-watch.")
env = dict(os.environ, QHSOFT_HOME=os.path.join(work, "qhsoft"), TMPDIR=os.path.join(work, "tmp"))
os.makedirs(env["TMPDIR"])


def make_images():
    """Two small scans: a colour page and a black-and-white page (A6, 150 dpi)."""
    pool = os.path.join(work, "pool")
    os.makedirs(pool)
    subprocess.run(["convert", "-size", "620x874", "gradient:orange-navy", "-quality", "90",
                    os.path.join(pool, "colour.jpg")], check=True)
    subprocess.run(["convert", "-size", "620x874", "xc:white", "-fill", "black", "-draw",
                    "rectangle 40,60 500,200", "-draw", "circle 300,500 300,650", "-monochrome",
                    "-density", "150", "-compress", "Group4", os.path.join(pool, "page.tif")],
                   check=True)
    return pool


POOL = make_images()


def stage(folder, count, prefix="f"):
    """count copies, colour and black-and-white in turn; their paths."""
    os.makedirs(folder, exist_ok=True)
    paths = []
    for i in range(count):
        source = "colour.jpg" if i % 2 == 0 else "page.tif"
        path = os.path.join(folder, f"{prefix}{i:04d}{os.path.splitext(source)[1]}")
        shutil.copyfile(os.path.join(POOL, source), path)
        paths.append(path)
    return paths


def pdf_of(out, name):
    return os.path.join(out, os.path.splitext(name)[0] + ".pdf")


class Watch:
    def __init__(self, folder, out, logs, *extra):
        self.args = [cli, "watch", folder, out, "--log-dir", logs, "--settle", SETTLE, "-j", JOBS,
                     "-q", *extra]
        self.process = None

    def start(self):
        self.process = subprocess.Popen(self.args, env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)

    def stop(self, sig=signal.SIGTERM):
        self.process.send_signal(sig)
        self.process.wait()


def wait_for(condition, limit=600, interval=0.002):
    end = time.monotonic() + limit
    while not condition():
        if time.monotonic() > end:
            raise SystemExit("gave up waiting")
        time.sleep(interval)


def wait_for_files(paths, limit=600):
    """Until every path exists, looked at every 50 ms from the first one still
    missing on (the files come about in their order), so the looking takes
    next to nothing from the conversions it times."""
    missing = list(reversed(paths))

    def arrived():
        while missing and os.path.exists(missing[-1]):
            missing.pop()
        return not missing
    wait_for(arrived, limit, 0.05)


def children_cpu():
    """User + system seconds of every ended child process and its own children."""
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def convert_run(folder, out, jobs):
    began = time.monotonic()
    subprocess.run([cli, "convert", folder, out, "-j", jobs, "-q", "--log-dir",
                    os.path.join(work, "convert-logs")], env=env, check=False,
                   stdout=subprocess.DEVNULL)
    return time.monotonic() - began


def fresh(name):
    path = os.path.join(work, name)
    shutil.rmtree(path, ignore_errors=True)
    return path


def latency():
    count = 20 if quick else 100
    staged = stage(fresh("lat-staged"), count)
    per_image = convert_run(os.path.join(work, "lat-staged"), fresh("lat-convert"), "1") / count
    results = {}
    for mode in ("renamed", "written"):
        folder, out = fresh(f"lat-in-{mode}"), fresh(f"lat-out-{mode}")
        os.makedirs(folder)
        watch = Watch(folder, out, fresh(f"lat-logs-{mode}"), "-j", "1")
        watch.start()
        time.sleep(1)
        times = []
        for path in staged:
            name = os.path.basename(path)
            target = os.path.join(folder, name)
            if mode == "renamed":
                began = time.monotonic()
                os.link(path, target + ".part")
                os.rename(target + ".part", target)
            else:
                with open(path, "rb") as source, open(target, "wb") as sink:
                    sink.write(source.read())
                began = time.monotonic()  # closed after writing
            pdf = pdf_of(out, name)
            wait_for(lambda: os.path.exists(pdf))
            times.append(time.monotonic() - began)
        watch.stop()
        results[mode] = statistics.median(times)
    print(f"latency over {count} files: conversion alone (convert -j 1, per image) "
          f"{per_image * 1000:.0f} ms; renamed into place: median {results['renamed'] * 1000:.0f} ms "
          f"(ratio {results['renamed'] / per_image:.2f}); written in place (settle {SETTLE} s): "
          f"median {results['written'] * 1000:.0f} ms")


def cpu_of_group(pgid):
    """User + system seconds of the live processes of a process group."""
    total = 0
    tick = os.sysconf("SC_CLK_TCK")
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[2]) == pgid:
            total += (int(fields[11]) + int(fields[12])) / tick
    return total


def idle_cpu():
    seconds = 10 if quick else 60
    folder = fresh("idle-in")
    stage(folder, 50)
    out = fresh("idle-out")
    watch = Watch(folder, out, fresh("idle-logs"))
    watch.start()
    wait_for(lambda: len([n for n in os.listdir(out) if n.endswith(".pdf")]) == 50
             if os.path.isdir(out) else False, 600, 0.05)
    time.sleep(2)
    before = cpu_of_group(watch.process.pid)
    time.sleep(seconds)
    used = cpu_of_group(watch.process.pid) - before
    watch.stop()
    print(f"idle watch of 50 converted files, -j {JOBS}: {used:.3f} s of CPU over {seconds} s "
          f"({100 * used / seconds:.3f} %)")


def watch_burst(staged, name):
    """The staged files renamed into a watched folder at once; seconds from
    the first rename to the last PDF."""
    folder, out = fresh(f"{name}-in"), fresh(f"{name}-out")
    os.makedirs(folder)
    watch = Watch(folder, out, fresh(f"{name}-logs"))
    watch.start()
    time.sleep(1)
    began = time.monotonic()
    for path in staged:
        os.rename(path, os.path.join(folder, os.path.basename(path)))
    wait_for_files([pdf_of(out, os.path.basename(p)) for p in staged])
    watched = time.monotonic() - began
    watch.stop()
    return watched


def burst():
    """Two rounds, the convert run first in one and the watch first in the
    other, so a load that changes over the minutes weighs on both."""
    count = 200 if quick else 1000
    ratios = []
    cpu_ratios = []
    for round_, convert_first in enumerate((True, False)):
        staged_folder = fresh(f"burst{round_}-staged")
        staged = stage(staged_folder, count)
        copies = staged if convert_first else stage(fresh(f"burst{round_}-copies"), count)
        timed = {}
        for kind in ("convert", "watch") if convert_first else ("watch", "convert"):
            cpu = children_cpu()
            if kind == "convert":
                wall = convert_run(staged_folder, fresh(f"burst{round_}-convert"), JOBS)
            else:
                wall = watch_burst(copies, f"burst{round_}")
            timed[kind] = (wall, children_cpu() - cpu)
        (run, run_cpu), (watched, watch_cpu) = timed["convert"], timed["watch"]
        ratios.append(watched / run)
        cpu_ratios.append(watch_cpu / run_cpu)
        print(f"{count} files at once, -j {JOBS}, {'convert' if convert_first else 'watch'} first: "
              f"convert {run:.1f} s ({run_cpu:.1f} s CPU), watch (from the first rename to the last "
              f"PDF) {watched:.1f} s ({watch_cpu:.1f} s CPU over its whole life), "
              f"ratio {watched / run:.3f} (CPU {watch_cpu / run_cpu:.3f})")
    print(f"burst: mean ratio watch / convert {statistics.mean(ratios):.3f}, "
          f"of the CPU time {statistics.mean(cpu_ratios):.3f}")


def records_per_file(logs, files):
    text = ""
    for name in ("处理日志_合格.txt", "处理日志_不合格.txt"):
        with open(os.path.join(logs, name), encoding="utf-8", newline="") as log:
            text += log.read()
    lines = text.split("\r\n")
    return {f: sum(1 for line in lines if line == "原图像:" + f or f" {f} 大小:" in line)
            for f in files}


def killed():
    count = 200
    staged = stage(fresh("kill-staged"), count)
    folder, out, logs = fresh("kill-in"), fresh("kill-out"), fresh("kill-logs")
    os.makedirs(folder)
    watch = Watch(folder, out, logs)
    watch.start()
    time.sleep(1)
    sources = []
    for path in staged:
        target = os.path.join(folder, os.path.basename(path))
        os.rename(path, target)
        sources.append(target)
    rng = random.Random(46)
    for _ in range(10):
        time.sleep(rng.uniform(0.3, 3.0))
        watch.stop(signal.SIGKILL)
        watch.start()
    wait_for_files([pdf_of(out, os.path.basename(s)) for s in sources])
    # The last records are appended once their PDFs are there.
    journal = os.path.join(out, ".pixdoc-watch-journal")
    wait_for(lambda: sum(1 for line in open(journal, encoding="utf-8", errors="replace")
                         if line.startswith("R\t")) >= count, 120)
    watch.stop()
    per_file = records_per_file(logs, sources)
    once = sum(1 for n in per_file.values() if n == 1)
    with open(journal, encoding="utf-8", errors="replace") as lines:
        journaled = sum(1 for line in lines if line.startswith("R\t"))
    bad = [s for s in sources
           if subprocess.run(["qpdf", "--check", pdf_of(out, os.path.basename(s))],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0]
    print(f"{count} files, watch killed 10 times: {once} of {count} files with exactly one record "
          f"in the logs, {journaled} records in the journal, {len(bad)} PDFs refused by qpdf")


if os.environ.get("WATCH_BENCH_KEEP"):
    print("work folder kept:", work)
only = [a[len("--only="):] for a in sys.argv[1:] if a.startswith("--only=")]
try:
    for figure in (latency, idle_cpu, burst, killed):
        if not only or figure.__name__ in only:
            figure()
finally:
    if not os.environ.get("WATCH_BENCH_KEEP"):
        shutil.rmtree(work, ignore_errors=True)
