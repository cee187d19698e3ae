#!/usr/bin/env python3
"""Drops two files from a stand-in file manager onto the real window under a virtual
display of 1280x720, the pointer driven by xdotool through a real drag (XDND), and checks
that the page received both paths, labelled them and put the filled form in Source and
the blank one in Target although the blank one came first.

window_drop.py PROGRAM DRAG_SOURCE SAMPLES_DIR"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time


def calls(log):
    if not os.path.exists(log):
        return []
    with open(log) as f:
        return [json.loads(line) for line in f if line.strip()]


def wait_for(what, test, seconds=60):
    end = time.time() + seconds
    while time.time() < end:
        got = test()
        if got:
            return got
        time.sleep(0.3)
    sys.exit(f"timed out waiting for {what}")


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], check=True, capture_output=True, text=True).stdout


def inner(program, drag_source, samples):
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as tmp:
        filled = shutil.copy(os.path.join(samples, "chambers_filled.docx"), os.path.join(tmp, "Chambers 2025.docx"))
        blank = shutil.copy(os.path.join(samples, "legal500_blank.docx"), os.path.join(tmp, "Legal 500 blank.docx"))
        log = os.path.join(tmp, "calls.jsonl")
        env = dict(os.environ, QUORVANE_TEST_LOG=log, LSAN_OPTIONS="suppressions=" + os.path.join(here, "lsan.supp"))
        window = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        source = None
        try:
            wait_for("the page", lambda: any(c["method"] == "bootstrap" for c in calls(log)), 120)
            wid = wait_for("the window", lambda: xdotool("search", "--name", "^Quorvane$").split())[0]
            geometry = xdotool("getwindowgeometry", "--shell", wid)
            size = dict(line.split("=") for line in geometry.split())
            if int(size["WIDTH"]) > 1280 or int(size["HEIGHT"]) > 720 - 40:
                sys.exit(f"the window does not fit a 1280x720 screen: {size}")
            time.sleep(1.0)  # let the page lay out

            # The blank form first: the page must sort them by what they are.
            source = subprocess.Popen([drag_source, "1100", "600", blank, filled])
            wait_for("the drag source", lambda: xdotool("search", "--name", "^drag source$").split() if
                     subprocess.run(["xdotool", "search", "--name", "^drag source$"], capture_output=True).returncode == 0
                     else None, 30)
            time.sleep(0.5)
            xdotool("mousemove", 1160, 630)
            time.sleep(0.3)  # the pointer is over the source before the button goes down
            xdotool("mousedown", 1)
            for step in range(1, 21):  # a real drag: motion events all the way
                xdotool("mousemove", 1160 - step * 35, 630 - step * 16)
                time.sleep(0.05)
            time.sleep(0.3)
            xdotool("mouseup", 1)

            def sorted_pair():
                for c in calls(log):
                    if c["method"] == "suggest_output" and c["args"] == [blank, filled]:
                        return True
                return False
            wait_for("the dropped files in source and target", sorted_pair, 60)
            accepted = [c["args"] for c in calls(log) if c["method"] == "accept_path"]
            if accepted != [["source", blank], ["target", filled]]:
                sys.exit(f"unexpected drops: {accepted}")
            labels = [json.loads(c["answer"][c["answer"].index(",", c["answer"].index(",") + 1) + 1:-2])["label"]
                      for c in calls(log) if c["method"] == "accept_path"]
            if labels != ["Legal 500", "Chambers"]:
                sys.exit(f"unexpected labels: {labels}")
            if os.environ.get("QV_SCREENSHOT"):
                time.sleep(5.0)
                subprocess.run(["import", "-window", "root", os.environ["QV_SCREENSHOT"]], check=False)
        finally:
            if source:
                source.terminate()
                source.wait()
            window.terminate()
            try:
                out, _ = window.communicate(timeout=30)
            except subprocess.TimeoutExpired:
                window.kill()
                out, _ = window.communicate()
            if window.returncode not in (0, -15):
                print(out.decode(errors="replace"))
                sys.exit(f"the program ended with status {window.returncode}")
    print("1 passed, 0 failed")


def under_xvfb(inner, script):
    """Runs inner(PROGRAM, DRAG_SOURCE, SAMPLES_DIR) from the command line of `script`, inside
    a virtual display of 1280x720 that the script starts for itself."""
    if len(sys.argv) > 1 and sys.argv[1] == "--inner":
        inner(*sys.argv[2:5])
        return
    run = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x720x24", sys.executable, os.path.abspath(script),
                          "--inner", *sys.argv[1:4]], timeout=170)
    sys.exit(run.returncode)


if __name__ == "__main__":
    under_xvfb(inner, __file__)
