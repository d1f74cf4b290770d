"""What the benchmark scripts of this folder share: loopback ports, a process's figures from
/proc, HTTP requests and percentiles."""

import gzip
import os
import socket
import time
import urllib.request

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


_given_ports = set()


def free_port():
    """A loopback port nothing listens on, never one given before: the simulators bind theirs
    only once they start."""
    while True:
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        if port not in _given_ports:
            _given_ports.add(port)
            return port


def proc_figures(pid):
    """CPU seconds, RSS and RssAnon in MiB of a process."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / CLOCK_TICKS
    status = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            status[key] = value.strip()
    kib = lambda key: int(status.get(key, "0 kB").split()[0]) / 1024
    return cpu, kib("VmRSS"), kib("RssAnon")


def fetch(url, accept_gzip=True, timeout=10):
    """The body, its time in seconds; None as body when it fails."""
    request = urllib.request.Request(url)
    if accept_gzip:
        request.add_header("Accept-Encoding", "gzip")
    start = time.perf_counter()
    try:
        with urllib.request.urlopen(request, timeout=timeout) as reply:
            body = reply.read()
            encoding = reply.headers.get("Content-Encoding", "")
    except OSError:
        return None, time.perf_counter() - start
    elapsed = time.perf_counter() - start
    if encoding == "gzip":
        body = gzip.decompress(body)
    return body.decode("utf-8", "replace"), elapsed


def percentile(values, p):
    if not values:
        return float("nan")
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]
