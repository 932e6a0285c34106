"""Word recall and precision of tovek-text-recognition and of the tesseract
command-line tool on the recognition corpus (make_corpus.sh), side by side,
per kind of element, for the tuning and the held-out half; then time per
picture size and peak memory.

    python3 score.py CORPUS_DIR --program PATH [--formats png,jpg] [--halves tuning,held-out]
                     [--only NAME_PART] [--misses N] [--misses-formats png,jpg]

A word read counts when its text is exactly a word shown and its box meets
that word's box; words cut by the window's edge count neither way. A word
read where no word is shown counts against precision overall only.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import time
from collections import defaultdict
from pathlib import Path

# Words that no dictionary has: paths, file names, identifiers, shortcuts,
# versions, URLs, numbers.
EDGE_PUNCTUATION = ".,;:!?\"'‘’“”()[]{}"
DICTIONARY_LIKE = re.compile(r"[A-Za-z]+(?:['’-][A-Za-z]+)?")


def non_dictionary(word):
    core = word.strip(EDGE_PUNCTUATION)
    if not core:
        return False
    if not DICTIONARY_LIKE.fullmatch(core):
        return True
    # CamelCase and mixed case are identifiers.
    return not (core.islower() or core.isupper() or core[0].isupper() and core[1:].islower())


def run(args, stdin_path=None):
    """Wall seconds, peak memory in MB and standard output of one run."""
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    start = time.monotonic()
    child = subprocess.Popen(args, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = child.stdout.read()
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = status
    seconds = time.monotonic() - start
    if stdin_path:
        stdin.close()
    return seconds, usage.ru_maxrss / 1024, out.decode("utf-8", "replace"), status


def ours(program, picture):
    seconds, peak, out, status = run([program, "--stdin"], picture)
    words = []
    if status == 0:
        for w in json.loads(out)["words"]:
            r = w["rect"]
            words.append((w["text"], (r["x"], r["y"], r["w"], r["h"])))
    else:
        print(f"{picture}: tovek-text-recognition failed ({status})", file=sys.stderr)
    return seconds, peak, words


def tool(picture):
    seconds, peak, out, _ = run(["tesseract", str(picture), "stdout", "tsv"])
    words = []
    for line in out.splitlines()[1:]:
        f = line.split("\t")
        if len(f) == 12 and f[0] == "5" and f[11].strip():
            words.append((f[11].strip(), tuple(int(v) for v in f[6:10])))
    return seconds, peak, words


def overlap(a, b):
    w = min(a[0] + a[2], b[0] + b[2]) - max(a[0], b[0])
    h = min(a[1] + a[3], b[1] + b[3]) - max(a[1], b[1])
    return max(w, 0) * max(h, 0)


class Cell:
    def __init__(self):
        self.truth = self.matched = self.found = self.right = 0

    def recall(self):
        return 100.0 * self.matched / self.truth if self.truth else float("nan")

    def precision(self):
        return 100.0 * self.right / self.found if self.found else float("nan")


def score(truth, read, cells, groups):
    """Adds one picture's words to the cells of each of `groups` and kind."""
    shown = [w for w in truth if not w["partial"]]
    cut = [w for w in truth if w["partial"]]
    taken = [False] * len(shown)
    for text, box in read:
        if any(overlap(box, w["box"]) > 0.5 * box[2] * box[3] for w in cut):
            continue
        best, kind = None, None
        for i, w in enumerate(shown):
            area = overlap(box, w["box"])
            if area <= 0:
                continue
            if w["text"] == text and not taken[i]:
                best = i
                break
            if kind is None or area > kind[1]:
                kind = (w, area)
        if best is not None:
            taken[best] = True
            kinds = truth_kinds(shown[best])
        else:
            kinds = truth_kinds(kind[0]) if kind else []
        for g in groups:
            cells[(g, "all")].found += 1
            cells[(g, "all")].right += best is not None
            for k in kinds:
                cells[(g, k)].found += 1
                cells[(g, k)].right += best is not None
    for i, w in enumerate(shown):
        for g in groups:
            for k in ["all"] + truth_kinds(w):
                cells[(g, k)].truth += 1
                cells[(g, k)].matched += taken[i]


def truth_kinds(word):
    kinds = [word["kind"]]
    if non_dictionary(word["text"]):
        kinds.append("non-dictionary")
    return kinds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("corpus", type=Path)
    parser.add_argument("--program", required=True)
    parser.add_argument("--formats", default="png,jpg")
    parser.add_argument("--halves", default="tuning,held-out")
    parser.add_argument("--only", default="")
    parser.add_argument("--no-tool", action="store_true",
                        help="leave the tesseract tool out (its columns stay empty)")
    parser.add_argument("--misses", type=int, default=0,
                        help="print up to N words of ours that were not shown, and N missed")
    parser.add_argument("--misses-formats", default="png",
                        help="the formats whose words --misses lists, as --formats")
    args = parser.parse_args()
    halves = json.loads((args.corpus / "halves.json").read_text())
    wanted_halves = args.halves.split(",")
    cells = {name: defaultdict(Cell) for name in ("ours", "tool")}
    times = {name: defaultdict(list) for name in ("ours", "tool")}
    peaks = {"ours": 0.0, "tool": 0.0}
    misses, extras = [], []
    miss_formats = args.misses_formats.split(",")
    for truth_path in sorted(args.corpus.glob("*.json")):
        if truth_path.name == "halves.json" or args.only not in truth_path.name:
            continue
        truth = json.loads(truth_path.read_text())
        half = halves[f"{truth['program']}/{truth['theme']}"]
        if half not in wanted_halves:
            continue
        for fmt in args.formats.split(","):
            picture = truth_path.with_suffix("." + fmt)
            groups = [(half, "jpeg" if fmt == "jpg" else "png")]
            if truth["program"].endswith("-doc"):
                groups.append((half, "docs " + fmt))
            if truth["source"] == "gtk":
                groups.append((half, "gtk " + fmt))
            size = f"{truth['width']}x{truth['height']}"
            readers = [("ours", lambda p: ours(args.program, p))]
            if not args.no_tool:
                readers.append(("tool", tool))
            for name, reader in readers:
                seconds, peak, read = reader(picture)
                times[name][size].append(seconds)
                peaks[name] = max(peaks[name], peak)
                score(truth["words"], read, cells[name], groups)
                if name == "ours" and args.misses and fmt in miss_formats:
                    shown = {w["text"] for w in truth["words"]}
                    got = {t for t, _ in read}
                    extras += [(truth_path.stem, fmt, t) for t, _ in read if t not in shown]
                    misses += [(truth_path.stem, fmt, w["text"], w["kind"]) for w in truth["words"]
                               if not w["partial"] and w["text"] not in got]
    report(cells, times, peaks, wanted_halves)
    if args.misses:
        print("\nmissed (picture, format, word, kind):")
        for m in misses[: args.misses]:
            print("  ", *m)
        print("\nread but not shown (picture, format, word):")
        for e in extras[: args.misses]:
            print("  ", *e)


def report(cells, times, peaks, wanted_halves):
    groups = sorted({key[0] for key in cells["ours"]}, key=lambda g: (g[1], g[0]))
    for group in groups:
        kinds = sorted({key[1] for key in cells["ours"] if key[0] == group}, key=lambda k: (k != "all", k))
        print(f"\n{group[0]} half, {group[1]}:")
        print(f"  {'kind':<16} {'words':>6} | {'recall':>7} {'precision':>9} | {'recall':>7} {'precision':>9}")
        print(f"  {'':<16} {'':>6} | {'tovek-text-recognition':<17} | {'tesseract tool':<17}")
        for kind in kinds:
            o, t = cells["ours"][(group, kind)], cells["tool"][(group, kind)]
            print(f"  {kind:<16} {o.truth:>6} | {o.recall():6.1f}% {o.precision():8.1f}% |"
                  f" {t.recall():6.1f}% {t.precision():8.1f}%")
    print("\nwall time per picture (mean, max) and peak memory:")
    for size in sorted(times["ours"]):
        row = []
        for name in ("ours", "tool"):
            t = times[name][size]
            if t:
                row.append(f"{name} {sum(t) / len(t):5.2f} s, max {max(t):5.2f} s")
        print(f"  {size:>10} ({len(times['ours'][size]):3d} pictures): " + " | ".join(row))
    print(f"  peak memory: ours {peaks['ours']:.0f} MB, tool {peaks['tool']:.0f} MB")


if __name__ == "__main__":
    main()
