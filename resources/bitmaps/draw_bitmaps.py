#!/usr/bin/env python3
"""Draws the driver's pictures as XPM text: the LED column of the progress display, dark
(1414) and lit (PCNTONLED), and the wait cursor TIMECURS (a wristwatch).

Run from this folder; it rewrites led_dark.xpm, led_lit.xpm and timecurs.xpm.

LED column geometry (pixels, origin top left, 80 x 140):
  segment k = 0 (bottom, "0") .. 10 (top, "100"): columns 46..65, rows 111-8k .. 118-8k,
      2 rows light edge, 4 rows colour, 2 rows shadow; green, the top one red
  indicator LED: columns 51..61, rows 9..19, red, at the end of a horizontal line
"""

WIDTH, HEIGHT = 80, 140

PALETTE = [  # 16 colours shared by both pictures
    (" ", "#C0C0C0"),  # face
    (".", "#000000"),
    ("-", "#808080"),
    ("w", "#FFFFFF"),
    ("g", "#103810"), ("h", "#2A5A2A"), ("i", "#061806"),  # dark green: colour, edge, shadow
    ("G", "#20E020"), ("H", "#A0FFA0"), ("I", "#108010"),  # lit green
    ("r", "#401010"), ("s", "#6A3030"), ("t", "#200808"),  # dark red
    ("R", "#FF2020"), ("S", "#FFA0A0"), ("T", "#A01010"),  # lit red
]

DIGITS = {  # 3 x 5
    "0": ["###", "#.#", "#.#", "#.#", "###"],
    "1": [".#.", "##.", ".#.", ".#.", "###"],
    "2": ["###", "..#", "###", "#..", "###"],
    "4": ["#.#", "#.#", "###", "..#", "..#"],
    "6": ["###", "#..", "###", "#.#", "###"],
    "8": ["###", "#.#", "###", "#.#", "###"],
}


def segment_colours(k, lit):
    red = k == 10
    if red:
        return ("SRT" if lit else "srt")
    return ("HGI" if lit else "hgi")


def draw_led_column(lit):
    px = [[" "] * WIDTH for _ in range(HEIGHT)]

    def put(x, y, c):
        if 0 <= x < WIDTH and 0 <= y < HEIGHT:
            px[y][x] = c

    # The recessed black panel behind the segments.
    top, bottom, left, right = 28, 121, 43, 68
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            put(x, y, ".")
    for x in range(left, right + 1):
        put(x, top, "-")
        put(x, bottom, "w")
    for y in range(top, bottom + 1):
        put(left, y, "-")
        put(right, y, "w")

    # Segments.
    for k in range(11):
        edge, colour, shadow = segment_colours(k, lit)
        y0 = 111 - 8 * k
        for dy in range(8):
            c = edge if dy < 2 else (colour if dy < 6 else shadow)
            for x in range(46, 66):
                put(x, y0 + dy, c)
        # a one-pixel gap between segments keeps them apart
        for x in range(46, 66):
            put(x, y0 + 7, shadow)

    # The scale: a tick and a label at every second segment.
    for k in range(0, 11, 2):
        mid = 114 - 8 * k
        for x in range(38, 43):
            put(x, mid, ".")
        label = str(10 * k)
        x = 36 - 4 * len(label) + 1
        for ch in label:
            for dy, row in enumerate(DIGITS[ch]):
                for dx, bit in enumerate(row):
                    if bit == "#":
                        put(x + dx, mid - 2 + dy, ".")
            x += 4

    # The indicator LED and its line.
    for x in range(14, 51):
        put(x, 14, ".")
    for x in range(14, 51):
        put(x, 15, "w")
    edge, colour, shadow = ("SRT" if lit else "srt")
    cx, cy, radius = 56, 14, 5.5
    for y in range(9, 20):
        for x in range(51, 62):
            d2 = (x - cx) ** 2 + (y - cy) ** 2
            if d2 <= radius ** 2:
                if d2 >= (radius - 1.2) ** 2:
                    c = "." if (x - cx) + (y - cy) > 0 else "-"
                elif (x - cx) + (y - cy) <= -4:
                    c = edge
                elif (x - cx) + (y - cy) >= 4:
                    c = shadow
                else:
                    c = colour
                put(x, y, c)
    return ["".join(row) for row in px]


def watch_rows():
    """A wristwatch, 32 x 32: strap above and below, a round case with a white face, two
    hands at ten past twelve, the hour marks, a crown at three o'clock; transparent around."""
    size = 32
    px = [[" "] * size for _ in range(size)]
    cx, cy = 15.5, 15.5
    # The strap, with its holes.
    for y in list(range(0, 7)) + list(range(25, 32)):
        for x in range(10, 22):
            edge = x in (10, 21) or y in (0, 31)
            px[y][x] = "." if edge else "w"
    for y in (2, 4, 27, 29):
        for x in (13, 15, 16, 18):
            px[y][x] = "."
    # The case and the face.
    for y in range(size):
        for x in range(size):
            d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
            if d <= 10.5:
                px[y][x] = "." if d > 8.6 else "w"
    # The crown.
    for y in (14, 15, 16, 17):
        for x in (26, 27, 28):
            px[y][x] = "."
    # Hour marks at twelve, three, six and nine.
    for x, y in ((15, 8), (16, 8), (23, 15), (23, 16), (15, 23), (16, 23), (8, 15), (8, 16)):
        px[y][x] = "."
    # The hands: the minute hand up to twelve, the hour hand towards three.
    for y in range(10, 17):
        px[y][15] = "."
        px[y][16] = "."
    for x in range(15, 21):
        px[15][x] = "."
        px[16][x] = "."
    return ["".join(row) for row in px]


def write_xpm(path, name, rows, palette):
    used = {c for row in rows for c in row}
    palette = [(c, v) for c, v in palette if c in used or len(palette) == 16]
    lines = [f"{len(rows[0])} {len(rows)} {len(palette)} 1"]
    lines += [f"{c} c {v}" for c, v in palette]
    lines += rows
    with open(path, "w") as f:
        f.write("/* XPM */\n")
        f.write(f"static const char* const {name}[] = {{\n")
        f.write(",\n".join(f'    "{line}"' for line in lines))
        f.write("\n};\n")


if __name__ == "__main__":
    write_xpm("led_dark.xpm", "led_dark_xpm", draw_led_column(False), PALETTE)
    write_xpm("led_lit.xpm", "led_lit_xpm", draw_led_column(True), PALETTE)
    write_xpm("timecurs.xpm", "timecurs_xpm", watch_rows(),
              [(" ", "None"), (".", "#000000"), ("w", "#FFFFFF")])
