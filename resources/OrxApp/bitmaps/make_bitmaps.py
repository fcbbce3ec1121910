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

# Toolbar: twelve images side by side on the mask colour (192, 192, 192), one per command in the
# toolbar's order (resources/OrxApp/MainWindowImages.rc): add an address, resume, stop, stop all,
# delete, delete completed, options, scheduler, start queue, stop queue, grabber, tell a friend.
# Each image is a few shapes in a unit square (y grows downwards), drawn with a dark outline.
import math

MASK = (192, 192, 192)
OUTLINE = (40, 40, 40)
GREEN, RED, BLUE = (40, 160, 60), (210, 45, 40), (40, 100, 200)
WHITE, GREY, YELLOW = (250, 250, 250), (120, 130, 140), (240, 200, 40)


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = 0.0 if dx == dy == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def poly(points, colour):
    def inside(x, y):
        hit = False
        for i in range(len(points)):
            (ax, ay), (bx, by) = points[i], points[(i + 1) % len(points)]
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                hit = not hit
        return hit
    def edge(x, y):
        return min(seg_dist(x, y, *points[i], *points[(i + 1) % len(points)]) for i in range(len(points)))
    return ("area", inside, edge, colour)


def rect(x0, y0, x1, y1, colour):
    return poly([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], colour)


def disc(cx, cy, r, colour):
    return ("area", lambda x, y: math.hypot(x - cx, y - cy) <= r, lambda x, y: abs(math.hypot(x - cx, y - cy) - r),
            colour)


def stroke(points, width, colour):
    def near(x, y):
        return min(seg_dist(x, y, *points[i], *points[i + 1]) for i in range(len(points) - 1)) <= width / 2
    return ("line", near, None, colour)


def lines3(colour=GREY):
    return [stroke([(0.08, y), (0.50, y)], 0.09, colour) for y in (0.25, 0.45, 0.65)]


def gear():
    teeth = [rect(0.43, 0.06, 0.57, 0.94, GREY), rect(0.06, 0.43, 0.94, 0.57, GREY),
             poly([(0.18, 0.28), (0.28, 0.18), (0.82, 0.72), (0.72, 0.82)], GREY),
             poly([(0.72, 0.18), (0.82, 0.28), (0.28, 0.82), (0.18, 0.72)], GREY)]
    return teeth + [disc(0.5, 0.5, 0.30, GREY), disc(0.5, 0.5, 0.12, MASK)]


GLYPHS = [
    # add an address: an arrow down onto a tray
    [rect(0.40, 0.06, 0.60, 0.50, GREEN), poly([(0.14, 0.46), (0.86, 0.46), (0.50, 0.84)], GREEN),
     rect(0.10, 0.86, 0.90, 0.96, BLUE)],
    # resume: play
    [poly([(0.24, 0.12), (0.24, 0.88), (0.86, 0.50)], GREEN)],
    # stop: a square
    [rect(0.20, 0.20, 0.80, 0.80, RED)],
    # stop all: two squares
    [rect(0.08, 0.08, 0.58, 0.58, RED), rect(0.42, 0.42, 0.92, 0.92, RED)],
    # delete: a cross
    [stroke([(0.18, 0.18), (0.82, 0.82)], 0.20, RED), stroke([(0.82, 0.18), (0.18, 0.82)], 0.20, RED)],
    # delete completed: a check mark crossed out
    [stroke([(0.10, 0.50), (0.36, 0.76), (0.90, 0.18)], 0.16, GREEN),
     stroke([(0.52, 0.52), (0.92, 0.92)], 0.12, RED), stroke([(0.92, 0.52), (0.52, 0.92)], 0.12, RED)],
    # options: a gear wheel
    gear(),
    # scheduler: a clock
    [disc(0.5, 0.5, 0.42, WHITE), stroke([(0.5, 0.5), (0.5, 0.20)], 0.08, OUTLINE),
     stroke([(0.5, 0.5), (0.74, 0.5)], 0.08, OUTLINE)],
    # start queue: a list and play
    lines3() + [poly([(0.52, 0.30), (0.52, 0.92), (0.96, 0.61)], GREEN)],
    # stop queue: a list and a square
    lines3() + [rect(0.54, 0.40, 0.94, 0.80, RED)],
    # grabber: a globe
    [disc(0.5, 0.5, 0.42, BLUE), stroke([(0.10, 0.5), (0.90, 0.5)], 0.06, WHITE),
     stroke([(0.5, 0.09), (0.5, 0.91)], 0.06, WHITE), stroke([(0.18, 0.28), (0.82, 0.28)], 0.05, WHITE),
     stroke([(0.18, 0.72), (0.82, 0.72)], 0.05, WHITE)],
    # tell a friend: an envelope
    [rect(0.08, 0.22, 0.92, 0.78, YELLOW), stroke([(0.10, 0.24), (0.5, 0.55), (0.90, 0.24)], 0.07, OUTLINE)],
]


def glyph_pixel(shapes, u, v, t, hot):
    colour = MASK
    for kind, test, edge, c in shapes:
        if kind == "area" and test(u, v):
            colour = OUTLINE if edge(u, v) < t else c
        elif kind == "line" and test(u, v):
            colour = c
    if hot and colour not in (MASK, OUTLINE):
        colour = tuple(min(255, k + 45) for k in colour)
    return colour


def strip(name, size_w, size_h, hot):
    side = min(size_w, size_h) * 0.86
    ox, oy = (size_w - side) / 2.0, (size_h - side) / 2.0
    outline = 1.2 / side
    def px(x, y):
        i, lx = divmod(x, size_w)
        return glyph_pixel(GLYPHS[i], (lx + 0.5 - ox) / side, (y + 0.5 - oy) / side, outline, hot)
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


# The site grabber window's toolbar strips (ten 24 x 24 images on the mask grey, normal and hot) and
# the tree images it adds to the main window's (a page and Thumbnails View, each normal and selected;
# 16 x 13 on white, the mask colour).
# One mark per button, in the toolbar's order: start and stop exploring, check and uncheck all,
# start and stop downloading, add to the main list, update, schedule, statistics.
GR_GREEN, GR_RED, GR_BLUE, GR_GREY, GR_YELLOW = (40, 160, 60), (210, 45, 40), (40, 100, 200), (110, 110, 110), (230, 190, 40)


def mark(i, x, y):
    cx, cy = x - 12, y - 12
    if i == 0:
        return GR_GREEN if 6 <= x <= 18 and abs(cy) <= (x - 6) // 2 + 1 else None
    if i == 1:
        return GR_RED if 6 <= x <= 17 and 6 <= y <= 17 else None
    if i in (2, 3):
        box = 5 <= x <= 18 and 5 <= y <= 18 and (x in (5, 18) or y in (5, 18))
        tick = i == 2 and ((8 <= x <= 11 and y == x + 3) or (11 <= x <= 16 and y == 25 - x))
        return GR_GREY if box else (GR_GREEN if tick else None)
    if i == 4:
        return GR_BLUE if (10 <= x <= 14 and 4 <= y <= 12) or (12 <= y <= 19 and abs(cx) <= 19 - y) else None
    if i == 5:
        return GR_RED if (6 <= x <= 10 or 14 <= x <= 18) and 6 <= y <= 18 else None
    if i == 6:
        return GR_GREEN if (10 <= x <= 14 and 5 <= y <= 19) or (5 <= x <= 19 and 10 <= y <= 14) else None
    if i == 7:
        return GR_BLUE if 36 <= cx * cx + cy * cy <= 64 else None
    if i == 8:
        return GR_YELLOW if 5 <= x <= 19 and 6 <= y <= 18 and (y in (6, 18) or x in (5, 19) or y == 10) else None
    if i == 9:
        return GR_BLUE if 5 <= x <= 19 and y >= 19 - [3, 8, 12][min(2, (x - 5) // 5)] and y <= 19 else None
    return None


def grabber_strip(name, hot):
    def px(x, y):
        i, lx = divmod(x, 24)
        c = mark(i, lx, y)
        if c is None:
            return MASK
        return tuple(min(255, k + 45) for k in c) if hot else c
    bmp(name, 240, 24, px)


grabber_strip("toolbar265.bmp", False)
grabber_strip("toolbar266.bmp", True)


tree_image("tree247.bmp", (60, 130, 200), False)
tree_image("tree248.bmp", (60, 130, 200), True)
tree_image("tree282.bmp", (200, 120, 40), False)
tree_image("tree283.bmp", (200, 120, 40), True)
