"""Shows a GTK program on $DISPLAY in a theme and writes OUT.png, its window,
and OUT.json, the words its accessibility tree (AT-SPI, on the session bus of
$DBUS_SESSION_BUS_ADDRESS) says the window shows, with their boxes.

    gtk_shot.py OUT PROGRAM light|dark COMMAND...

GTK 3 gives every character's extents: each word gets its own box. GTK 4.8
gives only the extents of each widget: its words get the widget's box, and
are marked inexact. Elements that carry a name but no text (GTK 3's buttons,
check boxes, tabs) give their name's words with the element's box.
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

out, program, theme, *command = sys.argv[1:]

# Window controls and menu buttons show an icon and carry a name for it;
# names of GTK's own classes and of icons ("-symbolic") are not shown either.
ICON_NAMES = {"Minimize", "Maximize", "Restore", "Close", "Menu", "Main Menu", "Primary Menu"}
NAMED_ROLES = {"push button", "toggle button", "radio button", "check box", "page tab",
               "menu item", "check menu item", "radio menu item", "combo box", "link"}
# GTK marks extents it has none for with the smallest integer.
NOWHERE = -(2 ** 31)


def kind_of(accessible, role, ancestors):
    states = accessible.get_state_set()
    if states.contains(Atspi.StateType.SELECTED) and role in ("table cell", "list item"):
        return "selected"
    roles = [role] + ancestors
    for names, kind in ((("page tab",), "tab"),
                        (("menu item", "check menu item", "radio menu item", "menu", "menu bar"), "menu"),
                        (("push button", "toggle button", "radio button", "check box", "combo box"), "button"),
                        (("link",), "link"),
                        (("table cell", "list item", "tree item"), "table"),
                        (("tool bar", "status bar", "title bar", "header"), "bar")):
        if any(r in names for r in roles[:3]):
            return kind
    if role in ("text", "entry", "spin button") and not states.contains(Atspi.StateType.MULTI_LINE):
        return "form"
    if role == "text" and "mono" in family(accessible).lower():
        return f"code-{theme}"
    return "prose"


def family(accessible):
    """The font family of a text's first character, as far as the tree says."""
    try:
        attributes, _, _ = Atspi.Text.get_attribute_run(accessible, 0, True)
    except gi.repository.GLib.Error:
        return ""
    return (attributes or {}).get("family-name", "")


def box_of(extents):
    if extents is None or extents.x == NOWHERE or extents.width <= 0 or extents.height <= 0:
        return None
    return [extents.x, extents.y, extents.width, extents.height]


def intersection(box, clip):
    x0, y0 = max(box[0], clip[0]), max(box[1], clip[1])
    x1 = min(box[0] + box[2], clip[0] + clip[2])
    y1 = min(box[1] + box[3], clip[1] + clip[3])
    return [x0, y0, x1 - x0, y1 - y0] if x1 > x0 and y1 > y0 else None


def inside(box, clip):
    """Whether box lies in clip wholly (True), in part (None) or not at all (False)."""
    common = intersection(box, clip)
    if common is None:
        return False
    return True if common == list(box) else None


def words_of(app, window_size):
    """The words the window shows, with boxes relative to the window."""
    words = []
    says_showing = app.get_toolkit_version().startswith("3.")

    def add(text, box, kind, exact, clips, unsure=False):
        partial = unsure
        for clip in clips:
            if inside(box, clip) is False:
                return
            if exact:
                partial |= inside(box, clip) is None
            else:
                # A widget's box wider than what shows of it: its text lies
                # in the part shown.
                box = intersection(box, clip)
        words.append({"text": text, "kind": kind, "partial": partial, "exact": exact,
                      "box": [box[0] - origin[0], box[1] - origin[1], box[2], box[3]]})

    def walk(accessible, ancestors, clips):
        try:
            role = accessible.get_role_name()
            states = accessible.get_state_set()
        except gi.repository.GLib.Error:
            return False
        try:
            box = box_of(Atspi.Component.get_extents(accessible, Atspi.CoordType.SCREEN))
        except gi.repository.GLib.Error:
            box = None
        # GTK 3 says what is on screen; GTK 4.8 says nothing, but leaves
        # widgets it does not show without a place (and containers such as
        # a stack's pages without one, though their children have theirs).
        if not states.contains(Atspi.StateType.VISIBLE) or (
                says_showing and not states.contains(Atspi.StateType.SHOWING)):
            return False
        if box is None:
            return any([walk(accessible.get_child_at_index(i), ancestors, clips)
                        for i in range(accessible.get_child_count())])
        has_text = False
        kind = kind_of(accessible, role, ancestors)
        if "Text" in accessible.get_interfaces() and role != "password text":
            count = Atspi.Text.get_character_count(accessible)
            text = Atspi.Text.get_text(accessible, 0, count) if count > 0 else ""
            for m in re.finditer(r"\S+", text):
                has_text = True
                word_box = None
                # GTK 3 places the characters of a tree view's cells wrongly;
                # the cell's own extents are right.
                if role != "table cell":
                    try:
                        word_box = box_of(Atspi.Text.get_range_extents(
                            accessible, m.start(), m.end(), Atspi.CoordType.SCREEN))
                    except gi.repository.GLib.Error:
                        pass
                if word_box is not None:
                    add(m.group(), word_box, kind, True, clips)
                elif not states.contains(Atspi.StateType.MULTI_LINE):
                    add(m.group(), box, kind, False, clips)
                else:
                    # Which lines of a text with the widget's extents alone
                    # are scrolled into view, the tree does not say.
                    add(m.group(), box, kind, False, clips, unsure=True)
        children_text = False
        inner = clips + [box] if role in ("scroll pane", "viewport", "frame", "page tab list") else clips
        for i in range(accessible.get_child_count()):
            child = accessible.get_child_at_index(i)
            if child is not None:
                children_text |= walk(child, [role] + ancestors, inner)
        name = accessible.get_name() or ""
        if (not has_text and not children_text and role in NAMED_ROLES and name
                and name not in ICON_NAMES and not name.startswith("Gtk")
                and not name.endswith("-symbolic")):
            # Mnemonics are shown underlined, not as "_".
            for word in name.replace("_", "").split():
                add(word, box, kind, False, clips)
                has_text = True
        return has_text or children_text

    for i in range(app.get_child_count()):
        window = app.get_child_at_index(i)
        if window is None or window.get_role_name() not in ("frame", "window", "dialog"):
            continue
        # GTK 4 draws the window's shadow around the frame, inside the X
        # window; extents count from the frame's corner.
        frame = box_of(Atspi.Component.get_extents(window, Atspi.CoordType.SCREEN))
        if frame is None:
            continue
        origin = [frame[0] - (window_size[0] - frame[2]) // 2, frame[1] - (window_size[1] - frame[3]) // 2]
        walk(window, [], [frame])
    return words


def application(pid, deadline):
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == pid and app.get_child_count() > 0:
                    return app
            except gi.repository.GLib.Error:
                pass
        time.sleep(0.3)
    raise SystemExit(f"{program}: no accessible application")


def main():
    home = tempfile.mkdtemp()
    env = dict(os.environ, GTK_THEME="Adwaita:dark" if theme == "dark" else "Adwaita",
               GTK_A11Y="atspi", GSETTINGS_BACKEND="memory", HOME=home,
               XDG_CONFIG_HOME=f"{home}/config", XDG_DATA_HOME=f"{home}/data",
               XDG_CACHE_HOME=f"{home}/cache", XDG_STATE_HOME=f"{home}/state")
    env.pop("NO_AT_BRIDGE", None)
    child = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(child.pid)],
                                capture_output=True, text=True, timeout=30).stdout.split()[0]
        app = application(child.pid, time.monotonic() + 30)
        # Fonts, icons and the first frames settle.
        time.sleep(2.5)
        geometry = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
        field = lambda label: int(re.search(label + r":\s+(-?\d+)", geometry).group(1))
        window_box = [field("Absolute upper-left X"), field("Absolute upper-left Y"),
                      field("Width"), field("Height")]
        subprocess.run(["import", "-window", window, out + ".png"], check=True)
        words = words_of(app, window_box[2:])
    finally:
        child.kill()
        child.wait()
        subprocess.run(["rm", "-rf", home])
    with open(out + ".json", "w") as f:
        json.dump({"program": program, "theme": theme, "source": "gtk",
                   "width": window_box[2], "height": window_box[3], "words": words}, f)


main()
