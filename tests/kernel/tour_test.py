"""The tour notebook runs in zu-kernel under `jupyter nbconvert --execute`, as a user runs
it: the executed notebook holds no error and an SVG plot, and its HTML export holds the
tables and the plots.

Usage: tour_test.py ZU_KERNEL NOTEBOOK [OUTPUT_DIRECTORY]
Exit status 77 (a ctest skip) when jupyter nbconvert is not installed.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    kernel, notebook = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    keep = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
    try:
        import nbconvert  # noqa: F401
    except ImportError:
        print("jupyter nbconvert is not installed: skipped")
        return 77
    with tempfile.TemporaryDirectory() as directory:
        kernel_dir = os.path.join(directory, "share", "kernels", "zu")
        os.makedirs(kernel_dir)
        with open(os.path.join(kernel_dir, "kernel.json"), "w") as f:
            json.dump({"argv": [kernel, "-f", "{connection_file}"], "display_name": "Zu",
                       "language": "zu", "interrupt_mode": "signal"}, f)
        environment = dict(os.environ, JUPYTER_PATH=os.path.join(directory, "share"))
        executed = os.path.join(directory, "tour.ipynb")
        html = os.path.join(directory, "tour.html")
        nbconvert = [sys.executable, "-m", "nbconvert"]
        subprocess.run(nbconvert + ["--to", "notebook", "--execute", "--ExecutePreprocessor.timeout=120",
                                    "--output", executed, notebook], env=environment, check=True, timeout=300)
        subprocess.run(nbconvert + ["--to", "html", "--output", html, executed], env=environment, check=True,
                       timeout=300)
        with open(executed) as f:
            cells = json.load(f)["cells"]
        with open(html) as f:
            page = f.read()
        if keep:
            os.makedirs(keep, exist_ok=True)
            shutil.copy(executed, keep)
            shutil.copy(html, keep)

    outputs = [o for c in cells if c["cell_type"] == "code" for o in c["outputs"]]
    errors = [o for o in outputs if o["output_type"] == "error"]
    assert not errors, errors
    assert all(c["outputs"] for c in cells if c["cell_type"] == "code"), "a code cell without output"
    plots = [o for o in outputs if o["output_type"] == "display_data" and "image/svg+xml" in o["data"]]
    assert len(plots) == 2, "%d SVG plots" % len(plots)
    assert all("image/png" in o["data"] for o in plots)
    tables = [o for o in outputs if "text/html" in o.get("data", {})]
    assert tables, "no HTML table in the outputs"
    # the export shows the tables as tables and the plots as SVG
    assert page.count("<svg") >= 2, "the plots are missing from the HTML"
    assert ">11<" in page and page.count("<table") >= 4, "the tables are missing from the HTML"
    assert "alpha" in page and "beta" in page
    print("the tour ran: %d outputs, %d plots" % (len(outputs), len(plots)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
