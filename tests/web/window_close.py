#!/usr/bin/env python3
"""Closes the real window while a conversion waits on the office program (a stand-in
soffice on PATH that only sleeps): the window asks first; "Keep working" keeps everything
running; "Stop and close" ends the office program, the program exits, and its private
folder (where the converted copies live) is gone.

window_close.py PROGRAM DRAG_SOURCE SAMPLES_DIR"""
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import time

from window_drop import calls, under_xvfb, wait_for, xdotool


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]  # XEvent's size


def request_close(wid):
    """What a window manager's close button sends: WM_DELETE_WINDOW (there is no manager here)."""
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x.XFlush.argtypes = x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    d = x.XOpenDisplay(None)
    ev = ClientMessage(type=33, window=int(wid), format=32)
    ev.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
    ev.l[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
    x.XSendEvent(d, int(wid), 0, 0, ctypes.byref(ev))
    x.XFlush(d)
    x.XCloseDisplay(d)


def toplevels():
    """The program's visible windows titled Quorvane, largest first: the window, then a dialog."""
    found = []
    run = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Quorvane$"], capture_output=True, text=True)
    for wid in run.stdout.split():
        g = dict(line.split("=") for line in xdotool("getwindowgeometry", "--shell", wid).split())
        if int(g["WIDTH"]) > 1:
            found.append((wid, int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])))
    return sorted(found, key=lambda w: -w[3] * w[4])


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    with open(f"/proc/{pid}/stat") as f:  # a zombie has ended too
        return f.read().split(")")[-1].split()[0] != "Z"


def click(x, y):
    xdotool("mousemove", x, y)
    time.sleep(0.2)
    xdotool("click", 1)


def answer_dialog(which):
    """Clicks one of the dialog's two buttons: 0 Keep working, 1 Stop and close."""
    dialog = wait_for("the closing question", lambda: toplevels()[1] if len(toplevels()) > 1 else None, 30)
    _, x, y, w, h = dialog
    click(x + w * (1 + 2 * which) // 4, y + h - 18)


def inner(program, drag_source, samples):
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as tmp:
        os.makedirs(tmp + "/bin")
        os.makedirs(tmp + "/run", mode=0o700)
        pid_file = tmp + "/office.pid"
        with open(tmp + "/bin/soffice", "w") as f:
            f.write(f"#!/bin/sh\necho $$ > '{pid_file}'\nexec sleep 300\n")
        os.chmod(tmp + "/bin/soffice", 0o755)
        doc = tmp + "/Banking 2024.doc"
        with open(doc, "wb") as f:
            f.write(b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 600)
        blank = shutil.copy(os.path.join(samples, "legal500_blank.docx"), tmp + "/Legal 500 blank.docx")
        log = tmp + "/calls.jsonl"
        env = dict(os.environ, QUORVANE_TEST_LOG=log, PATH=tmp + "/bin:" + os.environ["PATH"], XDG_RUNTIME_DIR=tmp + "/run",
                   LSAN_OPTIONS="suppressions=" + os.path.join(here, "lsan.supp"))
        window = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        source = None
        office = 0
        try:
            wait_for("the page", lambda: any(c["method"] == "bootstrap" for c in calls(log)), 120)
            time.sleep(1.0)
            source = subprocess.Popen([drag_source, "1100", "600", doc, blank])
            wait_for("the drag source", lambda: subprocess.run(["xdotool", "search", "--name", "^drag source$"],
                                                                capture_output=True).returncode == 0, 30)
            time.sleep(0.5)
            xdotool("mousemove", 1160, 630)
            time.sleep(0.3)
            xdotool("mousedown", 1)
            for step in range(1, 21):
                xdotool("mousemove", 1160 - step * 35, 630 - step * 16)
                time.sleep(0.05)
            time.sleep(0.3)
            xdotool("mouseup", 1)
            wait_for("the dropped files", lambda: any(c["method"] == "suggest_output" for c in calls(log)), 60)
            source.terminate()
            source.wait()
            source = None
            time.sleep(1.0)

            main = toplevels()[0]
            click(75, 382)  # Convert, below the two zones and the output line
            office = int(wait_for("the office program", lambda: os.path.exists(pid_file) and open(pid_file).read().strip(), 60))
            private = os.path.join(tmp, "run", "quorvane")
            ours = wait_for("the private folder", lambda: os.listdir(private) if os.path.isdir(private) else None, 10)

            request_close(main[0])
            answer_dialog(0)
            time.sleep(1.0)
            if window.poll() is not None or not alive(office):
                sys.exit("Keep working did not keep the conversion running")

            request_close(main[0])
            answer_dialog(1)
            window.wait(timeout=30)
            if window.returncode not in (0, -15):
                sys.exit(f"the program ended with status {window.returncode}: "
                         f"{window.stdout.read().decode(errors='replace')}")
            wait_for("the office program to end", lambda: not alive(office), 10)
            left = [d for d in os.listdir(private) if d in ours]
            if left:
                sys.exit(f"the private folder stayed: {left}")
        finally:
            if source:
                source.terminate()
                source.wait()
            if window.poll() is None:
                window.kill()
                window.wait()
            if office and alive(office):
                os.kill(office, 9)
    print("1 passed, 0 failed")


if __name__ == "__main__":
    under_xvfb(inner, __file__)
