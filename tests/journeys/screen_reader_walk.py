#!/usr/bin/python3
# What a screen reader finds in the running program, read as one reads it:
# over AT-SPI from the accessibility bus of this session. Starts the program
# (its command line follows the options), waits for its window, then for
# each tab presses the tab's Ctrl+digit with xdotool, reads every node that
# shows and walks the Tab key around the screen. Writes one JSON object.
#
#   screen_reader_walk.py --tabs Home,Chat,... --out result.json -- program [arguments]
import argparse
import json
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

MAX_NODES = 6000
MAX_TAB_PRESSES = 80


def log(*words):
    print(*words, file=sys.stderr, flush=True)


def states_of(node):
    s = node.getState()
    return {
        "showing": s.contains(pyatspi.STATE_SHOWING),
        "visible": s.contains(pyatspi.STATE_VISIBLE),
        "focusable": s.contains(pyatspi.STATE_FOCUSABLE),
        "focused": s.contains(pyatspi.STATE_FOCUSED),
        "selected": s.contains(pyatspi.STATE_SELECTED),
        "checked": s.contains(pyatspi.STATE_CHECKED),
        "checkable": s.contains(pyatspi.STATE_CHECKABLE),
        "expanded": s.contains(pyatspi.STATE_EXPANDED),
        "sensitive": s.contains(pyatspi.STATE_SENSITIVE),
    }


def actions_of(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def find_app(pid, timeout):
    desktop = pyatspi.Registry.getDesktop(0)
    deadline = time.time() + timeout
    while time.time() < deadline:
        for i in range(desktop.childCount):
            try:
                app = desktop.getChildAtIndex(i)
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                pass
        time.sleep(0.3)
    return None


def main_window(app):
    # The frameless main window reads as a plain panel, not as a frame.
    for i in range(app.childCount):
        child = app.getChildAtIndex(i)
        if child is not None and states_of(child)["showing"]:
            return child
    return None


def extents_of(node):
    try:
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return [e.x, e.y, e.width, e.height]
    except Exception:
        return None


def walk(root):
    """Every node that shows, depth first, with its path from the window."""
    out = []
    stack = [(root, [])]
    while stack and len(out) < MAX_NODES:
        node, path = stack.pop()
        try:
            states = states_of(node)
            if not states["showing"] and not states["visible"]:
                continue
            entry = {
                "path": path,
                "role": node.getRoleName(),
                "name": node.name or "",
                "description": node.description or "",
                "states": states,
                "actions": actions_of(node),
                "children": node.childCount,
                "extents": extents_of(node),
            }
            out.append(entry)
            children = []
            for i in range(min(node.childCount, 2000)):
                child = node.getChildAtIndex(i)
                if child is not None:
                    children.append((child, path + [i]))
            stack.extend(reversed(children))
        except Exception as e:  # a node that went away while it was read
            log("skipped a node:", e)
    return out


def key(window_id, keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers", keys], check=True)
    time.sleep(0.05)


FOCUS_EVENTS = []


def on_focus(event):
    if event.detail1 == 1:
        FOCUS_EVENTS.append(event.source)


def pump(seconds):
    """Lets the events of the bus arrive meanwhile."""
    loop = GLib.MainLoop()
    GLib.timeout_add(int(seconds * 1000), loop.quit)
    loop.run()


def ident_of(node):
    try:
        path = node.path
    except Exception:
        path = None
    return (path, node.getRoleName(), node.name or "")


def tab_walk():
    """The controls the Tab key reaches, in order, until it comes round."""
    reached = []
    seen = set()
    for _ in range(MAX_TAB_PRESSES):
        del FOCUS_EVENTS[:]
        key(None, "Tab")
        pump(0.35)
        if not FOCUS_EVENTS:
            # Nothing took the focus (or nothing told of it).
            reached.append({"role": "", "name": ""})
            if len(reached) > 3 and all(r["role"] == "" for r in reached[-3:]):
                break
            continue
        node = FOCUS_EVENTS[-1]
        try:
            ident = ident_of(node)
        except Exception:
            continue
        if ident in seen:
            break
        seen.add(ident)
        reached.append({"role": ident[1], "name": ident[2], "extents": extents_of(node)})
    return reached


def find_showing(root, match):
    """The first showing node, depth first, that `match` accepts."""
    stack = [root]
    while stack:
        node = stack.pop()
        try:
            if not states_of(node)["showing"]:
                continue
            if match(node):
                return node
            stack.extend(reversed([node.getChildAtIndex(i) for i in range(min(node.childCount, 2000))]))
        except Exception as e:
            log("skipped a node:", e)
    return None


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == "Press":
            action.doAction(i)
            return True
    return False


def tick_first_box(window, digit, then_open):
    """Back on the tab of that Ctrl+digit, presses the first check box that
    stands in a list row through its own action, as a reader's user does;
    then presses the list row named `then_open` and reads the tab again."""
    key(None, "ctrl+%d" % digit)
    pump(1.0)

    def row_box(node):
        parent = node.parent
        return node.getRoleName() == "check box" and parent is not None and parent.getRoleName() == "list item"

    box = find_showing(window, row_box)
    if box is None:
        return {"name": "", "nodes": []}
    name = box.name or ""
    press(box)
    pump(2.0)
    if then_open:
        row = find_showing(window, lambda n: n.getRoleName() == "list item" and (n.name or "") == then_open)
        if row is not None:
            press(row)
            pump(2.0)
    return {"name": name, "nodes": walk(window)}


def focused_node(root):
    """The node that holds the keyboard focus now, or None."""
    stack = [root]
    seen = 0
    while stack and seen < MAX_NODES:
        node = stack.pop()
        seen += 1
        try:
            s = node.getState()
            if s.contains(pyatspi.STATE_FOCUSED):
                return node
            if not s.contains(pyatspi.STATE_SHOWING) and node is not root:
                continue
            for i in range(min(node.childCount, 2000)):
                child = node.getChildAtIndex(i)
                if child is not None:
                    stack.append(child)
        except Exception:
            pass
    return None


def describe_focus(window):
    node = FOCUS_EVENTS[-1] if FOCUS_EVENTS else focused_node(window)
    if node is None:
        return None
    try:
        return {"role": node.getRoleName(), "name": node.name or "", "extents": extents_of(node)}
    except Exception:
        return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tabs", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--settle", type=float, default=2.0)
    parser.add_argument("--no-tab-walk", action="store_true")
    # On that tab, tick the first check box of a list row, then open the
    # list row of that name (where the ticked item went), and read again.
    parser.add_argument("--tick-tab", default="")
    parser.add_argument("--then-open", default="")
    parser.add_argument("program", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    program = args.program[1:] if args.program and args.program[0] == "--" else args.program
    env = dict(os.environ)
    env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    env["QT_ACCESSIBILITY"] = "1"
    child = subprocess.Popen(program, env=env)
    result = {"tabs": [], "error": None}
    out = args.out
    try:
        app = find_app(child.pid, 60)
        if app is None:
            result["error"] = "the program never joined the accessibility bus"
            return result, out
        window = None
        deadline = time.time() + 60
        while window is None and time.time() < deadline:
            window = main_window(app)
            time.sleep(0.3)
        if window is None:
            result["error"] = "the program showed no window"
            return result, out
        pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
        # The window takes the keys (there is no window manager to give it
        # the focus).
        wids = subprocess.run(["xdotool", "search", "--pid", str(child.pid), "--onlyvisible", "--name", "Zarizo"],
                              capture_output=True, text=True).stdout.split()
        if wids:
            subprocess.run(["xdotool", "windowfocus", "--sync", wids[-1]], check=False)
        pump(args.settle)
        for index, title in enumerate(args.tabs.split(",")):
            del FOCUS_EVENTS[:]
            key(None, "ctrl+%d" % (index + 1))
            pump(args.settle)
            focus = describe_focus(window)
            nodes = walk(window)
            stops = [] if args.no_tab_walk else tab_walk()
            result["tabs"].append({"tab": title, "nodes": nodes, "tabStops": stops, "focusAtStart": focus,
                                   "window": extents_of(window)})
            log("read", title, len(nodes), "nodes,", len(stops), "tab stops")
        if args.tick_tab:
            result["tick"] = tick_first_box(window, args.tabs.split(",").index(args.tick_tab) + 1, args.then_open)
    finally:
        child.terminate()
        try:
            child.wait(10)
        except subprocess.TimeoutExpired:
            child.kill()
    return result, out


if __name__ == "__main__":
    # A file, not standard output: the daemons the bus starts write there.
    result, path = main()
    with open(path, "w") as f:
        json.dump(result, f)
