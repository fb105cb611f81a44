"""Journeys of the acceptance suite: each uses the running app as a person does and checks
what the screen (through the accessibility tree) and the server show.

    tests/e2e/run <build dir> tests/e2e/journeys_switcher.py [journey name ...]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

import vesk_e2e as e2e  # noqa: E402
from vesk_e2e import journey, wait_for  # noqa: E402

SWITCHER_FIELD = "Tìm cuộc trò chuyện hoặc người"
SWITCHER_LIST = "Kết quả"


def _selected(node):
    return node.getState().contains(pyatspi.STATE_SELECTED)


def _focused(node):
    return node.getState().contains(pyatspi.STATE_FOCUSED)


@journey
def quick_switcher_opens_a_conversation(step, context):
    """Keys only: Ctrl+K, a few letters, Enter opens the direct conversation with Đặng Thị Hoa,
    whose two messages the demo account has not read."""
    server = e2e.start_server(context)
    token = server.sign_in("demo")["accessToken"]
    target = next(c for c in server.conversations(token) if c["name"] == "Đặng Thị Hoa")
    if target["unreadCount"] == 0:
        raise e2e.Failure("the demo data has no unread messages from Đặng Thị Hoa")
    app = e2e.start_app(context, server, "--sso-token=vesk-demo-sso")

    with step("the home screen"):
        wait_for("the conversation list", lambda: len(app.find_all("list item")) > 3)
        # Whether the tree names the conversation cards yet: then it names the header too.
        names_in_tree = bool(app.find_all("list item", "Ngô Thành Long"))
        before = len(app.find_all(name="Đặng Thị Hoa"))

    with step("Ctrl+K opens the switcher with its field focused"):
        app.key("ctrl+k")
        field = app.find("text", SWITCHER_FIELD, match=_focused,
                         what=f"the focus in the field {SWITCHER_FIELD!r}")
        app.find("dialog", "Chuyển nhanh", what="the switcher named for a screen reader")
        results = app.find("list", SWITCHER_LIST)

    with step("typing narrows the list to the conversation, chosen"):
        app.type("hoa")
        wait_for("the text 'hoa' in the switcher's field", lambda: app.text_of(field) == "hoa")
        app.find("list item", "Đặng Thị Hoa", within=results, match=_selected,
                 what="the row 'Đặng Thị Hoa' chosen in the switcher")

    with step("Enter opens it and closes the switcher"):
        app.key("Return")
        app.gone("list", SWITCHER_LIST, what="the switcher closing")
        app.gone("text", SWITCHER_FIELD, what="the switcher's field going")

    with step("the conversation is open: read at the server, named in the header"):
        # Only the open chat tells the server it was read; the list's own mark is local.
        wait_for("the conversation's unread count at the server going to 0",
                 lambda: next(c for c in server.conversations(token)
                              if c["id"] == target["id"])["unreadCount"] == 0)
        if names_in_tree:
            wait_for("the conversation's name in the chat header",
                     lambda: len(app.find_all(name="Đặng Thị Hoa")) > before)

    app.screenshot(os.path.join(e2e.ARTIFACTS, "quick_switcher_opens_a_conversation.png"))


if __name__ == "__main__":
    sys.exit(e2e.run())
