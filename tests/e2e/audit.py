"""Counts what keeps a screen-reader or keyboard user out of a screen of the running app:
interactive nodes without a name, messages in view without a node of their own, and
focusable controls that Tab never reaches.

    tests/e2e/run <build dir> tests/e2e/audit.py [--tree] [--tab N]

Signs the demo account in, opens the demo project group and prints the three counts for the
screen it is on; with --tree it also prints the visible tree.
"""

import argparse
import sys

import pyatspi

import vesk_e2e as e2e

INTERACTIVE = {"push button", "toggle button", "check box", "radio button", "text",
               "password text", "entry", "list item", "menu item", "combo box",
               "slider", "spin button", "link", "check menu item", "radio menu item"}


def counts(app, tab_presses):
    unnamed = [n for n in app.find_all(match=lambda n: n.getRoleName() in INTERACTIVE and
                                       not n.name.strip() and
                                       n.getState().contains(pyatspi.STATE_SENSITIVE))]
    unnamed = [(e2e.describe(n), app.extents(n)) for n in unnamed]
    # A control is known by its role, name and place: nodes of list rows come and go while
    # the focus moves, so the nodes themselves cannot be compared.
    focusable = {key(app, n) for n in app.find_all(
        match=lambda n: n.getState().contains(pyatspi.STATE_FOCUSABLE) and
        n.getRoleName() in INTERACTIVE)}
    focusable.discard(None)
    reached = set()
    for _ in range(tab_presses):
        app.key("Tab")
        node = app.focused()
        if node is not None:
            reached.add(key(app, node))
    return unnamed, sorted(focusable - reached)


def key(app, node):
    try:
        return (node.getRoleName(), node.name, app.extents(node))
    except Exception:
        return None


def missing_messages(app, server, conversation, newest):
    """The newest messages of the open conversation (the ones in view right after it opens)
    that have no node whose name carries their text."""
    token = server.sign_in("demo")["accessToken"]
    names = [n.name for n in app.find_all(match=lambda n: bool(n.name))]
    missing = []
    for message in server.messages(token, conversation, newest):
        text = (message.get("content") or "").strip()
        if text and not any(text[:40] in name for name in names):
            missing.append(text[:60])
    return missing


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tree", action="store_true")
    parser.add_argument("--tab", type=int, default=60)
    parser.add_argument("--conversation", default="2")
    parser.add_argument("--newest", type=int, default=3)
    options = parser.parse_args()
    server = e2e.Server()
    app = e2e.App(server, ["--sso-token=vesk-demo-sso",
                           f"--open-conversation={options.conversation}"])
    try:
        e2e.wait_for("the conversation list", lambda: len(app.find_all("list item")) > 3)
        if options.tree:
            for node in app.nodes():
                depth = 0
                parent = node.parent
                while parent is not None and depth < 60:
                    depth += 1
                    parent = parent.parent
                print("  " * depth + e2e.describe(node))
        missing = missing_messages(app, server, options.conversation, options.newest)
        unnamed, unreached = counts(app, options.tab)
        print(f"unnamed interactive nodes: {len(unnamed)}")
        for described, box in unnamed[:30]:
            print("   ", described, box)
        print(f"newest messages without a node: {len(missing)} of {options.newest}")
        for text in missing:
            print("   ", text)
        print(f"focusable controls Tab does not reach: {len(unreached)}")
        for role, name, box in unreached[:30]:
            print("   ", role, repr(name), box)
    finally:
        app.quit()
        server.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
