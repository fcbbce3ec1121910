#!/usr/bin/env python3
# Writes the tree's node images and the built-in toolbar strips as 24-bit BMP files.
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

# Tree: folder-like marks on white (the mask colour), selected images brighter and framed.
TREE_COLOURS = {
    "all": (70, 110, 200), "unfinished": (220, 140, 30), "finished": (40, 150, 60),
    "documents": (90, 90, 200), "music": (180, 60, 160), "video": (200, 50, 50),
    "programs": (60, 140, 170), "compressed": (150, 110, 60), "projects": (120, 120, 40),
    "queue_main": (30, 120, 200), "queue_sync": (30, 160, 160), "queue_once": (200, 120, 120),
    "queue_user": (120, 80, 200),
}

def tree_image(name, colour, selected, scheduled=False):
    r, g, b = colour
    if selected:
        r, g, b = min(255, r + 50), min(255, g + 50), min(255, b + 50)
    def px(x, y):
        if 2 <= x <= 13 and 3 <= y <= 11:
            if selected and (x in (2, 13) or y in (3, 11)):
                return (0, 0, 0)
            if scheduled and 9 <= x <= 12 and 4 <= y <= 7:
                return (255, 255, 0)
            return (r, g, b)
        if 2 <= x <= 7 and y == 2:
            return (r, g, b)
        return (255, 255, 255)
    bmp(name, 16, 13, px)

pairs = [(198, 215, "all"), (199, 214, "all"), (200, 218, "unfinished"), (201, 219, "unfinished"),
         (202, 216, "finished"), (203, 217, "finished"), (210, 223, "documents"), (211, 220, "music"),
         (212, 221, "video"), (213, 222, "programs"), (224, 225, "compressed"), (249, 250, "projects"),
         (251, 252, "queue_main")]
for normal, sel, kind in pairs:
    tree_image("tree%d.bmp" % normal, TREE_COLOURS[kind], False)
    tree_image("tree%d.bmp" % sel, TREE_COLOURS[kind], True)
for k, kind in enumerate(["queue_main", "queue_sync", "queue_once", "queue_user"]):
    tree_image("tree%d.bmp" % (311 + 4 * k), TREE_COLOURS[kind], False)
    tree_image("tree%d.bmp" % (313 + 4 * k), TREE_COLOURS[kind], True)
    tree_image("tree%d.bmp" % (312 + 4 * k), TREE_COLOURS[kind], False, True)
    tree_image("tree%d.bmp" % (314 + 4 * k), TREE_COLOURS[kind], True, True)

# Toolbar: twelve glyphs side by side on the mask colour (192, 192, 192).
GLYPHS = [(40, 150, 60), (30, 120, 200), (200, 50, 50), (150, 30, 30), (90, 90, 90), (120, 120, 40),
          (60, 140, 170), (180, 60, 160), (40, 170, 90), (200, 120, 40), (100, 60, 180), (220, 180, 30)]

def strip(name, size_w, size_h, hot):
    def px(x, y):
        i, lx = divmod(x, size_w)
        r, g, b = GLYPHS[i]
        if hot:
            r, g, b = min(255, r + 40), min(255, g + 40), min(255, b + 40)
        cx, cy = size_w / 2.0, size_h / 2.0
        rx, ry = size_w * 0.32, size_h * 0.32
        inside = ((lx + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2 <= 1.0
        if inside:
            return (r, g, b)
        return (192, 192, 192)
    bmp(name, size_w * 12, size_h, px)

strip("toolbar171.bmp", 56, 42, False)
strip("toolbar169.bmp", 56, 42, True)
strip("toolbar254.bmp", 32, 32, False)
strip("toolbar253.bmp", 32, 32, True)

# The list header's sort marks: image 0 points down (descending), image 1 up (ascending), on the
# mask grey.
def sort_arrows(name):
    def px(x, y):
        image, cx = divmod(x, 16)
        half = (y - 3) if image == 1 else (10 - y)
        if 3 <= y <= 10 and abs(cx - 7.5) <= half * 0.75 + 0.5:
            return (96, 96, 96)
        return (192, 192, 192)
    bmp(name, 32, 14, px)

sort_arrows("header206.bmp")

# The completion dialog's drag handle: a sheet with a folded corner and an arrow leaving it,
# 23 by 16 on white (the mask colour).
def drag_handle(name):
    def px(x, y):
        if 3 <= x <= 12 and 1 <= y <= 14:
            if x >= 10 and y <= 3 and x - 10 > y - 1:
                return (255, 255, 255)
            if x in (3, 12) or y in (1, 14) or (x >= 10 and y == 3):
                return (60, 60, 60)
            return (235, 235, 235)
        if 14 <= x <= 21 and 7 <= y <= 8:
            return (30, 100, 200)
        if 18 <= x <= 21 and abs(y - 7.5) <= 21.5 - x:
            return (30, 100, 200)
        return (255, 255, 255)
    bmp(name, 23, 16, px)

drag_handle("drag299.bmp")
