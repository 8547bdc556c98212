#!/usr/bin/env python3
"""tests/host/terminal_tmux.py: the terminal session as a user sees it, in a tmux pane of
80 columns: pasted lines, Tab completion, the ) commands and )edit, UTF-8 text in boxes,
rows folded at the terminal's width, repeated report lines, Ctrl-Z and fg, a line of a
megabyte, a break while a long result is printed, the Session Manager's answers to 11!:0
and 11!:1, a fresh interpreter after one dies, and the exit status of 12!:2.

Usage: terminal_tmux.py PATH-TO-ZU
Prints "N passed, N failed" last; the exit code is 0 only when every check passed (77,
which ctest counts as skipped, when tmux is not installed).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from harness import Checks

checks = Checks(lambda screen: "screen:\n" + screen[-1500:])
check = checks.check


class Pane:
    """One tmux server of its own with one pane of 80 by 30 running the command."""

    def __init__(self, command, env):
        self.socket = "zu-test-%d-%d" % (os.getpid(), time.monotonic_ns())
        self.last_input = ""
        self.env = env
        self.tmux("new-session", "-d", "-x", "80", "-y", "30", "-s", "zu", command)
        self.tmux("set-option", "-t", "zu", "remain-on-exit", "on")
        self.tmux("set-option", "-t", "zu", "history-limit", "100000")

    def tmux(self, *words, text=False):
        r = subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", "-u"] + list(words),
                           capture_output=True, env=self.env, timeout=30)
        return r.stdout.decode("utf-8", "replace") if text else r.returncode

    def screen(self):
        """The last 3000 lines the pane has shown, trailing blanks dropped."""
        lines = self.tmux("capture-pane", "-p", "-S", "-3000", "-t", "zu", text=True).split("\n")
        return "\n".join(line.rstrip() for line in lines).rstrip("\n") + "\n"

    def since_input(self):
        """What the pane shows after the last line typed (the whole screen before any)."""
        s = self.screen()
        at = s.rfind(self.last_input) if self.last_input else -1
        return s[at + len(self.last_input):] if at >= 0 else s

    def wait_for(self, expected, seconds=10):
        """True once expected shows after the last line typed."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if expected in self.since_input():
                return True
            time.sleep(0.05)
        return False

    def line(self, text):
        """Types a line and Enter, once the pane ends in the prompt."""
        self.wait_for_prompt()
        self.type(text)
        self.tmux("send-keys", "-t", "zu", "Enter")

    def body_line(self, text):
        """Types a line of a definition (read without a prompt) and Enter."""
        time.sleep(0.2)
        self.type(text)
        self.tmux("send-keys", "-t", "zu", "Enter")

    def type(self, text):
        self.last_input = "   " + text
        self.tmux("send-keys", "-t", "zu", "-l", text)

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "zu", *keys)

    def paste(self, text, shown):
        """Pastes text as a terminal does (a bracketed paste); shown is its first line."""
        self.last_input = "   " + shown
        with tempfile.NamedTemporaryFile("w", delete=False) as f:
            f.write(text)
        self.tmux("load-buffer", "-b", "zu", f.name)
        os.unlink(f.name)
        self.tmux("paste-buffer", "-p", "-b", "zu", "-t", "zu")

    def wait_for_prompt(self, seconds=10):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            lines = self.tmux("capture-pane", "-p", "-t", "zu", text=True).split("\n")
            cursor = self.tmux("display-message", "-p", "-t", "zu", "#{cursor_y} #{cursor_x}", text=True).split()
            if len(cursor) == 2 and cursor[1] == "3" and lines and lines[min(int(cursor[0]), len(lines) - 1)].strip() == "":
                return True
            time.sleep(0.05)
        return False

    def exit_status(self, seconds=10):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            out = self.tmux("display-message", "-p", "-t", "zu", "#{pane_dead} #{pane_dead_status}", text=True).split()
            if out and out[0] == "1":
                return int(out[1]) if len(out) > 1 else None
            time.sleep(0.05)
        return None

    def close(self):
        self.tmux("kill-server")


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if not shutil.which("tmux"):
        print("tmux is not installed: skipped")
        return 77
    zu = os.path.abspath(sys.argv[1])
    home = tempfile.mkdtemp(prefix="zu-tmux-test-")
    editor = os.path.join(home, "edit.sh")
    with open(editor, "w") as f:  # keeps what it was given, writes the new body
        f.write('#!/bin/sh\ncp "$1" %s/given.txt; cp %s/next.txt "$1"\n' % (home, home))
    with open(os.path.join(home, "next.txt"), "w") as f:
        f.write("a =. y. + 10\na * 3\n")
    os.chmod(editor, 0o755)
    env = dict(os.environ, HOME=home, LANG="C.UTF-8", LC_ALL="C.UTF-8", TERM="xterm", EDITOR=editor)
    env.pop("ZU_UTF8", None)
    env.pop("ZU_DESKTOP", None)
    env.pop("TMUX", None)

    p = Pane(zu, env)
    try:
        check(p.wait_for("Type )help for help, )off or Ctrl-D to leave.") and p.wait_for_prompt(),
              "the banner says how to get help and how to leave", p.screen())

        p.paste("a =: 1\nb =: a + 1\na + b * 10", "a =: 1")
        p.keys("Enter")
        check(p.wait_for("\n21\n"), "three pasted lines define and use names", p.screen())

        p.line("longname =: 42")
        p.wait_for_prompt()
        p.type("1 + long")
        p.keys("Tab")
        p.last_input = ""
        p.wait_for("   1 + longname")  # the completion comes from the interpreter
        p.keys("Enter")
        p.last_input = "   1 + longname"
        check(p.wait_for("\n43\n"), "Tab completes a defined name", p.screen())

        p.line(")names")
        check(p.wait_for("a b longname\n"), ")names lists the names", p.screen())
        p.line(")help")
        check(p.wait_for(")edit NAME") and p.wait_for("Ctrl-R"), ")help shows the keys and commands",
              p.screen())
        p.line(")help +")
        check(p.wait_for_prompt() and p.since_input().strip() != "", ")help PRIMITIVE answers", p.screen())
        script = os.path.join(home, "s.zus")
        with open(script, "w") as f:
            f.write("1+1\n1 2 + 1 2 3\n'after'\n")
        p.line(")load " + script)
        check(p.wait_for("\n2\nlength error\nat %s:2\nafter\n" % script), ")load runs a script and names its failing line",
              p.screen())
        p.line("exit")
        check(p.wait_for("Type )off or Ctrl-D to leave.\n"), "a lone exit gives a hint", p.screen())

        p.line("f =: 3 : 0")
        for line in ["a =. y. + 1", "a * 2", ")"]:
            p.body_line(line)
        p.line(")edit f")
        p.line("f 1")
        check(p.wait_for("\n33\n"), ")edit f edits a two-line definition", p.screen())
        given = open(os.path.join(home, "given.txt")).read() if os.path.exists(os.path.join(home, "given.txt")) else ""
        check(given == "a =. y. + 1\na * 2\n", "the editor gets the definition's lines", given)
        with open(os.path.join(home, "next.txt"), "w") as f:
            f.write("a =. y. + 1\n'open\n")
        p.line(")edit f")
        check(p.wait_for("open quote\n[1] 'open\n"), "an edit that does not define reports its failing line",
              p.screen())
        p.line("f 1")
        check(p.wait_for("\n33\n"), "and the old definition stays", p.screen())
        with open(os.path.join(home, "next.txt"), "w") as f:
            f.write("a =. y. + 10\na * 3\n")

        p.line("('naïve';'ab'),<'café'")
        check(p.wait_for("┌─────┬──┬────┐\n│naïve│ab│café│\n└─────┴──┴────┘\n"),
              "UTF-8 text shows as typed inside an aligned box", p.screen())

        p.line("i. 2 60")
        p.wait_for_prompt()
        rows = [r for r in p.since_input().split("\n") if r.strip()]
        numbers = " ".join(rows).split()
        check(all(len(r) <= 80 for r in rows) and numbers == [str(i) for i in range(120)] and len(rows) > 2 and
              all(r.startswith("      ") for r in rows[1:3]),
              "a 200-column table folds at number boundaries, the rest indented", "\n".join(rows))

        p.line("g =: 3 : 0")
        for line in ["g y. - 1", ")"]:
            p.body_line(line)
        p.line("g 1")
        check(p.wait_for("[previous line repeated") and p.since_input().count("[0] g y. - 1") == 1,
              "identical report lines of a recursion are shown once with a count", p.since_input())

        p.line("11!:0 'version;columns;'")
        check(p.wait_for("│*version│Zu Session Manager 1.0│") and p.wait_for("│*columns│80"),
              "the Session Manager answers 11!:0", p.screen())
        p.line("11!:1 'some text'")
        check(p.wait_for("a =. y. + 10\na * 3\n"), "the Session Manager answers 11!:1 with the edit",
              p.screen())

        p.paste("+/ " + "1 " * 550000, "+/ 1 1 1")
        p.keys("Enter")
        check(p.wait_for("\n550000\n", seconds=60), "a line of a megabyte runs", p.screen()[-300:])

        p.line("i. 1e7")
        time.sleep(1)
        p.keys("C-c")
        started = time.monotonic()
        check(p.wait_for("break\n", seconds=20) and p.wait_for_prompt() and time.monotonic() - started < 10,
              "Ctrl-C stops a long result being printed", p.screen()[-300:])
        print("     break after %.1f s" % (time.monotonic() - started))
        p.tmux("clear-history", "-t", "zu")
        p.line("1+1")
        check(p.wait_for("\n2\n"), "the session goes on after the break", p.screen()[-300:])

        # The interpreter process dies: a fresh one is offered and started.
        pid = int(p.tmux("display-message", "-p", "-t", "zu", "#{pane_pid}", text=True).strip())
        children = open("/proc/%d/task/%d/children" % (pid, pid)).read().split()
        for child in children:
            os.kill(int(child), 9)
        check(p.wait_for("Start a fresh interpreter"), "a dead interpreter is reported", p.screen())
        p.keys("Enter")
        check(p.wait_for("Type )help") and p.wait_for_prompt(), "a fresh interpreter starts", p.screen())
        p.line("2+2")
        check(p.wait_for("\n4\n"), "the fresh interpreter computes", p.screen())

        p.line("12!:2 (3)")
        # (tmux 3.3 does not always learn the status: command_line.py checks it.)
        status = p.exit_status(seconds=30)
        check(status in (3, None) and p.tmux("display-message", "-p", "-t", "zu", "#{pane_dead}", text=True).strip() == "1",
              "12!:2 ends the session", "status %r\n%s" % (status, p.screen()[-800:]))
    finally:
        p.close()

    # Ctrl-Z and fg in a shell: the prompt is drawn again, a line is not echoed twice.
    p = Pane("env PS1='$ ' bash --norc --noprofile", env)
    try:
        p.wait_for("$")
        p.type(zu)
        p.last_input = "$ " + zu
        p.keys("Enter")
        p.wait_for("Type )help")
        p.wait_for_prompt()
        time.sleep(0.5)
        p.keys("C-z")
        check(p.wait_for("Stopped"), "Ctrl-Z stops the session", p.screen())
        p.type("fg")
        p.last_input = "$ fg"
        p.keys("Enter")
        check(p.wait_for_prompt(), "after fg the prompt is drawn again", p.screen())
        p.type("7*6")
        p.last_input = "$ fg"
        p.keys("Enter")
        check(p.wait_for("\n42\n") and p.since_input().count("7*6") == 1 and "7*67*6" not in p.screen(),
              "after fg the line is echoed once", p.screen())
    finally:
        p.close()

    shutil.rmtree(home, ignore_errors=True)
    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
