#!/usr/bin/python3
"""Runs a command in an 80x25 tmux pane, captures the pane with its colours
and draws it as a PNG picture.

    scripts/screenshot.py OUT.png [--wait TEXT] [--cwd DIR] -- COMMAND...

Needs tmux, python3-pil and fonts-dejavu-core (Debian packages).
"""
import argparse
import os
import re
import subprocess
import sys
import time

from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
CELL_W, CELL_H = 10, 20

# xterm's 16 colours, then the 6x6x6 cube and the grey ramp of 256 colours.
BASE = [(0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0), (0, 0, 238), (205, 0, 205), (0, 205, 205),
        (229, 229, 229), (127, 127, 127), (255, 0, 0), (0, 255, 0), (255, 255, 0), (92, 92, 255),
        (255, 0, 255), (0, 255, 255), (255, 255, 255)]


# Box-drawing characters drawn as lines, so frames join across cells:
# (up, down, left, right), 1 single and 2 double.
BOX = {
    "─": (0, 0, 1, 1), "│": (1, 1, 0, 0), "┌": (0, 1, 0, 1), "┐": (0, 1, 1, 0), "└": (1, 0, 0, 1),
    "┘": (1, 0, 1, 0), "├": (1, 1, 0, 1), "┤": (1, 1, 1, 0), "┬": (0, 1, 1, 1), "┴": (1, 0, 1, 1),
    "┼": (1, 1, 1, 1), "═": (0, 0, 2, 2), "║": (2, 2, 0, 0), "╔": (0, 2, 0, 2), "╗": (0, 2, 2, 0),
    "╚": (2, 0, 0, 2), "╝": (2, 0, 2, 0), "╞": (1, 1, 0, 2), "╡": (1, 1, 2, 0), "╒": (0, 1, 0, 2),
    "╕": (0, 1, 2, 0), "╘": (1, 0, 0, 2), "╛": (1, 0, 2, 0), "╓": (0, 2, 0, 1), "╖": (0, 2, 1, 0),
    "╙": (2, 0, 0, 1), "╜": (2, 0, 1, 0), "╟": (2, 2, 0, 1), "╢": (2, 2, 1, 0),
}


def draw_box(draw, x, y, parts, colour):
    cx, cy = x + CELL_W // 2, y + CELL_H // 2
    up, down, left, right = parts
    for weight, (x0, y0, x1, y1), vertical in (
            (up, (cx, y, cx, cy), True), (down, (cx, cy, cx, y + CELL_H), True),
            (left, (x, cy, cx, cy), False), (right, (cx, cy, x + CELL_W, cy), False)):
        if weight == 1:
            draw.line((x0, y0, x1, y1), fill=colour)
        elif weight == 2:
            dx, dy = (2, 0) if vertical else (0, 2)
            draw.line((x0 - dx, y0 - dy, x1 - dx, y1 - dy), fill=colour)
            draw.line((x0 + dx, y0 + dy, x1 + dx, y1 + dy), fill=colour)


def palette(index):
    if index < 16:
        return BASE[index]
    if index < 232:
        index -= 16
        steps = [0, 95, 135, 175, 215, 255]
        return (steps[index // 36], steps[index // 6 % 6], steps[index % 6])
    grey = 8 + 10 * (index - 232)
    return (grey, grey, grey)


def parse(lines):
    """Yields rows of (character, foreground, background) from SGR-coloured text."""
    sgr = re.compile(r"\x1b\[([0-9;]*)m")
    rows = []
    fg, bg, bold, reverse = BASE[7], BASE[0], False, False
    for line in lines:
        row = []
        pos = 0
        for match in sgr.finditer(line):
            for ch in line[pos:match.start()]:
                f, b = (bg, fg) if reverse else (fg, bg)
                row.append((ch, f, b, bold))
            pos = match.end()
            codes = [int(c) if c else 0 for c in match.group(1).split(";")]
            i = 0
            while i < len(codes):
                c = codes[i]
                if c == 0:
                    fg, bg, bold, reverse = BASE[7], BASE[0], False, False
                elif c == 1:
                    bold = True
                elif c == 7:
                    reverse = True
                elif c == 22:
                    bold = False
                elif c == 27:
                    reverse = False
                elif 30 <= c <= 37:
                    fg = BASE[c - 30]
                elif 40 <= c <= 47:
                    bg = BASE[c - 40]
                elif 90 <= c <= 97:
                    fg = BASE[c - 90 + 8]
                elif 100 <= c <= 107:
                    bg = BASE[c - 100 + 8]
                elif c == 39:
                    fg = BASE[7]
                elif c == 49:
                    bg = BASE[0]
                elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
                    if c == 38:
                        fg = palette(codes[i + 2])
                    else:
                        bg = palette(codes[i + 2])
                    i += 2
                elif c in (38, 48) and i + 4 < len(codes) and codes[i + 1] == 2:
                    colour = tuple(codes[i + 2:i + 5])
                    if c == 38:
                        fg = colour
                    else:
                        bg = colour
                    i += 4
                i += 1
        for ch in line[pos:]:
            f, b = (bg, fg) if reverse else (fg, bg)
            row.append((ch, f, b, bold))
        rows.append(row)
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("--wait", default="", help="text to wait for in the pane")
    parser.add_argument("--cwd", default=os.getcwd())
    argv = sys.argv[1:]
    split = argv.index("--") if "--" in argv else len(argv)
    args = parser.parse_args(argv[:split])
    command = argv[split + 1:]
    socket = f"vantrel-shot-{os.getpid()}"
    tmux = ["tmux", "-L", socket, "-f", "/dev/null"]
    env_command = "env -i TERM=xterm-256color LANG=C.UTF-8 PATH=/usr/bin:/bin " + " ".join(
        "'" + c.replace("'", "'\\''") + "'" for c in command) + "; sleep 30"
    subprocess.run(tmux + ["new-session", "-d", "-x", "80", "-y", "25", "-c", args.cwd, env_command],
                   check=True)
    try:
        deadline = time.time() + 10
        text = ""
        while time.time() < deadline:
            text = subprocess.run(tmux + ["capture-pane", "-p", "-e", "-N"], capture_output=True,
                                  text=True).stdout
            plain = re.sub(r"\x1b\[[0-9;]*m", "", text)
            if plain.strip() and (not args.wait or args.wait in plain):
                time.sleep(0.3)
                text = subprocess.run(tmux + ["capture-pane", "-p", "-e", "-N"], capture_output=True,
                                      text=True).stdout
                break
            time.sleep(0.1)
    finally:
        subprocess.run(tmux + ["kill-server"], capture_output=True)

    rows = parse(text.split("\n")[:25])
    font = ImageFont.truetype(FONT, 16)
    image = Image.new("RGB", (80 * CELL_W, 25 * CELL_H), BASE[0])
    draw = ImageDraw.Draw(image)
    for y, row in enumerate(rows):
        for x, (ch, fg, bg, bold) in enumerate(row[:80]):
            box = (x * CELL_W, y * CELL_H, (x + 1) * CELL_W, (y + 1) * CELL_H)
            draw.rectangle(box, fill=bg)
            if ch in BOX:
                draw_box(draw, x * CELL_W, y * CELL_H, BOX[ch], fg)
            elif ch.strip():
                colour = tuple(min(255, c + 40) for c in fg) if bold else fg
                draw.text((x * CELL_W, y * CELL_H + 1), ch, font=font, fill=colour)
    image.save(args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
