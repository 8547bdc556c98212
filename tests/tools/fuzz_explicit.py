#!/usr/bin/env python3
"""Differential fuzzer for explicit definitions.

Generates random programs made of a few explicit verbs (monads, dyads, both valences),
tacit verbs and nouns, calls between them, reassignments and erasures of the global names
they read, suites with labels, and sentences that fail; runs every program through two
builds of the interpreter (piped input, one sentence a line) and compares their outputs
byte for byte. A sanitizer report, a crash, a hang of the new build alone or any
difference in output is kept as a finding in the output folder.

    fuzz_explicit.py --ref OLD_ZU --new NEW_ZU [--minutes M] [--jobs J] [--out DIR]
    fuzz_explicit.py --ref OLD_ZU --new NEW_ZU --replay FILE   (one program, both outputs)
    fuzz_explicit.py --engines ZU [--minutes M] ...   (one build: every explicit run through
                                                       the parser, against compiled lines)

With --engines, the reference is the same interpreter run with ZU_ENGINE=parser. The exit
status is 1 when anything was found.

Deep recursion ends in "limit error" at a depth that depends on the C++ stack each build
uses, so runs of identical "[i] line" reports are folded into one before comparing.
"""

import argparse
import hashlib
import multiprocessing
import os
import random
import re
import subprocess
import sys
import tempfile
import time

TIMEOUT = 2.0

# ---- the generator ---------------------------------------------------------------------

MONADS = ['-', '*', '%', '<', '<:', '>:', '#', '$', ',', '|.', 'i.', '>', '<.', '>.', '+', ';', '=']
DYADS = ['+', '-', '*', '%', '<', '<:', '>', '>:', '=', '~:', '<.', '>.', '{', '#', '$', ',', ';']
SMALL_INTS = ['0', '1', '2', '3', '_1', '_2', '5', '7', '10']
BIG_INTS = ['2147483647', '_2147483647', '2147483646', '1073741824', '65536', '46341']
FLOATS = ['1.5', '_0.5', '2.25', '0.1', '1e10', '3.0', '_', '__']
CHARS = ["'a'", "'abc'", "''", "'x'", "'hello'"]
LABELS = ['lp', 'ok', 'done']
FRAME_LABELS = True  # labels named x. y. $. (off with --no-frame-labels)


class Gen:
    def __init__(self, rng):
        self.r = rng
        self.kinds = {}
        self.explicit = []   # names of explicit verbs defined so far (may be planned)
        self.tacit = ['g0', 'g1']
        self.nouns = ['n0', 'n1']
        self.shifty = ['v0']  # names that change their part of speech

    def chance(self, p):
        return self.r.random() < p

    def pick(self, xs):
        return self.r.choice(xs)

    # nouns
    def scalar(self):
        k = self.r.random()
        if k < 0.55:
            return self.pick(SMALL_INTS)
        if k < 0.75:
            return self.pick(BIG_INTS)
        if k < 0.93:
            return self.pick(FLOATS)
        return self.pick(["'a'", "'x'"])

    def literal(self):
        k = self.r.random()
        if k < 0.55:
            return self.scalar()
        if k < 0.67:
            return ' '.join(self.pick(['0', '1']) for _ in range(self.r.randint(2, 4)))
        if k < 0.85:
            return ' '.join(self.pick(SMALL_INTS + BIG_INTS[:2]) for _ in range(self.r.randint(2, 4)))
        if k < 0.93:
            return ' '.join(self.pick(FLOATS[:5] + SMALL_INTS) for _ in range(self.r.randint(2, 4)))
        if k < 0.96:
            return self.pick(CHARS)
        return self.pick(['(i. 0)', '(<1 2)', '(2 2 $ 1 2 3 4)', "(1;'a')", '(1=1)', '(0=1)'])

    def verb_name(self, ctx):
        k = self.r.random()
        if ctx and k < 0.15 and ctx['callees']:
            return self.pick(ctx['callees'])
        if ctx and k < 0.16:
            return '$:'
        if k < 0.24:
            return self.pick(self.tacit)
        if k < 0.28:
            return self.pick(self.shifty)
        return None

    def atom(self, ctx, depth):
        k = self.r.random()
        if ctx:
            if k < 0.35:
                return 'y.'
            if k < 0.5 and ctx['dyad']:
                return 'x.'
            if k < 0.51 and not ctx['dyad']:
                return 'x.'  # a value error in a monad, unless a global has it
            if k < 0.68 and ctx['locals']:
                return self.pick(ctx['locals'])
            if k < 0.7:
                return '$.'
            if k < 0.71:
                return self.pick(LABELS)
        if k < 0.78:
            return self.pick(self.nouns + self.shifty)
        if k < 0.82 and depth < 3:
            return '(' + self.expr(ctx, depth + 1) + ')'
        return self.literal()

    def expr(self, ctx, depth=0):
        if depth > 3 or self.chance(0.3):
            return self.atom(ctx, depth)
        k = self.r.random()
        named = self.verb_name(ctx)
        clean = ctx and ctx['clean']
        if k < 0.3:
            v = named or self.pick(MONADS)
            return v + ' ' + self.expr(ctx, depth + 1)
        if k < 0.85:
            v = named or self.pick(DYADS)
            left = self.atom(ctx, depth)
            return left + ' ' + v + ' ' + self.expr(ctx, depth + 1)
        if k < 0.93:
            # a named verb of an explicit kind called on a smaller argument
            if ctx and ctx['callees']:
                f = self.pick(ctx['callees'])
                if self.kinds.get(f) == 'dyad' or (self.kinds.get(f) == 'both' and self.chance(0.4)):
                    return '(' + self.atom(ctx, depth) + ' ' + f + ' ' + self.atom(ctx, depth) + ')'
                return '(' + f + ' ' + self.atom(ctx, depth) + ')'
            return self.atom(ctx, depth)
        if clean:
            return self.atom(ctx, depth) + ' ' + self.pick(['+', '-', '*', '<.', '>.', '=']) + ' ' + self.atom(ctx, depth)
        if k < 0.96:
            return '". ' + self.pick(["'y. + 1'", "'a'", "'1 2 3'", "'x.'", "'n0 , 1'", "'v0 2'",
                                      "'f0 1'", "'+'", "'('"])
        return self.pick(self.tacit) + ' / ' + self.atom(ctx, depth)

    def line(self, ctx, index, count):
        k = self.r.random()
        clean = ctx['clean']
        body = None
        if k < 0.12 and index < count - 1:
            # a forward jump: to a label or a line number
            target = self.r.randint(index + 1, count)
            body = self.pick([
                '$. =. %d' % target,
                '$. =. %d , %d' % (target, self.r.randint(index + 1, count)),
                '$. =. (y. < 2) { %d %d' % (target, index + 1),
                '$. =. (y. > 0) # %d' % target,
                '$. =. ' + self.pick(LABELS),
                '$. =. i. 0',
                '$. =. ' + self.pick(["'a'", '1.5', '2 2 $ 1', '2.0', '_1', '(1=1)', '1 + 1', '0 { $.']),
            ])
        elif k < 0.2:
            # a loop counted down in a local
            if 'c' not in ctx['locals']:
                body = 'c =. ' + self.pick(['3', '2', '(y. > 2) { 1 2'])
                ctx['locals'].append('c')
            else:
                body = 'c =. c - 1'
        elif k < 0.45:
            name = self.pick(['a', 'b', 'c', 'a', 'y.', 'x.'])
            rhs = self.expr(ctx)
            if not clean and self.chance(0.1):
                rhs = self.pick(['+', '+/', '*: @ +', self.pick(self.explicit or ['f0'])])
            body = name + ' =. ' + rhs
            if name not in ctx['locals'] and name not in ('x.', 'y.'):
                ctx['locals'].append(name)
        elif k < 0.57:
            if clean:
                name = self.pick(self.nouns + self.shifty + self.tacit + self.explicit + ['x.', 'y.'])
                body = name + ' =: ' + self.expr(ctx)
            else:
                name = self.pick(self.nouns + self.shifty + self.tacit + self.explicit)
                rhs = self.pick([self.expr(ctx), '+', '/', '+/', "'y. + 1' : ''", '*: @ +'])
                body = name + ' =: ' + rhs
        elif k < 0.6 and not clean:
            body = "4!:55 <'%s'" % self.pick(self.nouns + self.shifty + self.tacit + self.explicit + ['a'])
        elif k < 0.63 and not clean:
            body = self.pick(['', 'y. +', '+ +', ')', 'x. y.', '(', '+/'])
        else:
            body = self.expr(ctx)
        if self.chance(0.12):
            lab = self.pick(LABELS)
            body = lab + ') ' + body
        elif FRAME_LABELS and self.chance(0.02):
            body = self.pick(['x.', 'y.', '$.']) + ') ' + body  # labels that are names of the frame
        return body

    def body(self, dyad, callees):
        n = self.r.randint(1, 5)
        ctx = {'dyad': dyad, 'locals': [], 'callees': callees, 'clean': self.chance(0.7)}
        lines = [self.line(ctx, i, n) for i in range(n)]
        # a jump to a label goes forward only, so that most runs end
        where = {}
        for i, l in enumerate(lines):
            m = re.match(r'(\w+)\) ', l)
            if m:
                where.setdefault(m.group(1), i)
        for i, l in enumerate(lines):
            for lab in LABELS:
                if '$. =. ' + lab in l and where.get(lab, n) <= i:
                    lines[i] = l.replace('$. =. ' + lab, '$. =. i. 0')
        if self.chance(0.7):
            # most bodies end on a noun so that their results show
            lines[-1] = self.expr(ctx)
        return lines

    @staticmethod
    def quote(text):
        return "'" + text.replace("'", "''") + "'"

    def boxed(self, lines):
        if len(lines) == 1 and self.chance(0.5):
            return self.quote(lines[0])
        return '(' + ';'.join(self.quote(l) for l in lines) + ')'

    def definition(self, name):
        k = {'monad': 0.1, 'dyad': 0.4, 'mixed': 0.57, 'both': 0.9}[self.kinds[name]]
        # calls go to verbs of a higher number only, so that most runs end
        callees = [f for f in self.explicit if f > name]
        mon = self.body(False, callees)
        dy = self.body(True, callees)
        if k < 0.35:
            return name + ' =: ' + self.boxed(mon) + " : ''"
        if k < 0.55:
            return name + " =: '' : " + self.boxed(dy)
        if k < 0.6:
            return name + ' =: ' + self.boxed(mon) + ' : ' + self.pick(['+', '*: @ +', 'g0'])
        return name + ' =: ' + self.boxed(mon) + ' : ' + self.boxed(dy)

    def recursive(self, name):
        # recursion that ends, on the first line's test
        op = self.pick(['+', '*', '-', ','])
        call = self.pick([name, '$:'])
        return (name + " =: ('$. =. (y. < 2) { 1 2';'(%s y. - 1) %s %s y. - 2';'y.') : ''"
                % (call, op, call))

    def call(self):
        f = self.pick(self.explicit)
        k = self.r.random()
        if self.kinds[f] == 'monad' and 0.5 <= k < 0.85 and self.chance(0.9):
            k = 0.1
        if self.kinds[f] == 'dyad' and not (0.5 <= k < 0.85) and self.chance(0.9):
            k = 0.6
        if k < 0.5:
            return f + ' ' + self.literal()
        if k < 0.85:
            return self.literal() + ' ' + f + ' ' + self.literal()
        if k < 0.92:
            return f + ' ' + self.pick(self.explicit) + ' ' + self.literal()
        return self.pick(self.tacit) + ' ' + f + ' ' + self.literal()

    def program(self):
        out = []
        count = self.r.randint(1, 4)
        self.explicit = ['f%d' % i for i in range(count)]
        self.kinds = {f: self.r.choice(['monad', 'dyad', 'both', 'both', 'both', 'mixed'])
                      for f in self.explicit}
        out.append('n0 =: ' + self.literal())
        out.append('n1 =: ' + self.literal())
        out.append('g0 =: ' + self.pick(['+/', '*: @ +', '+', '-', '# , ]', '>:', '<.']))
        out.append('g1 =: ' + self.pick(['+/', '*: @ +', '+', '*', '|.', '$ , ]']))
        out.append('v0 =: ' + self.pick(['+', '3', '/', '1 2', '-']))
        for name in self.explicit:
            if self.chance(0.15):
                out.append(self.recursive(name))
            else:
                out.append(self.definition(name))
        for _ in range(self.r.randint(3, 12)):
            k = self.r.random()
            if k < 0.6:
                c = self.call()
                out.extend([c] * self.pick([1, 1, 2, 3, 10]))
            elif k < 0.72:
                name = self.pick(self.tacit + self.shifty + self.nouns + self.explicit)
                out.append(name + ' =: ' + self.pick(['+', '3', '/', '1 2', '-', '+/', "'y.' : ''",
                                                      '@', "2147483647", "'a'"]))
            elif k < 0.8:
                out.append("4!:55 <'%s'" % self.pick(self.tacit + self.shifty + self.nouns + self.explicit))
            elif k < 0.9:
                name = self.pick(self.explicit)
                out.append(self.definition(name))
            else:
                out.append('x. =: ' + self.literal())
        return out


# ---- running ---------------------------------------------------------------------------

SANITIZER = re.compile(rb'AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|runtime error:|'
                       rb'Assertion|assert|SUMMARY:')
REPORT = re.compile(rb'^\[\d+\] ')


def fold(out):
    """Runs of one identical "[i] line" report folded into one: the depth of "limit error"
    depends on the stack each build uses."""
    if b'limit error' not in out:
        return out
    lines = out.split(b'\n')
    kept = []
    for line in lines:
        if kept and REPORT.match(line) and kept[-1] == line:
            continue
        kept.append(line)
    return b'\n'.join(kept)


PARSER_ONLY = ' (parser)'  # a --ref of ZU plus this runs ZU with ZU_ENGINE=parser


def run(zu, text, timeout=TIMEOUT):
    env = dict(os.environ, ASAN_OPTIONS='detect_leaks=1:abort_on_error=0',
               UBSAN_OPTIONS='print_stacktrace=1')
    env.pop('ZU_ENGINE', None)
    if zu.endswith(PARSER_ONLY):
        zu = zu[:-len(PARSER_ONLY)]
        env['ZU_ENGINE'] = 'parser'
    try:
        p = subprocess.run([zu], input=text, capture_output=True, timeout=timeout, env=env)
        return p.returncode, p.stdout, p.stderr, False
    except subprocess.TimeoutExpired as e:
        return None, e.stdout or b'', e.stderr or b'', True


def judge(ref, new, text):
    """A finding's kind for one program, or None."""
    rc0, out0, err0, hung0 = run(ref, text)
    rc1, out1, err1, hung1 = run(new, text)
    if hung1 and not hung0:
        # a sanitizer build is slower: a hang only if a long wait does not end it either
        rc1, out1, err1, hung1 = run(new, text, 8 * TIMEOUT)
    if SANITIZER.search(err1):
        return 'sanitizer', out0, out1, err1
    if hung1 and not hung0:
        return 'hang', out0, out1, err1
    if hung0:
        return None
    if rc1 != 0 and rc1 != rc0:
        return 'crash', out0, out1, err1
    if fold(out0) != fold(out1):
        return 'diff', out0, out1, err1
    return None


def worker(args):
    seed, ref, new = args
    rng = random.Random(seed)
    program = Gen(rng).program()
    text = ('\n'.join(program) + '\n').encode()
    found = judge(ref, new, text)
    if not found:
        return None
    return seed, found[0], text, found[1], found[2], found[3]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--ref', default='/tmp/zu-ref/build/zu')
    ap.add_argument('--new', default='/work/main/build-fuzz/zu')
    ap.add_argument('--minutes', type=float, default=5)
    ap.add_argument('--jobs', type=int, default=max(1, (os.cpu_count() or 2) - 1))
    ap.add_argument('--out', default='/tmp/fuzz/findings')
    ap.add_argument('--seed', type=int, default=None)
    ap.add_argument('--replay', default=None)
    ap.add_argument('--no-frame-labels', action='store_true',
                    help='no labels named x. y. $. (to look past a fault they show)')
    ap.add_argument('--show', type=int, default=None, help='print the program of one seed')
    ap.add_argument('--engines', default=None,
                    help='one build against itself with every explicit run through the parser')
    a = ap.parse_args()
    if a.engines:
        a.ref, a.new = a.engines + PARSER_ONLY, a.engines
    global FRAME_LABELS
    FRAME_LABELS = not a.no_frame_labels
    if a.show is not None:
        print('\n'.join(Gen(random.Random(a.show)).program()))
        return
    if a.replay:
        text = open(a.replay, 'rb').read()
        for name, zu in (('ref', a.ref), ('new', a.new)):
            rc, out, err, hung = run(zu, text)
            sys.stdout.write('==== %s rc=%s hung=%s\n' % (name, rc, hung))
            sys.stdout.flush()
            sys.stdout.buffer.write(out)
            if err:
                sys.stdout.buffer.write(b'---- stderr\n' + err[:4000])
        return
    os.makedirs(a.out, exist_ok=True)
    base = a.seed if a.seed is not None else int(time.time() * 1000) % 10**9
    end = time.time() + a.minutes * 60
    done = found = 0
    seen = set()
    batch = 50 * a.jobs  # the time is read after each batch
    with multiprocessing.Pool(a.jobs) as pool:
        while time.time() < end:
            seeds = [(base + done + k, a.ref, a.new) for k in range(batch)]
            for res in pool.imap_unordered(worker, seeds, chunksize=8):
                if not res:
                    continue
                seed, kind, text, out0, out1, err1 = res
                # one line a kind of fault: the first line where the outputs part, or the
                # sanitizer's summary
                a0, a1 = fold(out0).split(b'\n'), fold(out1).split(b'\n')
                first = next((i for i in range(min(len(a0), len(a1))) if a0[i] != a1[i]), 0)
                summary = re.search(rb'SUMMARY: .*|runtime error: [^\n]*', err1)
                sig = summary.group(0) if summary else a1[first][:60] if first < len(a1) else b''
                key = hashlib.sha1(kind.encode() + re.sub(rb'0x[0-9a-f]+|\d+', b'N', sig)).hexdigest()[:10]
                path = os.path.join(a.out, '%s-%d.zu' % (kind, seed))
                with open(path, 'wb') as f:
                    f.write(text)
                with open(path + '.out', 'wb') as f:
                    f.write(b'==== ref\n' + out0 + b'==== new\n' + out1 + b'==== new stderr\n' + err1[:20000])
                found += 1
                if key not in seen:
                    seen.add(key)
                    print('finding %s seed %d -> %s' % (kind, seed, path), flush=True)
            done += batch
            print('%d programs, %d findings' % (done, found), flush=True)
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
