#!/usr/bin/env python3
"""tests/host/command_line.py: the zu command run as a user runs it from a shell: scripts
with their arguments, -e, -, /s, #! scripts, the exit statuses and the location line on
standard error, start-up (a bad switch, too many words, profile.zus) and CR LF input.

Usage: command_line.py PATH-TO-ZU
Prints "N passed, N failed" last; the exit code is 0 only when every check passed.
"""
import os
import stat
import subprocess
import sys
import tempfile
import time

from harness import Checks, Terminal, run

checks = Checks(lambda detail: "got: " + repr(detail)[:600])
check = checks.check


def zu_run(zu, words, stdin=b"", cwd=None, env=None):
    return run([zu] + words, stdin, cwd=cwd, env=env)


SCRIPT = b"1+1\nx =: 2 3\n1 2 + x , 4\n'after'\n"


def under_terminal(zu, words, env, cwd):
    """Standard output of zu run on a pseudo-terminal, line ends as the terminal sends them."""
    return Terminal([zu] + words, env, cwd).read_to_end()


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    zu = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="zu-command-line-")
    script = os.path.join(work, "script.zus")
    with open(script, "wb") as f:
        f.write(SCRIPT)

    # A script runs as piped input runs: the same bytes on standard output; a failing line
    # is named on standard error and the status is 1, and the lines after it still run.
    piped = zu_run(zu, [], SCRIPT, cwd=work)
    named = zu_run(zu, ["script.zus"], cwd=work)
    check(named[1] == piped[1] == b"2\nlength error\nafter\n", "zu FILE writes what zu < FILE writes", named)
    check(named[0] == 1 and piped[0] == 1, "a failing line gives status 1, piped or named", (named[0], piped[0]))
    check(named[2] == b"zu: script.zus:3: length error\n" and piped[2] == b"",
          "the failing line of a script is named on standard error", (named[2], piped[2]))
    absolute = zu_run(zu, [script], cwd="/")
    check(absolute[1] == piped[1] and absolute[2] == b"zu: " + script.encode() + b":3: length error\n",
          "an absolute path is a script, not a switch", absolute)

    # Each row: the words, standard input, then the status, standard output and standard
    # error expected.
    rows = [
        (["-e", "1+1", "-e", "i. 3"], b"", 0, b"2\n0 1 2\n", b""),
        (["-e", "1 2 + 1 2 3", "-e", "'next'"], b"", 1, b"length error\nnext\n", b"zu: -e:1: length error\n"),
        (["-e", "12!:0 ''", "a", "b c"], b"", 0, "┌─┬───┐\n│a│b c│\n└─┴───┘\n".encode("cp437"), b""),
        (["-e", "12!:2 (7)", "-e", "'not run'"], b"", 7, b"", b""),
        (["-e", "12!:2 (300)"], b"", 1, b"domain error\n", b"zu: -e:1: domain error\n"),
        (["-"], b"#! skipped\n2*3\n1 2 + 1 2 3\n", 1, b"6\nlength error\n", b"zu: -:3: length error\n"),
        (["-"], b"f =: 3 : 0\ny. + 1\n)\nf 1\n1 2 + 1 2 3\n", 1, b"2\nlength error\n", b"zu: -:5: length error\n"),
        (["/s"], b"2 $ 5\n", 0, b"5 5\n", b""),
        ([], b"1+1\r\n2+2\r\n", 0, b"2\n4\n", b""),
        (["/x"], b"1+1\n", 2, b"domain error\n", b""),
        (["/s", "extra"], b"1+1\n", 2, b"length error\n", b""),
        (["-q"], b"", 2, b"", b"zu: unknown option -q\nTry 'zu --help' for more information.\n"),
        (["-e"], b"", 2, b"", b"zu: -e needs a sentence\nTry 'zu --help' for more information.\n"),
        (["missing.zus"], b"", 2, b"", b"zu: missing.zus: interface error (No such file or directory)\n"),
        (["."], b"", 2, b"", b"zu: .: interface error (Is a directory)\n"),
    ]
    for words, stdin, status, out, err in rows:
        got = zu_run(zu, words, stdin, cwd=work)
        check(got == (status, out, err), "zu " + " ".join(words), got)

    args = os.path.join(work, "args.zus")
    with open(args, "wb") as f:
        f.write(b"12!:1 ''\n# 12!:0 ''\n> {: 12!:0 ''\n")
    got = zu_run(zu, ["args.zus", "one", "two words", "-e"], cwd=work)
    check(got == (0, b"args.zus\n3\n-e\n", b""), "the words after FILE reach the script", got)

    # A #! script made executable runs through env, which finds zu on the PATH.
    tool = os.path.join(work, "tool")
    with open(tool, "wb") as f:
        f.write(b"#!/usr/bin/env zu\n+/ \". > 12!:0 ''\n")
    os.chmod(tool, os.stat(tool).st_mode | stat.S_IXUSR)
    env = dict(os.environ, PATH=os.path.dirname(zu) + os.pathsep + os.environ.get("PATH", ""))
    got = subprocess.run([tool, "1", "2", "3"], capture_output=True, env=env, timeout=60)
    check((got.returncode, got.stdout) == (0, b"6\n"), "a #!/usr/bin/env zu script runs", got)

    # profile.zus runs at start-up, each line shown after the prompt; one that cannot be
    # read is reported with "interface error" and the lines still run.
    profiled = os.path.join(work, "profiled")
    os.mkdir(profiled)
    with open(os.path.join(profiled, "profile.zus"), "wb") as f:
        f.write(b"p =: 10\n")
    got = zu_run(zu, [], b"p + 1\n", cwd=profiled)
    check(got == (0, b"p =: 10\n11\n", b""), "profile.zus runs at start-up", got)
    broken = os.path.join(work, "broken")
    os.makedirs(os.path.join(broken, "profile.zus"))
    got = zu_run(zu, [], b"1+1\n", cwd=broken)
    check(got == (0, b"interface error\n2\n", b""), "a profile.zus that is a directory is reported", got)

    # Boxes: Unicode frames on a UTF-8 terminal, cells measured in columns; code page 437
    # bytes through a pipe unless asked for UTF-8.
    boxes = os.path.join(work, "boxes.zus")
    with open(boxes, "wb") as f:
        f.write("1 2;'naïve'\n".encode())
    utf8 = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    utf8.pop("ZU_UTF8", None)
    drawn = "┌───┬─────┐\n│1 2│naïve│\n└───┴─────┘\n".encode()
    today = b"\xda\xc4\xc4\xc4\xc2" + b"\xc4" * 6 + b"\xbf\n\xb31 2\xb3na\xc3\xafve\xb3\n\xc0\xc4\xc4\xc4\xc1" + \
        b"\xc4" * 6 + b"\xd9\n"
    got = under_terminal(zu, ["boxes.zus"], utf8, work)
    check(got == drawn, "zu FILE on a UTF-8 terminal draws Unicode frames, aligned", got)
    got = under_terminal(zu, ["boxes.zus"], dict(utf8, ZU_UTF8="0"), work)
    check(got == today, "ZU_UTF8=0 keeps the code page 437 bytes on a terminal", got)
    got = under_terminal(zu, ["boxes.zus"], dict(utf8, LANG="C", LC_ALL="C"), work)
    check(got == today, "a terminal whose locale is not UTF-8 gets the code page 437 bytes", got)
    got = zu_run(zu, ["boxes.zus"], env=utf8, cwd=work)
    check(got == (0, today, b""), "through a pipe the bytes are code page 437", got)
    got = zu_run(zu, ["--utf8", "boxes.zus"], env=utf8, cwd=work)
    check(got == (0, drawn, b""), "--utf8 asks for UTF-8 through a pipe", got)
    got = zu_run(zu, ["boxes.zus"], env=dict(utf8, ZU_UTF8="1"), cwd=work)
    check(got == (0, drawn, b""), "ZU_UTF8=1 asks for UTF-8 through a pipe", got)
    got = zu_run(zu, ["--utf8", "-e", "a. {~ 65 233 130 ,: 196 191 10", "-e", "\": < 'x'"], env=utf8, cwd=work)
    check(got == (0, "AΘé\n─┐\n\n┌─┐\n│x│\n└─┘\n".encode(), b""),
          "other bytes show as code page 437; a drawn table in text keeps its frames", got)

    # In the terminal session 12!:2 ends the session with its status.
    session = Terminal([zu], dict(utf8, HOME=work, TERM="xterm"), work)
    time.sleep(0.5)
    session.write(b"12!:2 (3)\r")
    status = session.exit_status(20)
    check(status == 3, "12!:2 in the session ends it with that status", status)

    r = subprocess.run([zu, "--help"], capture_output=True)
    words = [b"-e SENTENCE", b"--utf8", b"/s", b"-h, --help", b"--version", b"ZU_UTF8", b"12!:2", b"docs/",
             b"man zu", b"FILE [ARG]"]
    check(r.returncode == 0 and all(w in r.stdout for w in words), "--help names every option", r.stdout)
    check(subprocess.run([zu, "-h"], capture_output=True).stdout == r.stdout, "-h is --help")

    subprocess.run(["rm", "-rf", work])
    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
