#!/usr/bin/env python3
"""tests/host/terminal_session.py: types into the real terminal session of zu under a
pseudo-terminal, as a user would, and reads the screen's bytes back.

Usage: terminal_session.py PATH-TO-ZU

Checks the banner, a result, a boxed result drawn with Unicode line characters, history
recall (also in a second session, from the history file), definitions typed and pasted over
several lines, Ctrl-C clearing the line at the prompt, Ctrl-C interrupting a long
computation with "break", Ctrl-D ending the session, and the command's --help, --version and piped modes. Prints "N passed, N failed" last; the exit
code is 0 only when every check passed.
"""
import os
import re
import subprocess
import sys
import tempfile
import time

from harness import Checks, Terminal

# Runs for minutes in little memory, allocating all the while: 1e5 cells, each of which
# appends to every one of 10000 atoms and keeps only the first row.
LONG_SENTENCE = b'# ((] - ]) { ((] # ]) ,"0 1 ]))"0 (1e5 $ 10000)'
ESCAPES = re.compile(rb"\x1b(\[[0-9;?]*[ -/]*[@-~]|\][^\x07]*\x07|[()][0-9A-Za-z]|[=>])")
BOXED = "┌───┐\n│1 2│\n└───┘".encode()

checks = Checks(lambda screen: "screen: " + repr(screen[-600:]))
check = checks.check


class Session(Terminal):
    """zu on a pseudo-terminal of 30 rows by 100 columns."""

    def __init__(self, zu, home):
        env = dict(os.environ, HOME=home, TERM="xterm", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.pop("ZU_DESKTOP", None)
        super().__init__([zu], env, home, size=(30, 100))
        self.mark = 0  # where the text of the current step starts

    def screen(self):
        """The output so far without terminal escapes, line ends as line feeds."""
        text = ESCAPES.sub(b"", self.raw)
        return text.replace(b"\r\n", b"\n").replace(b"\r", b"")

    def wait_for(self, expected, seconds=15):
        """True once expected shows after the step's mark."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if expected in self.screen()[self.mark:]:
                return True
            if not self.pump(0.05):
                return expected in self.screen()[self.mark:]
        return False

    def step(self):
        self.mark = len(self.screen())

    def type(self, keys, pause=0.05):
        self.step()
        self.write(keys)
        self.pump(pause)

    def prompt(self):
        """Waits until the prompt of three blanks ends the screen."""
        end = time.monotonic() + 15
        while time.monotonic() < end:
            if self.screen().endswith(b"\n   "):
                return True
            if not self.pump(0.05):
                break
        return False


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    zu = os.path.abspath(sys.argv[1])
    home = tempfile.mkdtemp(prefix="zu-terminal-test-")

    s = Session(zu, home)
    check(s.wait_for(b"Zu 1.0") and s.prompt(), "the banner, then the prompt", s.screen())

    s.type(b"2 3 $ 'abcdef'\r")
    check(s.wait_for(b"abc\ndef\n") and s.prompt(), "a result", s.screen())

    s.type(b"< 1 2\r")
    check(s.wait_for(BOXED) and s.prompt(), "a boxed result in Unicode line characters", s.screen())

    s.type(b"\x10\r")  # Ctrl-P: the line before
    check(s.wait_for(BOXED) and s.prompt(), "Ctrl-P recalls the last line", s.screen())

    s.type(b"\x1b[A")  # the up arrow, twice: the line before that
    s.type(b"\x1b[A")
    s.type(b"\r")
    check(s.wait_for(b"abc\ndef\n") and s.prompt(), "the up arrow recalls older lines", s.screen())

    s.type(b"1 2 3")
    s.type(b"\x03")  # Ctrl-C at the prompt drops the line
    check(s.prompt(), "Ctrl-C at the prompt gives a fresh prompt", s.screen())
    s.type(b"4\r")
    check(s.wait_for(b"\n4\n") and b"1 2 34" not in s.screen()[s.mark:], "the dropped line is gone",
          s.screen())
    s.prompt()

    s.type(LONG_SENTENCE + b"\r", pause=0.5)
    started = time.monotonic()
    check(b"break" not in s.screen()[s.mark:] and not s.screen().endswith(b"\n   "),
          "the long computation is running", s.screen())
    s.type(b"\x03")
    check(s.wait_for(b"break\n", 10) and s.prompt() and time.monotonic() - started < 10,
          "Ctrl-C interrupts it with break and the prompt", s.screen())
    s.type(b"1+2\r")
    check(s.wait_for(b"\n3\n") and s.prompt(), "the session goes on after the break", s.screen())

    s.type(b"\x04")  # Ctrl-D at an empty prompt
    check(s.exit_status() == 0, "Ctrl-D ends the session with status 0", s.screen())
    history = os.path.join(home, ".zu_history")
    check(os.path.exists(history) and b"1+2" in open(history, "rb").read(), "the history file is kept")

    s = Session(zu, home)
    s.prompt()
    s.type(b"\x10\r")
    check(s.wait_for(b"1+2\n3\n") and s.prompt(), "a new session recalls the last one's lines", s.screen())
    s.type(b"twice =: 3 : 0\r")
    s.type(b"  y. * 2\r")
    s.type(b")\r")
    check(s.prompt(), "a definition typed line by line ends at its line )", s.screen())
    s.type(b"twice 21\r")
    check(s.wait_for(b"\n42\n") and s.prompt(), "the definition typed over several lines runs", s.screen())
    s.type(b"thrice =: 3 : 0\r  y. * 3\r)\rthrice 5\r")  # pasted at once
    check(s.wait_for(b"\n15\n") and s.prompt(), "a definition pasted at once", s.screen())
    s.type(b"\x04")
    check(s.exit_status() == 0, "the second session ends", s.screen())

    r = subprocess.run([zu, "--version"], capture_output=True)
    check(r.returncode == 0 and r.stdout.startswith(b"zu "), "--version")
    r = subprocess.run([zu, "--help"], capture_output=True)
    check(r.returncode == 0 and b"Usage" in r.stdout, "--help")
    r = subprocess.run([zu], input=b"2 $ 5\n", capture_output=True)
    check(r.returncode == 0 and r.stdout == b"5 5\n", "piped input stays in the line loop", r.stdout)

    for name in os.listdir(home):
        os.unlink(os.path.join(home, name))
    os.rmdir(home)
    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
