#!/usr/bin/env python3
"""Starts the real program under a virtual display with its test hook: the page loads,
its bootstrap call goes through the bridge and back, the page reports ready, the program
saves a snapshot and closes its window. Checks the exit status and that the snapshot
shows a page rather than a blank surface."""
import os
import struct
import subprocess
import sys
import tempfile
import zlib


def png_pixels(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), f"unexpected PNG format {depth}/{colour}"
            bpp = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        filt = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if filt == 1:
                line[i] = (line[i] + a) & 255
            elif filt == 2:
                line[i] = (line[i] + b) & 255
            elif filt == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif filt == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, [r[x:x + 3] for r in rows[::4] for x in range(0, stride, bpp * 4)]


def main():
    """window_smoke.py PROGRAM, or window_smoke.py --install BUILD_DIR: installs the build
    into a temporary prefix first and runs the installed program, which must find its page
    in the installed data folder."""
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as tmp:
        if sys.argv[1] == "--install":
            prefix = os.path.join(tmp, "prefix")
            subprocess.run(["cmake", "--install", sys.argv[2], "--prefix", prefix], check=True,
                           stdout=subprocess.DEVNULL)
            program = os.path.join(prefix, "bin", "quorvane")
            for installed in ("share/quorvane/webui/index.html", "share/applications/quorvane.desktop",
                              "share/icons/hicolor/scalable/apps/quorvane.svg"):
                if not os.path.isfile(os.path.join(prefix, installed)):
                    sys.exit(f"not installed: {installed}")
        else:
            program = sys.argv[1]
        snapshot = os.path.join(tmp, "window.png")
        env = dict(os.environ, QUORVANE_TEST_SNAPSHOT=snapshot,
                   LSAN_OPTIONS="suppressions=" + os.path.join(here, "lsan.supp"))
        run = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", program],
                             env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=150)
        output = run.stdout.decode(errors="replace")
        if run.returncode != 0:
            print(output)
            sys.exit(f"the program ended with status {run.returncode}")
        if not os.path.exists(snapshot):
            print(output)
            sys.exit("no snapshot: the page never reported ready")
        width, height, pixels = png_pixels(snapshot)
        if (width, height) != (900, 840):
            sys.exit(f"the window's page is {width}x{height}, expected 900x840")
        colours = {}
        for p in pixels:
            colours[p] = colours.get(p, 0) + 1
        dominant = max(colours.values()) / len(pixels)
        if len(colours) < 8 or dominant > 0.97:
            sys.exit(f"the snapshot looks blank ({len(colours)} colours, {dominant:.0%} one colour)")
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
