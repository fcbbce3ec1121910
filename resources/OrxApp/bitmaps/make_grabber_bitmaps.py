#!/usr/bin/env python3
# Writes the site grabber window's images as 24-bit BMP files: its toolbar strips (ten 24 x 24
# images on the mask grey, normal and hot) and the tree images it adds to the main window's (a page
# and Thumbnails View, each normal and selected; 16 x 13 on white, the mask colour).
import os, struct

HERE = os.path.dirname(os.path.abspath(__file__))
MASK = (192, 192, 192)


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


# One mark per button, in the toolbar's order: start and stop exploring, check and uncheck all,
# start and stop downloading, add to the main list, update, schedule, statistics.
GREEN, RED, BLUE, GREY, YELLOW = (40, 160, 60), (210, 45, 40), (40, 100, 200), (110, 110, 110), (230, 190, 40)


def mark(i, x, y):
    cx, cy = x - 12, y - 12
    if i == 0:
        return GREEN if 6 <= x <= 18 and abs(cy) <= (x - 6) // 2 + 1 else None
    if i == 1:
        return RED if 6 <= x <= 17 and 6 <= y <= 17 else None
    if i in (2, 3):
        box = 5 <= x <= 18 and 5 <= y <= 18 and (x in (5, 18) or y in (5, 18))
        tick = i == 2 and ((8 <= x <= 11 and y == x + 3) or (11 <= x <= 16 and y == 25 - x))
        return GREY if box else (GREEN if tick else None)
    if i == 4:
        return BLUE if (10 <= x <= 14 and 4 <= y <= 12) or (12 <= y <= 19 and abs(cx) <= 19 - y) else None
    if i == 5:
        return RED if (6 <= x <= 10 or 14 <= x <= 18) and 6 <= y <= 18 else None
    if i == 6:
        return GREEN if (10 <= x <= 14 and 5 <= y <= 19) or (5 <= x <= 19 and 10 <= y <= 14) else None
    if i == 7:
        return BLUE if 36 <= cx * cx + cy * cy <= 64 else None
    if i == 8:
        return YELLOW if 5 <= x <= 19 and 6 <= y <= 18 and (y in (6, 18) or x in (5, 19) or y == 10) else None
    if i == 9:
        return BLUE if 5 <= x <= 19 and y >= 19 - [3, 8, 12][min(2, (x - 5) // 5)] and y <= 19 else None
    return None


def strip(name, hot):
    def px(x, y):
        i, lx = divmod(x, 24)
        c = mark(i, lx, y)
        if c is None:
            return MASK
        return tuple(min(255, k + 45) for k in c) if hot else c
    bmp(name, 240, 24, px)


strip("toolbar265.bmp", False)
strip("toolbar266.bmp", True)


def tree_image(name, colour, selected, open_=False):
    r, g, b = colour
    if selected:
        r, g, b = min(255, r + 50), min(255, g + 50), min(255, b + 50)
    def px(x, y):
        if 2 <= x <= 13 and 2 <= y <= 11:
            if x in (2, 13) or y in (2, 11):
                return (0, 0, 0) if selected else (r // 2, g // 2, b // 2)
            if open_ and y == 6:
                return (255, 255, 255)
            return (r, g, b)
        return (255, 255, 255)
    bmp(name, 16, 13, px)


tree_image("tree247.bmp", (60, 130, 200), False)
tree_image("tree248.bmp", (60, 130, 200), True)
tree_image("tree282.bmp", (200, 120, 40), False, True)
tree_image("tree283.bmp", (200, 120, 40), True, True)
