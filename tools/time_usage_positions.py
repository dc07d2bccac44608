#!/usr/bin/env python3
"""The mean thinking time of tulvaren at several Time Usage settings, each a
fresh clock of 40 moves in 60 s (UCI "go wtime 60000 btime 60000
movestogo 40") in the same 40 positions: the book's lines played to 12-27
plies, the book itself off. Engines run side by side, each pinned to one of
the cores given.
   time_usage_positions.py <tulvaren binary> <cores, e.g. 4-11> <usage>...
Prints, per setting, the mean and the range of the times from "go" to
"bestmove", and the mean's ratio to the first setting's."""
import concurrent.futures
import os
import queue
import subprocess
import sys
import time

BOOK = os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "data", "openings.bok")


def positions(count=40):
    lines = [l.strip() for l in open(BOOK) if len(l.strip()) >= 4 * 28]
    step = max(1, len(lines) // count)
    chosen = []
    for i in range(count):
        text = lines[(i * step) % len(lines)]
        plies = 12 + i % 16
        chosen.append(" ".join(text[4 * k:4 * k + 4] for k in range(plies)))
    return chosen


def cores_of(text):
    out = []
    for part in text.split(","):
        lo, _, hi = part.partition("-")
        out.extend(range(int(lo), int(hi or lo) + 1))
    return out


def think_time(binary, free_cores, usage, moves):
    core = free_cores.get()
    try:
        return think_time_on(binary, core, usage, moves)
    finally:
        free_cores.put(core)


def think_time_on(binary, core, usage, moves):
    p = subprocess.Popen(["taskset", "-c", str(core), binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         text=True, bufsize=1, cwd="/tmp")

    def send(s):
        p.stdin.write(s + "\n")
        p.stdin.flush()

    def wait(prefix):
        for line in p.stdout:
            if line.startswith(prefix):
                return line
        raise RuntimeError("engine ended")

    send("uci")
    wait("uciok")
    send("setoption name OwnBook value false")
    send("setoption name Time Usage value %d" % usage)
    send("ucinewgame")
    send("position startpos moves " + moves)
    send("isready")
    wait("readyok")
    start = time.monotonic()
    send("go wtime 60000 btime 60000 movestogo 40")
    wait("bestmove")
    spent = time.monotonic() - start
    send("quit")
    p.wait()
    return spent


def main():
    binary, cores, usages = os.path.realpath(sys.argv[1]), cores_of(sys.argv[2]), [int(u) for u in sys.argv[3:]]
    todo = positions()
    first = None
    for usage in usages:
        free_cores = queue.Queue()
        for c in cores:
            free_cores.put(c)
        with concurrent.futures.ThreadPoolExecutor(len(cores)) as pool:
            jobs = [pool.submit(think_time, binary, free_cores, usage, m) for m in todo]
            times = [j.result() for j in jobs]
        mean = sum(times) / len(times)
        first = first or mean
        print("Time Usage %3d: mean %.3f s (%.3f to %.3f s), %.2fx" % (usage, mean, min(times), max(times),
                                                                       mean / first), flush=True)


if __name__ == "__main__":
    main()
