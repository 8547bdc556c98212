#!/usr/bin/env python3
"""tests/tools/fuzz_sentences.py: a random-sentence fuzzer. It writes well-formed random
sentences over the primitives, operators, noun types, boxes, trains, names and explicit
definitions, runs them through zu in batches (one interpreter per batch, with its leak
check on), and fails on a crash, a sanitizer report, a kept byte or a batch that hangs.

Usage: fuzz_sentences.py --zu PATH [--seconds N] [--batches B] [--seed S] [--batch K]
                         [--jobs J]

Runs batches 0, 1, 2 ... of the seed (at most B of them) until N seconds have passed.

Batch k of seed S is the same sentences on every run: a failure prints the seed and the
batch, writes the batch's lines to fuzz-failure-S-K.zs, and names the first line at which
it fails. "--seed S --batch K" runs that batch alone again.
"""
import argparse
import concurrent.futures
import os
import random
import signal
import subprocess
import sys
import time

VERBS = ("! # $ % * + , - ; < = > ? [ ] ^ { | <. <: >. >: _: +. +: *. *: -. -: %. %: ^. "
         "~. ~: |. |: ,. ,: ;: #. #: /: \\: {. {: }. }: \": A. c. C. e. E. i. j. o. p. r. "
         "0: 1: _1:").split()
ADVERBS = "/ \\ } ~ /. \\. b. f.".split()
# Conjunctions with two verbs, and those that take a noun on one side.
VERB_CONJUNCTIONS = "& @ @: &: &. :: ` . .. .: :.".split()
NOUN_RIGHT_CONJUNCTIONS = ['"', "^:", "&", "!.", ";.", "@.", "D."]
NOUN_LEFT_CONJUNCTIONS = ["&", "`"]
# Foreign services that read or make values, and touch no file, setting or process.
FOREIGNS = ["3!:0", "3!:1", "3!:2", "3!:3", "4!:0", "5!:1", "5!:2", "5!:4", "5!:5", "5!:6",
            "7!:0", "9!:0", "9!:6"]
NAMES = ["a", "b", "c", "f", "g", "h", "n"]


class Writer:
    def __init__(self, rng):
        self.r = rng

    def pick(self, xs):
        return self.r.choice(xs)

    def integer(self):
        return str(self.pick([0, 1, 2, 3, 5, 7, -1, -2, 10, 20]) if self.r.random() < 0.8
                   else self.r.randint(-20, 20)).replace("-", "_")

    def atom(self):
        k = self.r.random()
        if k < 0.45:
            return self.integer()
        if k < 0.6:
            return self.pick(["0.5", "_1.5", "1e3", "3.25", "_", "__", "1e_3", "0.1"])
        if k < 0.7:
            return self.pick(["1j2", "_3j0.5", "0j1", "2r3"])
        if k < 0.8:
            return self.pick(["0", "1"])
        return self.pick(["1x", "16b1f", "_."]) if self.r.random() < 0.1 else self.integer()

    def literal(self):
        text = "".join(self.pick("abc xyz'+-") for _ in range(self.r.randint(0, 6)))
        return "'" + text.replace("'", "''") + "'"

    def noun(self, depth=0):
        k = self.r.random()
        if depth > 3 or k < 0.3:
            return " ".join(self.atom() for _ in range(self.r.randint(1, 5)))
        if k < 0.4:
            return self.literal()
        if k < 0.47:
            return self.pick(["i.0", "''", "0$<''", "a.", "i. 2 3", "i. 2 0 3", "3 4$i.12",
                              "<''", "(<1 2),<'ab'", "2 2$<\"0 i.4", "i. _3"])
        if k < 0.55:
            return self.pick(NAMES[:3])
        if k < 0.63:
            return "<" + self.noun(depth + 1)
        if k < 0.7:
            return "(" + self.noun(depth + 1) + ");(" + self.noun(depth + 1) + ")"
        if k < 0.8:
            return "(" + self.verb(depth + 1) + ") " + self.noun(depth + 1)
        if k < 0.87:
            return "(" + self.noun(depth + 1) + ") (" + self.verb(depth + 1) + ") " + self.noun(depth + 1)
        if k < 0.92:
            return self.pick(["2", "3", "2 3", "1 2 2"]) + " $ " + self.noun(depth + 1)
        if k < 0.96:
            return self.verb(depth + 1) + "`" + self.verb(depth + 1)
        return "(" + self.noun(depth + 1) + ")"

    def small_noun(self):
        return self.pick(["0", "1", "2", "_1", "3", "0 1", "1 2", "_2 3", "2 1 0", "<0", "''"])

    def verb(self, depth=0):
        k = self.r.random()
        if depth > 3 or k < 0.35:
            if self.r.random() < 0.06:
                return "(" + self.pick(FOREIGNS) + ")"
            return self.pick(VERBS)
        if k < 0.45:
            return "(" + self.verb(depth + 1) + self.pick(ADVERBS) + ")"
        if k < 0.55:
            return "(" + self.verb(depth + 1) + " " + self.pick(VERB_CONJUNCTIONS) + " " + self.verb(depth + 1) + ")"
        if k < 0.65:
            c = self.pick(NOUN_RIGHT_CONJUNCTIONS)
            n = self.pick(["0", "1", "2", "_1", "0 1", "1 0 1", "3"]) if c != "@." else "0"
            if c == "^:":
                n = self.pick(["0", "1", "2", "3", "_1", "0 1 2"])
            return "(" + self.verb(depth + 1) + c + n + ")"
        if k < 0.7:
            return "(" + self.small_noun() + self.pick(NOUN_LEFT_CONJUNCTIONS) + self.verb(depth + 1) + ")"
        if k < 0.8:
            return "(" + " ".join(self.verb(depth + 1) for _ in range(self.pick([2, 3, 3, 5]))) + ")"
        if k < 0.84:
            return "([: " + self.verb(depth + 1) + " " + self.verb(depth + 1) + ")"
        if k < 0.9:
            return self.pick(NAMES[3:6])
        if k < 0.95:
            return self.explicit(depth + 1)
        return self.explicit(depth + 1)

    def quote(self, text):
        return "'" + text.replace("'", "''") + "'"

    def body(self, dyad=False):
        k = self.r.random()
        if k < 0.4:
            return "y. " + self.pick(VERBS) + " " + self.noun(3)
        if k < 0.7 or not dyad:
            return "(" + self.verb(3) + ") y."
        return "x. " + self.pick(VERBS) + " y."

    def explicit(self, depth):
        # The monad's lines : the dyad's, or a number asking for a tacit translation.
        k = self.r.random()
        if k < 0.35:
            return "(" + self.quote(self.body()) + " : '')"
        if k < 0.5:
            return "('' : " + self.quote(self.body(True)) + ")"
        if k < 0.65:
            return "(" + self.quote(self.body()) + " : " + self.pick(["11", "12", "20", "21", "22"]) + ")"
        if k < 0.8:
            lines = ["t =. " + self.body(), "t " + self.pick(VERBS) + " y."]
        else:
            lines = ["$. =. (y. " + self.pick(["<", ">", "="]) + " " + self.integer() + ") { 1 2",
                     self.body(), "y."]
        return "((" + ";".join(self.quote(l) for l in lines) + ") : '')"

    def sentence(self):
        k = self.r.random()
        if k < 0.1:
            return self.pick(NAMES[:3]) + " =: " + self.noun()
        if k < 0.18:
            return self.pick(NAMES[3:6]) + " =: " + self.verb()
        if k < 0.22:
            return "n =: " + self.verb() + "`" + self.verb()
        if k < 0.26:
            return "5!:" + self.pick(["1", "2", "4", "5", "6"]) + " <'" + self.pick(NAMES) + "'"
        if k < 0.3:
            return self.pick(["(" + self.verb() + ") b. " + self.pick(["0", "_1", "1"]),
                              "(" + self.verb() + ")^:_1 " + self.noun(),
                              "(" + self.verb() + ") f.",
                              self.small_noun() + " (" + self.verb() + ")} " + self.noun()])
        if k < 0.6:
            return self.verb() + " " + self.noun()
        if k < 0.9:
            return "(" + self.noun() + ") " + self.verb() + " " + self.noun()
        return self.noun()


PRELUDE = ["a =: i. 3", "b =: 'text'", "c =: 1;2 3;'ab'", "f =: +", "g =: -:", "h =: <",
           "n =: +`-"]


def batch_lines(seed, batch, count):
    w = Writer(random.Random(seed * 1000003 + batch))
    return PRELUDE + [w.sentence() for _ in range(count)]


def run(zu, lines, timeout):
    """(status, detail): status is None when the batch ran cleanly. A batch still running
    after timeout seconds is sent SIGINT (a random sentence may well compute for long) every
    second; only one that never ends counts as a hang."""
    env = dict(os.environ, ZU_LEAK_CHECK="1", ZU_THREADS="1", OPENBLAS_NUM_THREADS="1")
    data = ("\n".join(lines) + "\n").encode()
    p = subprocess.Popen([zu], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, env=env, start_new_session=True)
    out = err = None
    try:
        out, err = p.communicate(data, timeout=timeout)
    except subprocess.TimeoutExpired:
        for _ in range(60):
            p.send_signal(signal.SIGINT)
            try:
                out, err = p.communicate(timeout=1)
                break
            except subprocess.TimeoutExpired:
                pass
        if out is None:
            os.killpg(p.pid, signal.SIGKILL)
            p.communicate()
            return "hang", "no end within %d s, nor after a minute of breaks" % timeout
    text = err.decode(errors="replace")
    if p.returncode < 0:
        return "crash", "signal %d\n%s" % (-p.returncode, text[-4000:])
    for marker in ("ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer", "leak:",
                   "terminate called", "assertion failed"):
        if marker in text:
            return marker.rstrip(":"), text[-4000:]
    return None, ""


def first_failing_line(zu, lines, timeout):
    """The smallest prefix of the batch that still fails, by bisection."""
    low, high = len(PRELUDE), len(lines)
    while low < high:
        mid = (low + high) // 2
        if run(zu, lines[:mid + 1], timeout)[0]:
            high = mid
        else:
            low = mid + 1
    return low


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--zu", required=True)
    ap.add_argument("--seconds", type=float, default=180)
    ap.add_argument("--seed", type=int, default=None)
    ap.add_argument("--batch", type=int, default=None)
    ap.add_argument("--batches", type=int, default=None)
    ap.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    ap.add_argument("--lines", type=int, default=300)
    ap.add_argument("--timeout", type=int, default=30)
    args = ap.parse_args()
    seed = args.seed if args.seed is not None else int(time.time()) % 1000000
    print("fuzz_sentences: seed %d" % seed, flush=True)
    batches = [args.batch] if args.batch is not None else None
    deadline = time.time() + args.seconds
    done = 0
    failures = []

    def job(k):
        lines = batch_lines(seed, k, args.lines)
        return k, lines, run(args.zu, lines, args.timeout)

    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        pending = set()
        next_batch = 0
        while True:
            while len(pending) < args.jobs and not failures:
                if batches is not None:
                    if next_batch >= len(batches):
                        break
                    k = batches[next_batch]
                elif time.time() >= deadline or (args.batches is not None and next_batch >= args.batches):
                    break
                else:
                    k = next_batch
                next_batch += 1
                pending.add(pool.submit(job, k))
            if not pending:
                break
            finished, pending = concurrent.futures.wait(pending, return_when=concurrent.futures.FIRST_COMPLETED)
            for f in finished:
                k, lines, (status, detail) = f.result()
                done += 1
                if status:
                    failures.append((k, lines, status, detail))
    for k, lines, status, detail in failures[:1]:
        name = "fuzz-failure-%d-%d.zs" % (seed, k)
        with open(name, "w") as f:
            f.write("\n".join(lines) + "\n")
        print("fuzz_sentences: FAILED (%s) at seed %d batch %d; replay with --seed %d --batch %d"
              % (status, seed, k, seed, k))
        if status == "hang":  # bisecting would take minutes a step
            print("the batch is in %s" % name)
        else:
            at = first_failing_line(args.zu, lines, args.timeout)
            print("the batch is in %s; it first fails at its line %d:" % (name, at + 1))
            print("   " + lines[at])
        print(detail)
        return 1
    print("fuzz_sentences: %d batches of %d sentences, no fault (seed %d)" % (done, args.lines, seed))
    return 0


sys.exit(main())
