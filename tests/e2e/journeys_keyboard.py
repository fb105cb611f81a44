"""Journeys of the acceptance suite done with the keyboard alone: not one pointer event. Each
checks what the accessibility tree shows (the focus among it) and what the server holds.

    tests/e2e/run <build dir> tests/e2e/journeys_keyboard.py [journey name ...]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

import vesk_e2e as e2e  # noqa: E402
from vesk_e2e import journey, wait_for  # noqa: E402

PROJECT = "Dự án VESK Chat"
COMPOSER = "Nhập tin nhắn"
MESSAGES = "Danh sách tin nhắn"


def _focused_is(app, role, name=None, starts=None):
    if role == "list item":
        # A list keeps the focus scope's focus with its current row: the row is the one asked for.
        rows = app.find_all("list item", match=lambda n: n.getState().contains(
            pyatspi.STATE_FOCUSED))
        node = rows[0] if rows else None
    else:
        node = app.focused()
    if node is None:
        return None
    try:
        if node.getRoleName() != role:
            return None
        if name is not None and node.name != name:
            return None
        if starts is not None and not node.name.startswith(starts):
            return None
    except Exception:
        return None
    return node


def _newest(server, token, conversation):
    return max(server.messages(token, conversation, 20), key=lambda m: int(m["id"]))


def _open_with_switcher(app, name):
    app.key("ctrl+k")
    app.find("text", "Tìm cuộc trò chuyện hoặc người", what="the quick switcher's field")
    app.type(name.split()[-1])
    app.find("list item", name, within=app.find("list", "Kết quả"))
    app.key("Return")
    wait_for(f"the focus in the composer of {name}",
             lambda: _focused_is(app, "text", COMPOSER))


def _in_messages(app):
    lists = app.find_all("list", MESSAGES)
    return bool(lists) and lists[0].getState().contains(pyatspi.STATE_FOCUSED)


def _back_to_messages(app):
    """Shift+Tab from the composer until the focus is in the message list (on its current
    message: which one it is shows at the server, in what its menu did)."""
    for _ in range(6):
        if _in_messages(app):
            return
        app.key("shift+Tab")
        try:
            wait_for("the focus moving", lambda: app.focused() is not None, timeout=2)
        except e2e.Failure:
            pass
    wait_for("the focus in the message list", lambda: _in_messages(app))


def _focused_entry(app):
    """The focused entry of the open menu (the menu, a focus scope, is focused too; the tree
    shows it as a dialog)."""
    for menu in app.find_all("dialog") + app.find_all("popup menu"):
        for node in app.nodes(menu):
            try:
                if node.getRoleName() in ("list item", "menu item") and node.getState().contains(
                        pyatspi.STATE_FOCUSED):
                    return node
            except Exception:
                continue
    return None


def _choose_from_menu(app, entry):
    """The menu is open with its first entry focused: Down until `entry`, then Enter."""
    wait_for("the message's menu with an entry focused", lambda: _focused_entry(app))
    for _ in range(8):
        node = _focused_entry(app)
        if node is not None and node.name == entry:
            break
        before = node.name if node is not None else None
        app.key("Down")
        wait_for("the next menu entry focused", lambda: (
            lambda n: n is not None and n.name != before)(_focused_entry(app)), timeout=5)
    wait_for(f"the menu entry {entry!r} focused",
             lambda: (lambda n: n is not None and n.name == entry)(_focused_entry(app)))
    app.key("Return")
    wait_for("the menu closing", lambda: _focused_entry(app) is None)


@journey
def keyboard_opens_a_conversation_from_the_list(step, context):
    """Tab into the conversation list, the arrows to a card, Enter: the conversation opens and
    the focus is in its composer."""
    server = e2e.start_server(context)
    token = server.sign_in("demo")["accessToken"]
    app = e2e.start_app(context, server, "--sso-token=vesk-demo-sso")

    with step("the home screen"):
        cards = app.find("list", "Danh sách cuộc trò chuyện")
        wait_for("the conversation cards", lambda: len(app.find_all("list item", within=cards)) > 3)

    with step("Tab reaches the conversation list"):
        for _ in range(12):
            if _focused_is(app, "list item"):
                break
            app.key("Tab")
            wait_for("a focused control", lambda: app.focused() is not None)
        first = wait_for("a conversation card focused", lambda: _focused_is(app, "list item"))
        first_name = first.name

    with step("Down moves to the next card, Enter opens it"):
        app.key("Down")
        second = wait_for("the next card focused", lambda: (
            lambda n: n if n is not None and n.name != first_name else None)(
                _focused_is(app, "list item")))
        name = second.name.split(",")[0]
        target = next(c for c in server.conversations(token) if c["name"] == name)
        app.key("Return")
        wait_for("the focus in the composer", lambda: _focused_is(app, "text", COMPOSER))
        app.find("list", MESSAGES)
        if target["unreadCount"]:
            wait_for("the conversation read at the server",
                     lambda: next(c for c in server.conversations(token)
                                  if c["id"] == target["id"])["unreadCount"] == 0)


@journey
def keyboard_sends_replies_searches_and_pins(step, context):
    """Ctrl+K opens the project group; a message typed and sent with Enter; Shift+Tab to it,
    Shift+F10 and the menu's "Trả lời" for a reply; Ctrl+F, Enter and Escape for a search;
    the menu again to pin an older message."""
    server = e2e.start_server(context)
    token = server.sign_in("demo")["accessToken"]
    project = next(str(c["id"]) for c in server.conversations(token) if c["name"] == PROJECT)
    app = e2e.start_app(context, server, "--sso-token=vesk-demo-sso")
    app.find("list", "Danh sách cuộc trò chuyện")

    with step("Ctrl+K and Enter open the group, the focus in its composer"):
        _open_with_switcher(app, PROJECT)

    with step("a message typed and sent with Enter"):
        app.type("Gui tu ban phim")
        app.key("Return")
        sent = wait_for("the message at the server", lambda: (
            lambda m: m if m.get("content") == "Gui tu ban phim" else None)(
                _newest(server, token, project)))

    with step("Shift+Tab to the message, Shift+F10, Tra loi, a reply"):
        _back_to_messages(app)
        app.key("shift+F10")
        _choose_from_menu(app, "Trả lời")
        wait_for("the focus back in the composer", lambda: _focused_is(app, "text", COMPOSER))
        app.type("Tra loi tu ban phim")
        app.key("Return")
        reply = wait_for("the reply at the server", lambda: (
            lambda m: m if m.get("content") == "Tra loi tu ban phim" else None)(
                _newest(server, token, project)))
        if str(reply.get("replyToMessageId")) != str(sent["id"]):
            raise e2e.Failure(f"the reply answers {reply.get('replyToMessageId')!r}, "
                              f"not the message {sent['id']!r}")

    with step("Ctrl+F, a word and Enter search; Escape closes the search"):
        app.key("ctrl+f")
        field = wait_for("the focus in the search field",
                         lambda: _focused_is(app, "text", "Tìm trong cuộc trò chuyện"))
        app.type("demo")
        wait_for("the word in the search field", lambda: app.text_of(field) == "demo")
        app.key("Return")
        app.key("Escape")
        app.gone("text", "Tìm trong cuộc trò chuyện", what="the search bar closing")
        wait_for("the focus back in the composer", lambda: _focused_is(app, "text", COMPOSER))

    with step("Shift+Tab to the messages, Up to the message before the reply, pin it"):
        _back_to_messages(app)
        # The list's current message is still the newest (the reply); Up goes to the one
        # before it.
        app.key("Up")
        app.key("shift+F10")
        _choose_from_menu(app, "Ghim")
        wait_for("the message pinned at the server", lambda: any(
            str(m["id"]) == str(sent["id"])
            for m in server.rest("GET", f"api/conversations/{project}/pinned-messages",
                                 token=token)[1] or []))
        wait_for("the focus back in the message list", lambda: _in_messages(app))

    app.screenshot(os.path.join(e2e.ARTIFACTS, "keyboard_sends_replies_searches_and_pins.png"))


def _focused_in(app, within):
    """The row of `within` (a list) that has the focus: a person's list item or a department's
    heading."""
    for node in app.nodes(within):
        try:
            if node is not within and node.getState().contains(pyatspi.STATE_FOCUSED):
                return node
        except Exception:
            continue
    return None


@journey
def keyboard_opens_a_direct_chat_from_the_contacts(step, context):
    """Tab to the rail's "Danh bạ", Space; Tab into the contacts list, Down to a person, Enter:
    the direct chat opens with the focus in its composer, and a message typed there is sent."""
    server = e2e.start_server(context)
    token = server.sign_in("demo")["accessToken"]
    person = "Phạm Quốc Dũng"
    if any(c["name"] == person for c in server.conversations(token)):
        raise e2e.Failure(f"the demo data already has a conversation with {person}")
    app = e2e.start_app(context, server, "--sso-token=vesk-demo-sso")
    app.find("list", "Danh sách cuộc trò chuyện")

    with step("Tab to the rail's 'Danh bạ', Space shows the contacts"):
        def contacts_tab():
            return _focused_is(app, "page tab", "Danh bạ")
        for _ in range(40):
            if contacts_tab():
                break
            app.key("Tab")
            wait_for("a focused control", lambda: app.focused() is not None or contacts_tab())
        wait_for("the rail's 'Danh bạ' focused", contacts_tab)
        app.key("space")
        contacts = app.find("list", "Danh bạ")
        app.find("list item", what="a contact", within=contacts)

    with step("Tab into the contacts list: one stop, on its first row"):
        for _ in range(4):
            if _focused_in(app, contacts) is not None:
                break
            app.key("Tab")
            wait_for("a focused control", lambda: app.focused() is not None)
        wait_for("a row of the contacts list focused", lambda: _focused_in(app, contacts))

    with step(f"Down to {person}"):
        for _ in range(40):
            row = _focused_in(app, contacts)
            if row is not None and row.name == person:
                break
            before = (row.name, app.extents(row)) if row is not None else None
            app.key("Down")
            wait_for("the next row focused", lambda: (
                lambda n: n is not None and (n.name, app.extents(n)) != before)(
                    _focused_in(app, contacts)), timeout=5)
        wait_for(f"{person}'s row focused", lambda: (
            lambda n: n is not None and n.getRoleName() == "list item" and n.name == person)(
                _focused_in(app, contacts)))

    with step("Enter opens the direct chat, the focus in its composer"):
        app.key("Return")
        wait_for("the focus in the composer", lambda: _focused_is(app, "text", COMPOSER))
        conversation = wait_for(f"a direct conversation with {person} at the server", lambda: next(
            (c for c in server.conversations(token) if c["name"] == person), None))

    with step("a message typed and sent with Enter"):
        app.type("Chao anh Dung tu ban phim")
        app.key("Return")
        wait_for("the message in the direct conversation at the server", lambda: any(
            m.get("content") == "Chao anh Dung tu ban phim"
            for m in server.messages(token, conversation["id"], 5)))


if __name__ == "__main__":
    sys.exit(e2e.run())
