#!/usr/bin/env python3
# Writes the images of the scheduler's windows as 24-bit BMP files: the "Download limits" item of
# the Scheduler dialog's tree, the queue page's three buttons and the picture of the queues notice.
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

# "Download limits" (16 x 13 on white, the mask colour): a gauge, the selected image framed.
def limits(name, selected):
    def px(x, y):
        if selected and 1 <= x <= 14 and y in (1, 11) or selected and x in (1, 14) and 1 <= y <= 11:
            return (0, 0, 0)
        if 3 <= x <= 12 and 8 <= y <= 9:
            return (60, 60, 60)
        if 3 <= x <= 12 and 3 <= y <= 7 and x - 3 <= 2 * (7 - y) + 2:
            return (200, 60, 40) if x > 8 else (60, 160, 60)
        return (255, 255, 255)
    bmp(name, 16, 13, px)

limits("tree329.bmp", False)
limits("tree330.bmp", True)

# Queue page buttons (16 x 14 on the button grey): down, up, delete.
GREY = (192, 192, 192)

def arrow(name, up):
    def px(x, y):
        yy = y if up else 13 - y
        if 2 <= yy <= 7 and abs(x - 7.5) <= yy - 1.5:
            return (30, 90, 170)
        if 8 <= yy <= 11 and 6 <= x <= 9:
            return (30, 90, 170)
        return GREY
    bmp(name, 16, 14, px)

def cross(name):
    def px(x, y):
        if 2 <= x <= 13 and 1 <= y <= 12 and (abs(x - y - 0.5) <= 1.0 or abs(x + y - 13.5) <= 1.0):
            return (190, 30, 30)
        return GREY
    bmp(name, 16, 14, px)

arrow("button178.bmp", False)
arrow("button179.bmp", True)
cross("button180.bmp")

# The queues notice: the taskbar's notification area with the program's icon.
def tray(name):
    def px(x, y):
        if 30 <= y <= 49:
            if 150 <= x <= 230 and 33 <= y <= 46:
                if 160 <= x <= 172 and 35 <= y <= 44:
                    return (30, 120, 200)
                return (230, 230, 230)
            return (200, 200, 200)
        return (255, 255, 255)
    bmp(name, 240, 60, px)

tray("notice333.bmp")
