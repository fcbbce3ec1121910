#!/usr/bin/env python3
# Writes the picture of the tip of the day (104): a light bulb on white, as a 24-bit BMP file.
import os, struct

HERE = os.path.dirname(os.path.abspath(__file__))

def bmp(path, w, h, pixel):
    row = (w * 3 + 3) & ~3
    data = bytearray()
    for y in range(h - 1, -1, -1):
        line = bytearray()
        for x in range(w):
            r, g, b = pixel(x, y)
            line += bytes((b, g, r))
        line += b"\0" * (row - w * 3)
        data += line
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(os.path.join(HERE, path), "wb") as f:
        f.write(header + info + data)

def bulb(x, y):
    dx, dy = x - 19.5, y - 15.5
    if dx * dx + dy * dy <= 121:
        return (250, 220, 60)
    if 14 <= x <= 25 and 26 <= y <= 35:
        return (150, 150, 150) if y % 3 else (90, 90, 90)
    return (255, 255, 255)

bmp("tip104.bmp", 40, 40, bulb)
