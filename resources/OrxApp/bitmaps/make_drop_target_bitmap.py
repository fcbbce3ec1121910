#!/usr/bin/env python3
# Writes the drop-target window's picture: a down arrow into a tray on the button face.
import os, struct

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 42, 22

def pixel(x, y):
    face = (212, 208, 200)
    arrow = (30, 110, 200)
    tray = (60, 60, 60)
    if 18 <= x <= 23 and 2 <= y <= 10:
        return arrow
    if 11 <= y <= 15 and abs(x - 20.5) <= 16 - y:
        return arrow
    if (y == 19 and 8 <= x <= 33) or (16 <= y <= 19 and x in (8, 33)):
        return tray
    return face

row = (W * 3 + 3) & ~3
data = bytearray()
for y in range(H - 1, -1, -1):
    line = bytearray()
    for x in range(W):
        r, g, b = pixel(x, y)
        line += bytes((b, g, r))
    data += line + b"\0" * (row - W * 3)
header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(data), 2835, 2835, 0, 0)
with open(os.path.join(HERE, "droptarget189.bmp"), "wb") as f:
    f.write(header + info + data)
