#!/usr/bin/env python3
# Writes the program's icons as 32-bit ICO files: the download arrow (128) at 16, 32 and 48
# pixels, the "to tray" caption mark (287) at 8 and 16 pixels, the flat tray icon of the classic
# style (346) and the tray icon of the hidden download windows (288) at 16 and 32 pixels.
import os, struct

HERE = os.path.dirname(os.path.abspath(__file__))

def image(size, pixel):
    # One BMP-in-ICO image: header of double height, BGRA rows bottom up, then the AND mask.
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    data = bytearray()
    for y in range(size - 1, -1, -1):
        for x in range(size):
            r, g, b, a = pixel(x / size, y / size)
            data += bytes((b, g, r, a))
    mask_row = ((size + 31) // 32) * 4
    mask = bytearray()
    for y in range(size - 1, -1, -1):
        line = bytearray(mask_row)
        for x in range(size):
            if pixel(x / size, y / size)[3] == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    return header + bytes(data) + bytes(mask)

def ico(path, sizes, pixel):
    images = [image(s, pixel) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, img in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    with open(os.path.join(HERE, path), "wb") as f:
        f.write(out + b"".join(images))

CLEAR = (0, 0, 0, 0)

def program(u, v):
    # A blue disc with a white arrow pointing down onto a bar.
    du, dv = u - 0.5 + 1 / 64, v - 0.5 + 1 / 64
    if du * du + dv * dv > 0.235:
        return CLEAR
    if 0.40 <= u < 0.60 and 0.18 <= v < 0.52:
        return (255, 255, 255, 255)
    if 0.52 <= v < 0.72 and abs(u - 0.5) < (0.72 - v) * 1.1:
        return (255, 255, 255, 255)
    if 0.76 <= v < 0.84 and 0.26 <= u < 0.74:
        return (255, 255, 255, 255)
    return (30, 100, 200, 255)

def tray(u, v):
    # A dark bar at the bottom: the window goes down to the tray.
    if v >= 0.62 and 0.12 <= u < 0.88:
        return (20, 20, 20, 255)
    return CLEAR

def classic(u, v):
    # The arrow alone on a square, flat, as the older tray icons were.
    if not (0.08 <= u < 0.92 and 0.08 <= v < 0.92):
        return CLEAR
    if 0.42 <= u < 0.58 and 0.18 <= v < 0.50:
        return (0, 0, 0, 255)
    if 0.50 <= v < 0.70 and abs(u - 0.5) < (0.70 - v) * 1.1:
        return (0, 0, 0, 255)
    if 0.76 <= v < 0.84 and 0.24 <= u < 0.76:
        return (0, 0, 0, 255)
    return (200, 200, 200, 255)

def windows(u, v):
    # Two small windows, one behind the other: downloads kept in the tray.
    for left, top in ((0.08, 0.10), (0.36, 0.40)):
        if left <= u < left + 0.56 and top <= v < top + 0.50:
            if v < top + 0.12:
                return (30, 100, 200, 255)
            if u < left + 0.06 or u >= left + 0.50 or v >= top + 0.44:
                return (30, 100, 200, 255)
            return (255, 255, 255, 255)
    return CLEAR

ico("orvex.ico", [16, 32, 48], program)
ico("totray.ico", [8, 16], tray)
ico("classic.ico", [16, 32], classic)
ico("traywindows.ico", [16, 32], windows)

def complete(u, v):
    # A green disc with a white tick: the download is complete.
    du, dv = u - 0.5 + 1 / 64, v - 0.5 + 1 / 64
    if du * du + dv * dv > 0.235:
        return CLEAR
    if abs(v - (u * 0.9 + 0.18)) < 0.09 and 0.22 <= u < 0.44:
        return (255, 255, 255, 255)
    if abs(v - (0.86 - u * 0.62)) < 0.09 and 0.40 <= u < 0.80:
        return (255, 255, 255, 255)
    return (40, 150, 60, 255)

ico("complete.ico", [16, 32], complete)

def notice(u, v):
    # A yellow shield with a dark exclamation mark: the update request may be blocked.
    if not (0.14 <= u < 0.86 and 0.06 <= v < 0.94):
        return CLEAR
    if v > 0.55 and abs(u - 0.5) > (0.94 - v) * 0.95:
        return CLEAR
    if 0.44 <= u < 0.56 and (0.20 <= v < 0.56 or 0.64 <= v < 0.74):
        return (40, 40, 40, 255)
    return (240, 190, 30, 255)

ico("notice.ico", [16, 32], notice)
