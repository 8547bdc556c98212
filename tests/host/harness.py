"""tests/host/harness.py: what the tests of the zu command share: a tally of named checks,
and the ways they run zu (to its end, with pipes, on a pseudo-terminal) and read what it
writes.

A test makes one Checks, calls check() for each thing it verifies, and ends with
sys.exit(checks.summary()), which prints "N passed, N failed" last and gives the exit
code (0 only when every check passed). With ZU_TEST_TIMES set in the environment, each
check also prints the seconds since the test began.
"""
import fcntl
import os
import pty
import resource
import select
import struct
import subprocess
import termios
import time


class Checks:
    """Each check prints "ok   WHAT" or "FAIL WHAT", a failure followed by its detail
    written by describe (str unless the test gives another)."""

    def __init__(self, describe=str):
        self.passed = 0
        self.failed = 0
        self.describe = describe
        self.begun = time.monotonic()
        self.times = bool(os.environ.get("ZU_TEST_TIMES"))

    def check(self, condition, what, detail=None):
        if self.times:
            print("     %.1f s" % (time.monotonic() - self.begun))
        if condition:
            self.passed += 1
            print("ok   " + what)
        else:
            self.failed += 1
            print("FAIL " + what)
            if detail:
                print("     " + self.describe(detail))
        return bool(condition)

    def summary(self):
        print("%d passed, %d failed" % (self.passed, self.failed))
        return 0 if self.failed == 0 else 1


def _limit_address_space(limit):
    """The function a child runs before its program, so that it starts with at most limit
    bytes of address space (None: no function)."""
    if not limit:
        return None

    def limited():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    return limited


def run(argv, stdin=b"", cwd=None, env=None, timeout=60, address_limit=None):
    """The command run to its end: (exit status, standard output, standard error).
    subprocess.TimeoutExpired when it runs longer than timeout seconds."""
    r = subprocess.run(argv, input=stdin, capture_output=True, cwd=cwd, env=env, timeout=timeout,
                       preexec_fn=_limit_address_space(address_limit))
    return r.returncode, r.stdout, r.stderr


def start(argv, env=None, merge_errors=False, address_limit=None):
    """The command started with piped standard input and output; its standard error is piped
    apart, or merged into the output."""
    return subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT if merge_errors else subprocess.PIPE, env=env,
                            preexec_fn=_limit_address_space(address_limit))


def say(process, line):
    """Sends one line (bytes, without its line feed) to a started command."""
    process.stdin.write(line + b"\n")
    process.stdin.flush()


def read_until(stream, wanted, seconds):
    """The output read from stream (a started command's pipe, or a file descriptor) up to a
    whole line equal to wanted (bytes; any whole line when wanted is None), or None when
    seconds pass or the output ends first."""
    fd = stream if isinstance(stream, int) else stream.fileno()
    text = b"\n"  # the output after a line feed, so that every line is found between two
    searched = 0  # the line feed before the first line not yet looked at
    pattern = b"\n" if wanted is None else b"\n" + wanted + b"\n"
    deadline = time.monotonic() + seconds
    while True:
        if wanted is None:
            if text.find(b"\n", 1) >= 0:
                return text[1:]
        elif text.find(pattern, searched) >= 0:
            return text[1:]
        searched = text.rfind(b"\n")
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return None
        chunk = os.read(fd, 1 << 20)
        if not chunk:
            return None
        text += chunk


class Terminal:
    """A command on a pseudo-terminal of its own, rows by columns when a size is given; raw
    holds the bytes it has written so far."""

    def __init__(self, argv, env, cwd, size=None):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                os.chdir(cwd)
                os.execve(argv[0], argv, env)
            finally:
                os._exit(127)
        if size:
            fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", size[0], size[1], 0, 0))
        self.raw = b""

    def write(self, keys):
        os.write(self.fd, keys)

    def pump(self, seconds):
        """Reads what the command writes for seconds; False once its output has ended."""
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return True
            if not select.select([self.fd], [], [], left)[0]:
                continue
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                return False  # the command has ended
            if not chunk:
                return False
            self.raw += chunk

    def read_to_end(self, seconds=60):
        """Everything the command writes until it ends, line ends as line feeds."""
        end = time.monotonic() + seconds
        while time.monotonic() < end and self.pump(0.1):
            pass
        self.exit_status()
        return self.raw.replace(b"\r\n", b"\n")

    def exit_status(self, seconds=10):
        """The command's exit status once it ends; None when it is still running after seconds
        (it is then killed). The terminal is closed either way."""
        end = time.monotonic() + seconds
        status = None
        while status is None:
            pid, code = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                status = os.waitstatus_to_exitcode(code)
            elif time.monotonic() >= end:
                os.kill(self.pid, 9)
                os.waitpid(self.pid, 0)
                break
            elif not self.pump(0.05):
                time.sleep(0.01)  # the output has ended before the command
        os.close(self.fd)
        return status
