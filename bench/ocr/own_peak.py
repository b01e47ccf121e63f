#!/usr/bin/env python3
"""own_peak.py COMMAND [ARG...]: runs the command (argument vector, no
shell, output discarded) and prints the peak resident set of that process
alone in MB, without its children: the kernel's high-water mark (VmHWM of
/proc/PID/status), read every 2 ms until the process ends. The mark only
grows, so the last reading misses at most the last 2 ms of the run. GNU
time cannot give this: it reports the largest process of the whole tree."""
import subprocess
import sys
import time

process = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
peak_kb = 0
while process.poll() is None:
    try:
        with open(f"/proc/{process.pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    peak_kb = max(peak_kb, int(line.split()[1]))
    except OSError:
        pass  # ended between the poll and the read
    time.sleep(0.002)
print(peak_kb // 1024)
