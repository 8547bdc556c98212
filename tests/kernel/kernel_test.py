"""zu-kernel driven by jupyter_client, as a notebook front end drives it.

Usage: kernel_test.py ZU_KERNEL
Exit status 0 when every case passes, 1 on a failure, 77 (a ctest skip) when
jupyter_client is not installed.
"""
import base64
import json
import os
import subprocess
import sys
import tempfile
import time
import traceback

try:
    from jupyter_client import KernelManager
except ImportError:
    print("jupyter_client is not installed: skipped")
    sys.exit(77)

TIMEOUT = 60


class Kernel:
    """One kernel in a scratch directory, found through a kernel.json of its own."""

    def __init__(self, program, directory):
        kernel_dir = os.path.join(directory, "share", "kernels", "zu")
        os.makedirs(kernel_dir)
        with open(os.path.join(kernel_dir, "kernel.json"), "w") as f:
            json.dump({"argv": [program, "-f", "{connection_file}"], "display_name": "Zu",
                       "language": "zu", "interrupt_mode": "signal"}, f)
        os.environ["JUPYTER_PATH"] = os.path.join(directory, "share")
        self.manager = KernelManager(kernel_name="zu")
        self.manager.start_kernel(cwd=directory)
        self.connect()

    def connect(self):
        self.client = self.manager.client()
        self.client.start_channels()
        self.client.wait_for_ready(timeout=TIMEOUT)

    def run(self, code, reply_within=TIMEOUT):
        """The reply's content and the cell's outputs (iopub messages) for code."""
        message_id = self.client.execute(code)
        return self.collect(message_id, reply_within)

    def collect(self, message_id, reply_within):
        outputs = []
        deadline = time.time() + reply_within
        while True:
            message = self.client.get_iopub_msg(timeout=max(0.1, deadline - time.time()))
            if message["parent_header"].get("msg_id") != message_id:
                continue
            kind = message["msg_type"]
            if kind == "status" and message["content"]["execution_state"] == "idle":
                break
            if kind in ("stream", "execute_result", "display_data", "error"):
                outputs.append(message)
        reply = self.client.get_shell_msg(timeout=max(0.1, deadline - time.time()))
        assert reply["parent_header"]["msg_id"] == message_id
        return reply["content"], outputs

    def stop(self):
        self.client.stop_channels()
        self.manager.shutdown_kernel(now=True)


def of_kind(outputs, kind):
    return [m["content"] for m in outputs if m["msg_type"] == kind]


def stream_text(outputs):
    return "".join(c["text"] for c in of_kind(outputs, "stream"))


def plain_results(outputs):
    return [c["data"]["text/plain"] for c in of_kind(outputs, "execute_result")]


def check_execute(k):
    # names persist between cells; each line's result is shown; assignments show nothing
    reply, out = k.run("t =: 2 3 $ 1 2 3 4 5 6")
    assert reply["status"] == "ok" and out == [], out
    reply, out = k.run("t + 10\n#t\n'hi' 1!:2 ]2")
    assert reply["status"] == "ok", reply
    assert plain_results(out)[:2] == ["11 12 13\n14 15 16\n", "2\n"], plain_results(out)
    html = of_kind(out, "execute_result")[0]["data"]["text/html"]
    assert html.count("<table") == 1 and html.count("<td") == 6 and ">16<" in html, html
    assert "hi" in stream_text(out), out
    # a definition over several lines takes the lines after it; the cell goes on after it
    reply, out = k.run("sq =: 3 : 0\n  y. * y.\n)\nsq 4")
    assert reply["status"] == "ok" and plain_results(out) == ["16\n"], (reply, out)
    # a list is shown as text only; negative numbers in the language's notation
    _, out = k.run("_1.5 2")
    data = of_kind(out, "execute_result")[0]["data"]
    assert data == {"text/plain": "_1.5 2\n"}, data


def check_boxes(k):
    _, out = k.run("1 ; 'abc' ; < 2 2 $ 1 2 3 4")
    data = of_kind(out, "execute_result")[0]["data"]
    assert data["text/plain"].splitlines()[0] == "┌─┬───┬───┐", data["text/plain"]
    # a row of three boxes; the third holds a numeric table of its own
    html = data["text/html"]
    assert html.count("<table") == 2 and "abc" in html and html.count(">4<") == 1, html
    # text in boxes is escaped for HTML
    _, out = k.run("<'<b>&'")
    assert "&lt;b&gt;&amp;" in of_kind(out, "execute_result")[0]["data"]["text/html"], out


def check_errors(k):
    reply, out = k.run("1\n1 + 'a'\n3")
    assert reply["status"] == "error" and reply["ename"] == "domain error", reply
    assert "line 2" in reply["evalue"] and "1 + 'a'" in reply["evalue"], reply
    assert plain_results(out) == ["1\n"], "the line after the failing one must not run"
    assert of_kind(out, "error")[0]["ename"] == "domain error"
    # inside a definition: the report's [n] line names the failing line of the body
    k.run("f =: ('a =. y.' ; 'a + ''x''') : ''")
    reply, _ = k.run("f 1")
    assert reply["traceback"][:2] == ["domain error", "[1] a + 'x'"], reply["traceback"]
    assert "line 1" in reply["evalue"], reply


def check_completion(k):
    k.run("alpha =: 1\nalps =: +/\nbeta =: 2")
    reply = k.client.complete("3 + al", 6, reply=True, timeout=TIMEOUT)["content"]
    assert sorted(reply["matches"]) == ["alpha", "alps"], reply
    assert (reply["cursor_start"], reply["cursor_end"]) == (4, 6), reply


def check_inspection(k):
    reply = k.client.inspect("+/ i. 5", 4, reply=True, timeout=TIMEOUT)["content"]
    assert reply["found"] and "i." in reply["data"]["text/plain"], reply
    reply = k.client.inspect("alps 3", 2, reply=True, timeout=TIMEOUT)["content"]
    assert reply["found"] and "+/" in reply["data"]["text/plain"], reply
    reply = k.client.inspect("undefinedname", 3, reply=True, timeout=TIMEOUT)["content"]
    assert not reply["found"], reply


def check_is_complete_and_info(k):
    for code, status in (("1 + 2", "complete"), ("'abc", "invalid"), ("f =: 3 : 0", "incomplete"),
                         ("f =: 3 : 0  NB. a verb\n  y. + 1", "incomplete"), ("f =: 3 : 0\n  y.\n)", "complete"),
                         ("a =: 3 : 10", "complete")):
        message_id = k.client.is_complete(code)
        reply = k.client.get_shell_msg(timeout=TIMEOUT)
        assert reply["parent_header"]["msg_id"] == message_id
        assert reply["content"]["status"] == status, (code, reply["content"])
    info = k.client.kernel_info(reply=True, timeout=TIMEOUT)["content"]
    assert info["language_info"]["name"] == "zu" and info["language_info"]["file_extension"] == ".zus", info


def interrupted(k, interrupt):
    """A long computation stopped by interrupt() ends with "break" within a second."""
    message_id = k.client.execute("(>: ^: 1e9) 0")  # a billion steps, each polling for a break
    time.sleep(1.0)
    started = time.time()
    interrupt()
    reply, _ = k.collect(message_id, 10)
    took = time.time() - started
    assert reply["status"] == "error" and reply["ename"] == "break", reply
    assert took < 1.0, "the break took %.2f s" % took
    reply, out = k.run("2 + 2")
    assert plain_results(out) == ["4\n"], out


def check_interrupts(k):
    interrupted(k, k.manager.interrupt_kernel)  # the interrupt signal
    interrupted(k, lambda: k.client.control_channel.send(k.client.session.msg("interrupt_request", {})))


def check_plot(k):
    _, out = k.run("'title Squares' (15!:0) *: i. 5")
    images = of_kind(out, "display_data")
    assert len(images) == 1, out
    data = images[0]["data"]
    assert "<svg" in data["image/svg+xml"] and "Squares" in data["image/svg+xml"]
    png = base64.b64decode(data["image/png"])
    assert png[:8] == b"\x89PNG\r\n\x1a\n" and png[-8:-4] == b"IEND", "the PNG is cut wrong"
    assert data["image/svg+xml"].startswith("<svg") and data["image/svg+xml"].rstrip().endswith("</svg>")
    assert plain_results(out) == [], "a plot shown in the notebook has no text result"
    reply, out = k.run("(15!:0) 1 ; 2")
    assert reply["ename"] == "domain error" and not of_kind(out, "display_data"), reply


def check_restart(k, directory):
    with open(os.path.join(directory, "profile.zus"), "w") as f:
        f.write("fromprofile =: 42\n")
    k.manager.restart_kernel(now=True)
    k.client.stop_channels()
    k.connect()
    _, out = k.run("4!:0 ;: 'alpha t'")
    assert plain_results(out) == ["0 0\n"], out
    _, out = k.run("fromprofile")
    assert plain_results(out) == ["42\n"], out


def check_install(program):
    # zu --install-kernel writes a kernel.json naming the zu-kernel beside it
    zu = os.path.join(os.path.dirname(program), "zu")
    with tempfile.TemporaryDirectory() as data:
        run = subprocess.run([zu, "--install-kernel"], env=dict(os.environ, JUPYTER_DATA_DIR=data),
                             capture_output=True, timeout=TIMEOUT)
        assert run.returncode == 0, run
        with open(os.path.join(data, "kernels", "zu", "kernel.json")) as f:
            kernel_dir = json.load(f)
    assert kernel_dir["argv"] == [os.path.realpath(program), "-f", "{connection_file}"] and kernel_dir["language"] == "zu", kernel_dir


def main():
    program = os.path.abspath(sys.argv[1])
    failed = 0
    try:
        check_install(program)
    except Exception:
        failed += 1
        print("FAILED: check_install")
        traceback.print_exc()
    with tempfile.TemporaryDirectory() as directory:
        k = Kernel(program, directory)
        try:
            for check in (check_execute, check_boxes, check_errors, check_completion, check_inspection,
                          check_is_complete_and_info, check_interrupts, check_plot,
                          lambda k: check_restart(k, directory)):
                try:
                    check(k)
                except Exception:
                    failed += 1
                    print("FAILED:", getattr(check, "__name__", "check"))
                    traceback.print_exc()
        finally:
            k.stop()
    print("%s" % ("all passed" if not failed else "%d failed" % failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
