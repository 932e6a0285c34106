"""The words of a terminal screen written as SCREEN (ANSI colours), with
their boxes from the terminal's cell grid, as the corpus's JSON."""
import json
import re
import sys

screen, program, theme, width, height, columns, rows, border = sys.argv[1:]
width, height, columns, rows, border = map(int, (width, height, columns, rows, border))
cell_w = (width - 2 * border) / columns
cell_h = (height - 2 * border) / rows
escape = re.compile(r"\x1b\[[0-9;]*[A-Za-z]")
with open(screen, encoding="utf-8") as f:
    lines = [escape.sub("", line.rstrip("\n")) for line in f]
# Long lines wrap onto the next rows, as the terminal shows them.
shown = [line[i:i + columns] for line in lines for i in range(0, max(len(line), 1), columns)]
# Past the last row the screen scrolls; the cursor keeps the last row.
shown = shown[max(0, len(shown) - (rows - 1)):]
words = []
for row, line in enumerate(shown):
    for m in re.finditer(r"\S+", line):
        words.append({
            "text": m.group(), "kind": "terminal", "partial": False, "exact": True,
            "box": [round(border + m.start() * cell_w), round(border + row * cell_h),
                    round(len(m.group()) * cell_w), round(cell_h)],
        })
json.dump({"program": program, "theme": theme, "source": "terminal",
           "width": width, "height": height, "words": words}, sys.stdout)
