#!/usr/bin/env python3
"""The line's time when stations die: each rule for ordering a round, over many death patterns.

A model of one monitor line, not a run of the program: 30 stations every second on the shared
beat, 30 ms a live read, 248 ms an attempt at a silent station (the gap, the 122 ms time-out and
as long again of held line), one retry, the back-off after three failed polls (2, 4 ... 30 s, one
probe a round). It follows RoundPoller::pickNext and StationSchedule as built ("behind"), and
variants of it. The stations of a pattern fall silent together at one moment of a round; the
figures are the largest gap between two readings of a live station from that moment on (the gap
spanning it included), the gaps over 1.5 s, how long until the last of the silent stations has a
failed poll (its "does not answer", tlx3097_up 0) and until all of them are backed off.

"bound" is what no rule can beat: a rule knows a station is silent only once an attempt at it
has failed, so up to that attempt it does what it would do on the same pattern with that station
answering, where the attempt is the station's read. On the pattern or on one of those with one of
its stations answering, a rule's worst gap is at least the least, over every order of the asks
from the moment of the deaths, of the worst among the live stations' gaps and the gaps the silent
stations' first attempts would close had they answered: by earliest deadline, a silent station's
deadline later by 218 ms, the time its attempt takes beyond a read.
"""

import argparse
import random
import statistics

MS = 1000  # microseconds
STATIONS = 30
INTERVAL = 1000 * MS
READ = 30 * MS
ATTEMPT = 248 * MS
RETRIES = 1
TARGET = 1500 * MS
BACKOFF_AFTER = 3
LONGEST_BACKOFF = 30000 * MS
WARM_UP = 5 * INTERVAL
HORIZON = 25 * INTERVAL  # after the deaths, as bench/run-scale-benchmark measures


def backoff_delay(failures):
    if failures < BACKOFF_AFTER:
        return 0
    delay = 2 * INTERVAL
    for _ in range(failures - BACKOFF_AFTER):
        if delay >= LONGEST_BACKOFF:
            break
        delay *= 2
    return min(delay, max(LONGEST_BACKOFF, INTERVAL))


class Policy:
    def __init__(self, name, behind=True, cut=None, resume=False, waited="interval"):
        self.name = name
        self.behind = behind  # retries and failing stations' tries behind the live ones
        self.cut = cut  # None, "interval", "stale" or an int: the round's time-outs allowed
        self.resume = resume  # the next round begins with the stations a cut left
        self.waited = waited  # "interval": a waited attempt goes while it fits; "gap": 1.5 s


POLICIES = [
    Policy("inline", behind=False),
    Policy("behind"),
    Policy("cut at interval", cut="interval"),
    Policy("cut at interval, resume", cut="interval", resume=True),
    Policy("cut before 1.5 s", cut="stale"),
    Policy("cut before 1.5 s, resume", cut="stale", resume=True),
    Policy("two time-outs a round", cut=2),
    Policy("three time-outs a round", cut=3),
    Policy("behind, waited within 1.5 s", waited="gap"),
]


class Line:
    """One line's rounds from time 0, its stations silent from t0 on (an attempt that starts
    then or later), for the policy."""

    def __init__(self, policy, stations, dead, t0, until):
        self.p = policy
        self.n = stations
        self.dead = dead
        self.t0 = t0
        self.until = until
        self.now = 0
        self.failures = [0] * (stations + 1)
        self.next_try = [0] * (stations + 1)
        self.last_ok = [None] * (stations + 1)
        self.gaps = []  # of live stations, ending at or after t0
        self.down = {}  # silent station: end of its first failed poll
        self.backed_off = {}  # silent station: when it reached its back-off
        self.waiting = []  # [station, retries left] in the order they came
        self.offset = 0  # where a round begins in the station order
        self.state_at_t0 = None  # the readings' times and when the line is free, at t0
        self.free = 0

    def run(self):
        start = 0
        while start < self.until:
            end = self.round(start)
            boundary = (start // INTERVAL + 1) * INTERVAL
            start = end if end >= boundary else boundary
        for s in range(1, self.n + 1):
            if s not in self.dead and self.last_ok[s] is not None:
                self.gaps.append(self.until - self.last_ok[s])  # a gap still open
        return self

    # The attempt at station s from now; True when it answered.
    def attempt(self, s):
        if self.state_at_t0 is None and self.now >= self.t0:
            self.state_at_t0 = (list(self.last_ok), max(self.free, self.t0))
        answers = not (s in self.dead and self.now >= self.t0)
        self.now += READ if answers else ATTEMPT
        self.free = self.now
        return answers

    def record(self, s, ok):
        if ok:
            if self.last_ok[s] is not None and self.now >= self.t0 and s not in self.dead:
                self.gaps.append(self.now - self.last_ok[s])
            self.last_ok[s] = self.now
            self.failures[s] = 0
            self.next_try[s] = 0
            return
        self.failures[s] += 1
        self.next_try[s] = self.now + backoff_delay(self.failures[s])
        if s in self.dead:
            self.down.setdefault(s, self.now)
            if self.failures[s] == BACKOFF_AFTER:
                self.backed_off.setdefault(s, self.now)

    def round(self, start):
        p = self.p
        self.now = start
        order = [1 + (self.offset + i) % self.n for i in range(self.n)]
        probed = False
        failed = 0  # attempts that failed in this round
        first_read = None  # end of the round's first good read
        waited_asked = False
        for position, s in enumerate(order):
            if self.failures[s] == 0:
                if failed and self.cuts(start, failed, first_read):
                    if p.resume:
                        self.offset = (self.offset + position) % self.n
                    break
                if any(w[0] == s for w in self.waiting):
                    continue
                tries = 1 + RETRIES if not p.behind else 1
                for _ in range(tries):
                    ok = self.attempt(s)
                    if ok:
                        break
                    failed += 1
                if ok:
                    first_read = first_read or self.now
                    self.record(s, True)
                elif p.behind and RETRIES > 0:
                    self.waiting.append([s, RETRIES - 1])
                else:
                    self.record(s, False)
                continue
            if self.next_try[s] > self.now:
                continue
            backed = self.failures[s] >= BACKOFF_AFTER
            if backed and probed:
                continue
            probed = probed or backed
            if p.behind:
                if not any(w[0] == s for w in self.waiting):
                    self.waiting.append([s, 0])
                continue
            ok = self.attempt(s)
            failed += 0 if ok else 1
            if ok:
                first_read = first_read or self.now
            self.record(s, ok)
        # The attempts that waited: while they fit, the first even late in a round with no failure.
        while self.waiting:
            fits = (self.now + ATTEMPT <= start + INTERVAL if p.waited == "interval" else
                    first_read is not None and self.now + ATTEMPT + READ - first_read <= TARGET)
            if not fits and (waited_asked or failed):
                break
            s, left = self.waiting.pop(0)
            waited_asked = True
            ok = self.attempt(s)
            if ok:
                first_read = first_read or self.now
                self.record(s, True)
                continue
            failed += 1
            if left > 0:
                self.waiting.append([s, left - 1])
            else:
                self.record(s, False)
        return self.now

    def cuts(self, start, failed, first_read):
        """Whether the round leaves its stations not asked yet to the next one."""
        cut = self.p.cut
        if cut is None:
            return False
        if cut == "interval":
            return self.now >= start + INTERVAL
        if cut == "stale":
            return first_read is not None and self.now + ATTEMPT + READ - first_read > TARGET
        return failed >= cut


def bound(last_ok, free, dead):
    """The least worst gap of any order of the asks from `free` on (see the module's text)."""
    jobs = []
    for s in range(1, len(last_ok)):
        r = last_ok[s]
        if r is None:
            continue
        silent = s in dead
        jobs.append((r + (ATTEMPT - READ if silent else 0), s, silent))
    jobs.sort()
    now, worst = free, 0
    for due, s, silent in jobs:
        now += ATTEMPT if silent else READ
        worst = max(worst, now - due)
    return worst


def case(policy, stations, dead, phase):
    t0 = WARM_UP + phase
    line = Line(policy, stations, frozenset(dead), t0, t0 + HORIZON).run()
    down = max(line.down.values(), default=None)
    backed = max(line.backed_off.values(), default=None)
    return {
        "gap": max(line.gaps),
        "over": sum(1 for g in line.gaps if g > TARGET),
        "down": None if down is None or len(line.down) < len(dead) else down - t0,
        "backoff": None if backed is None or len(line.backed_off) < len(dead) else backed - t0,
        "state": line.state_at_t0,
    }


def numbers(stations):
    return ",".join(str(s) for s in stations)


def at_worst_moment(stations, dead, moments=20):
    """The round poller's worst live gap and the bound, each over the moments of a round at which
    the stations may die, in µs."""
    gap = low = 0
    for i in range(moments):
        figures = case(POLICIES[1], stations, dead, i * INTERVAL // moments)
        gap = max(gap, figures["gap"])
        low = max(low, bound(*figures["state"], set(dead)))
    return gap, low


def patterns(seed, per_size, n):
    rng = random.Random(seed)
    last = list(range(n - 4, n + 1))
    scattered = [n * k // 6 for k in range(1, 6)]
    one_answers = last[:3] + last[4:]
    groups = [
        (f"the last five, {last[0]}-{n}", [last]),
        (f"the scattered five, {numbers(scattered)}", [scattered]),
        (f"{numbers(one_answers)} ({last[3]} answers)", [one_answers]),
        (f"five in a row, each start 1-{n - 4}", [list(range(a, a + 5)) for a in range(1, n - 3)]),
    ]
    for size in range(1, 9):
        sets = {tuple(sorted(rng.sample(range(1, n + 1), size))) for _ in range(per_size)}
        groups.append((f"random sets of {size}", [list(s) for s in sorted(sets)]))
    return groups


def seconds(us):
    return "–" if us is None else f"{us / 1e6:.2f}"


def header(columns):
    """A Markdown table's head: the pattern, then these columns."""
    print("| Pattern | " + " | ".join(columns) + " |")
    print("|---|" + "---|" * len(columns))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--moments", type=int, default=20,
                        help="moments of a round at which the stations die (default 20)")
    parser.add_argument("--sets", type=int, default=40,
                        help="random sets of each size from 1 to 8 (default 40)")
    parser.add_argument("--stations", type=int, default=STATIONS,
                        help=f"on the line (default {STATIONS})")
    parser.add_argument("--seed", type=int, default=47)
    options = parser.parse_args()
    n = options.stations
    phases = [i * INTERVAL // options.moments for i in range(options.moments)]
    groups = patterns(options.seed, options.sets, n)
    today = POLICIES[1]

    results = {}  # (group, policy name) -> list of per-case figures
    bounds = {}
    within = []  # behind's worst gap where the bound is within the target
    for title, sets in groups:
        for dead in sets:
            for phase in phases:
                base = case(today, n, dead, phase)
                last_ok, free = base["state"]
                b = bound(last_ok, free, set(dead))
                bounds.setdefault(title, []).append(b)
                if b <= TARGET:
                    within.append(base["gap"])
                for policy in POLICIES:
                    figures = base if policy is today else case(policy, n, dead, phase)
                    figures["worse"] = figures["gap"] - base["gap"]
                    results.setdefault((title, policy.name), []).append(figures)

    print(f"{n} stations, {READ // MS} ms a read, {ATTEMPT // MS} ms an attempt at a silent one, "
          f"{INTERVAL // MS} ms interval, {RETRIES} retry; deaths at {options.moments} moments "
          f"of a round; {options.sets} random sets of each size.\n")
    print("Worst live gap from the moment they die, s (bound: no rule does better on the pattern "
          "and on each pattern with one of its stations answering)\n")
    header(["bound"] + [p.name for p in POLICIES])
    for title, _ in groups:
        cells = [seconds(max(r["gap"] for r in results[(title, p.name)])) for p in POLICIES]
        print(f"| {title} | {seconds(max(bounds[title]))} | " + " | ".join(cells) + " |")
    cases = sum(len(b) for b in bounds.values())
    met = sum(1 for gap in within if gap <= TARGET)
    print(f"\nThe bound is within {TARGET / 1e6:g} s in {len(within)} of the {cases} cases "
          f"(pattern and moment); behind meets {TARGET / 1e6:g} s in {met} of them.")

    others = [p for p in POLICIES if p is not today]
    print("\nAgainst behind (today's rule), case by case (pattern and moment): worse in how "
          "many, by at most; better in how many, by at most, s\n")
    header([p.name for p in others])
    for title, _ in groups:
        cells = []
        for p in others:
            rows = results[(title, p.name)]
            worse = [r["worse"] for r in rows if r["worse"] > 0]
            better = [-r["worse"] for r in rows if r["worse"] < 0]
            cells.append(" / ".join(f"{len(d)}, {seconds(max(d))}" if d else "0"
                                    for d in (worse, better)))
        print(f"| {title} ({len(rows)}) | " + " | ".join(cells) + " |")
    cells = []
    for p in others:
        rows = [r for title, _ in groups for r in results[(title, p.name)]]
        cells.append(f"{sum(1 for r in rows if r['worse'] > 0)} / "
                     f"{sum(1 for r in rows if r['worse'] < 0)}")
    print(f"| every case ({len(rows)}) | " + " | ".join(cells) + " |")

    print("\nGaps over 1.5 s a death, mean; the last silent station's first failed poll and "
          "back-off after the deaths, worst, s\n")
    header([p.name for p in POLICIES])
    for title, _ in groups:
        cells = []
        for p in POLICIES:
            rows = results[(title, p.name)]
            downs = [r["down"] for r in rows]
            backs = [r["backoff"] for r in rows]
            down = None if None in downs else max(downs)
            back = None if None in backs else max(backs)
            cells.append(f"{statistics.mean(r['over'] for r in rows):.1f}; {seconds(down)}; "
                         f"{seconds(back)}")
        print(f"| {title} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
