#!/usr/bin/env python3
"""Draws the QR-code dialog's two close-button pictures as XPM files (C source the dialog module
includes): 36 x 36 pixels, a cross of two diagonal strokes on a square field. White is the
transparent colour: in the normal picture the white cross lets the button face show through.

  close_normal.xpm  white cross on a mid-grey field (RGB 140, 140, 140): the mouse is outside
  close_hover.xpm   mid-grey cross on a light-grey field (RGB 204, 204, 204): the mouse is over it

Run it from this folder to make the files again: python3 make_buttons.py
"""

SIZE = 36
MARGIN = 10      # the cross keeps this far from the edges
HALF_WIDTH = 1.6  # half the stroke width, in pixels


def on_cross(x, y):
    cx, cy = x + 0.5, y + 0.5
    if not (MARGIN <= cx <= SIZE - MARGIN and MARGIN <= cy <= SIZE - MARGIN):
        return False
    d1 = abs(cx - cy) / 2 ** 0.5
    d2 = abs(cx + cy - SIZE) / 2 ** 0.5
    return min(d1, d2) <= HALF_WIDTH


def write(name, field, cross):
    colours = {".": field, "x": cross}
    lines = [f"/* XPM */", f"static const char* {name}_xpm[] = {{", f'"{SIZE} {SIZE} 2 1",']
    for key, rgb in colours.items():
        colour = "None" if rgb == (255, 255, 255) else "#%02X%02X%02X" % rgb
        lines.append(f'"{key} c {colour}",')
    rows = []
    for y in range(SIZE):
        rows.append('"' + "".join("x" if on_cross(x, y) else "." for x in range(SIZE)) + '"')
    lines.append(",\n".join(rows))
    lines.append("};")
    with open(f"{name}.xpm", "w") as f:
        f.write("\n".join(lines) + "\n")


write("close_normal", (140, 140, 140), (255, 255, 255))
write("close_hover", (204, 204, 204), (140, 140, 140))
