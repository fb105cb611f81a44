"""Counts what keeps a screen-reader or keyboard user out of each screen of the running app:
interactive nodes without a name, messages in view without a node of their own, and
focusable controls that Tab never reaches.

    tests/e2e/run <build dir> tests/e2e/audit.py [--compact | --all] [--screens a,b]
                                                 [--tree] [--tab N] [--strict [--strict-tab]]

Visits the screens a person reaches with the pointer: the sign-in form, then (signed in
through it) the home screen with the demo project group open, the message search, the emoji
picker, a message's menu and the forward dialog, the information panel and its dialogs, the
create-group and join-group dialogs, a conversation's menu and the hide confirmation, the
contacts and profile panes and the profile's dialogs; with --compact the compact screens
instead, with --all both. Prints the three counts per screen (and what they are with
--tree's tree of each screen). With --strict it fails when any screen has an unnamed
interactive node or a message without a node, and with --strict-tab as well when Tab does
not reach a control (give --tab enough presses to go round the screen). While a pop-over,
menu or dialog is open, only its own controls count for Tab: the keyboard stays inside it.
"""

import argparse
import sys
import time

import pyatspi

import vesk_e2e as e2e

INTERACTIVE = {"push button", "toggle button", "check box", "radio button", "text",
               "password text", "entry", "list item", "menu item", "combo box",
               "slider", "spin button", "link", "check menu item", "radio menu item"}
CONVERSATION = "Dự án VESK Chat"


def interactive(node):
    role = node.getRoleName()
    # A tab is a control; Qt's Page is a page tab too, but one that holds its screen.
    if role == "page tab":
        return node.childCount == 0
    return role in INTERACTIVE


def unnamed_control(node):
    role = node.getRoleName()
    if not interactive(node) or node.name.strip():
        return False
    # Qt keeps a password field's name empty whatever the app sets, and hands its label
    # (the placeholder) over as the description, which screen readers say instead.
    if role == "password text" and node.description.strip():
        return False
    return node.getState().contains(pyatspi.STATE_SENSITIVE)


# What keeps the keyboard while it is open: Tab goes round inside it, and the controls behind
# it wait until it closes.
POPOVER = {"dialog", "popup menu", "menu"}


def counts(app, tab_presses):
    unnamed = []
    focusable = set()
    popovers = [n for n in app.nodes() if n.getRoleName() in POPOVER]
    inside = {key(app, n) for n in app.nodes(popovers[-1])} if popovers else None
    for node in app.nodes():
        try:
            if unnamed_control(node):
                unnamed.append((e2e.describe(node), place(app, node)))
            # A control is known by its role, name and place: nodes of list rows come and
            # go while the focus moves, so the nodes themselves cannot be compared.
            if interactive(node) and node.getState().contains(
                    pyatspi.STATE_FOCUSABLE) and (inside is None or key(app, node) in inside):
                focusable.add(key(app, node))
        except Exception:  # a node going away mid-walk
            continue
    focusable.discard(None)
    reached = set()
    for _ in range(tab_presses):
        app.key("Tab")
        node = focused_control(app)
        if node is not None:
            reached.add(key(app, node))
    return unnamed, sorted(focusable - reached)


def focused_control(app):
    return app.focused()


def still(app, timeout=10.0):
    """Waits for the screen to stop moving: a screen change slides the new screen in, and a
    control is known by its place, so one counted mid-slide would never be seen reached."""
    def places():
        found = set()
        for node in app.nodes():
            try:
                if interactive(node):
                    found.add(key(app, node))
            except Exception:
                continue
        return found
    before = places()
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        time.sleep(0.1)
        now = places()
        if now == before:
            return
        before = now


def key(app, node):
    try:
        return (node.getRoleName(), node.name, app.extents(node))
    except Exception:
        return None


def place(app, node):
    try:
        return app.extents(node)
    except Exception:  # a node without a place on screen still counts
        return None


def spoken_part(message, self_id):
    """What the row of `message` must say, as far as the reference server tells it."""
    sender = "Bạn" if str(message.get("senderId")) == self_id else message.get("senderName", "")
    if message.get("isDeleted"):
        return sender, "Tin nhắn đã bị xoá"
    if message.get("type") == 3:
        return "", (message.get("content") or "").strip()[:40]
    attachment = message.get("attachment") or {}
    if message.get("imageUrl") or (attachment.get("contentType") or "").startswith("image/"):
        return sender, "Hình ảnh"
    if attachment:
        return sender, attachment.get("fileName", "")
    return sender, (message.get("content") or "").strip()[:40]


_demo = {}


def missing_messages(app, server, conversation, newest):
    """The newest messages of the open conversation (the ones in view right after it opens)
    that have no list item whose name says their sender and their text."""
    if not _demo:
        _demo.update(server.sign_in("demo"))
    self_id = str(_demo.get("userId", ""))
    names = [n.name for n in app.find_all("list item")]
    missing = []
    for message in server.messages(_demo["accessToken"], conversation, newest):
        sender, text = spoken_part(message, self_id)
        if text and not any(text in name and name.startswith(sender) for name in names):
            missing.append(f"{sender}: {text}")
    return missing


def conversation_id(server, name):
    token = server.sign_in("demo")["accessToken"]
    return next(str(c["id"]) for c in server.conversations(token) if c["name"] == name)


def tree(app):
    for node in app.nodes():
        depth = 0
        parent = node.parent
        while parent is not None and depth < 60:
            depth += 1
            parent = parent.parent
        print("  " * depth + e2e.describe(node))


class Audit:
    def __init__(self, server, options):
        self.server = server
        self.options = options
        self.wanted = set(options.screens.split(",")) if options.screens else None
        self.results = []

    def measure(self, app, screen, chat=None):
        """Counts the screen the app is on; `chat` is the open conversation's id."""
        if self.wanted is not None and screen not in self.wanted:
            return
        started = time.monotonic()
        still(app)
        if self.options.tree:
            print(f"--- {screen}")
            tree(app)
        missing = missing_messages(app, self.server, chat, self.options.newest) if chat else []
        unnamed, unreached = counts(app, self.options.tab)
        self.results.append((screen, unnamed, missing, unreached))
        print(f"{screen}: unnamed interactive nodes {len(unnamed)}, newest messages without a "
              f"node {len(missing)}{'' if chat else ' (no chat)'}, focusable controls Tab "
              f"does not reach {len(unreached)} ({time.monotonic() - started:.1f} s)",
              flush=True)
        for described, box in unnamed[:30]:
            print("    unnamed:", described, box)
        for text in missing:
            print("    no node:", text)
        if self.options.verbose:
            for role, name, box in unreached[:30]:
                print("    not reached by Tab:", role, repr(name), box)

    def failed(self):
        return [screen for screen, unnamed, missing, unreached in self.results
                if unnamed or missing or (self.options.strict_tab and unreached)]


def settle(app, server, chat, newest):
    """Gives the rows of a conversation just opened the time to come into the tree; the
    count then says which never did."""
    try:
        e2e.wait_for("the newest messages in the tree",
                     lambda: not missing_messages(app, server, chat, newest), timeout=5)
    except e2e.Failure:
        pass


def open_conversation(app, name):
    """Opens the conversation as a person does when it is not in view: types its name into
    the list's search field and clicks its card."""
    app.click(app.find("text", "Tìm kiếm cuộc trò chuyện"))
    app.type(name.split()[-2])  # one word of it, in plain letters
    cards = app.find("list", "Danh sách cuộc trò chuyện")

    def at_top():
        # Rows the list keeps for reuse stay in the tree; the one in view is at the top.
        x, y, w, h = app.extents(cards)
        found = [n for n in app.find_all("list item", within=cards) if n.name.startswith(name)]
        return next((n for n in found if y <= app.extents(n)[1] < y + 80), None)
    app.click(e2e.wait_for(f"the card of {name} at the top of the list", at_top))


def press(app, role, name, **kwargs):
    app.click(app.find(role, name, **kwargs))


def desktop(audit, server):
    app = e2e.App(server, [])
    try:
        app.find("password text", what="the sign-in form")
        audit.measure(app, "login")
        user = app.find("text", "Tên đăng nhập")
        app.click(user)
        app.type("demo")
        app.click(app.find("password text", match=lambda n: n.description == "Mật khẩu",
                            what="the password field"))
        app.type(e2e.PASSWORD)
        press(app, "push button", "Đăng nhập")

        chat = conversation_id(server, CONVERSATION)
        app.find("list", "Danh sách cuộc trò chuyện")
        open_conversation(app, CONVERSATION)
        app.find("list", "Danh sách tin nhắn")
        settle(app, server, chat, audit.options.newest)
        audit.measure(app, "home", chat)

        press(app, "push button", "Tìm kiếm tin nhắn")
        app.find("text", "Tìm trong cuộc trò chuyện")
        audit.measure(app, "message search", chat)
        press(app, "push button", "Đóng tìm kiếm")

        messages = app.find("list", "Danh sách tin nhắn")
        lx, ly, lw, lh = app.extents(messages)
        # Rows the list keeps for reuse stay in the tree: the newest is the one in view.
        newest = app.find("list item", within=messages, what="the newest message's row",
                          match=lambda n: "Em gửi thêm ảnh" in n.name and
                          ly <= app.extents(n)[1] < ly + lh)
        x, y, w, h = app.extents(newest)
        # Over the bubble, on the row's left; moved twice, as a hand does, so the row sees
        # the pointer arrive after the pop-over that had it closed.
        app.hover(newest, dx=140, dy=h - 30)
        app.hover(newest, dx=150, dy=h - 20)
        press(app, "push button", "Thả cảm xúc")
        app.find("push button", "👍")
        audit.measure(app, "reaction picker", chat)
        press(app, "push button", "Thả cảm xúc")
        app.gone("push button", "👍")

        app.click(newest, 3, dx=150, dy=h - 20)
        app.find(name="Chuyển tiếp")
        audit.measure(app, "message menu", chat)
        press(app, None, "Chuyển tiếp")
        app.find("text", "Tìm kiếm...", what="the forward dialog's search field")
        audit.measure(app, "forward dialog", chat)
        press(app, "push button", "Hủy")

        press(app, "push button", "Biểu tượng cảm xúc")
        app.find("list", "Biểu tượng cảm xúc")
        audit.measure(app, "emoji picker", chat)
        press(app, "push button", "Biểu tượng cảm xúc")
        app.gone("list", "Biểu tượng cảm xúc")

        press(app, "push button", "Thông tin")
        app.find("push button", "Đóng thông tin")
        audit.measure(app, "info panel", chat)
        press(app, "push button", "Đổi tên nhóm")
        app.find("push button", "Lưu")
        audit.measure(app, "rename dialog", chat)
        press(app, "push button", "Hủy")
        app.gone("push button", "Lưu")
        press(app, "push button", "Thêm thành viên")
        app.find("text", "Tìm theo tên, tên đăng nhập, email")
        audit.measure(app, "add members dialog", chat)
        press(app, "push button", "Hủy")
        app.gone("text", "Tìm theo tên, tên đăng nhập, email")
        press(app, "push button", "Đóng thông tin")

        press(app, "push button", "Tạo nhóm")
        app.find("text", "Tên nhóm")
        audit.measure(app, "create group dialog")
        press(app, "push button", "Hủy")
        app.gone("text", "Tên nhóm")

        press(app, "push button", "Tham gia nhóm trao đổi")
        app.find("push button", "Tham gia")
        audit.measure(app, "join group dialog")
        press(app, "push button", "Hủy")
        app.gone("push button", "Tham gia")

        card = app.find("list item", match=lambda n: n.name.startswith(CONVERSATION + ","))
        app.click(card, 3)
        app.find(name="Xoá cuộc trò chuyện")
        audit.measure(app, "conversation menu")
        press(app, None, "Xoá cuộc trò chuyện")
        app.find("push button", "Xoá")
        audit.measure(app, "hide confirmation")
        press(app, "push button", "Hủy")
        app.gone("push button", "Xoá")

        press(app, None, "Danh bạ")
        app.find("list", "Danh bạ")
        app.find("list item", what="a contact")
        audit.measure(app, "contacts pane")

        press(app, None, "Tài khoản")
        app.find(name="Đăng xuất", what="the sign-out tile")
        audit.measure(app, "profile pane")
        press(app, "push button", "Ảnh đại diện")
        app.find(name="Chọn ảnh từ máy", what="the avatar dialog")
        audit.measure(app, "avatar dialog")
        x, y, w, h = app.extents(app.root.getChildAtIndex(0))
        # Outside the dialog, which closes it.
        e2e.xdotool("mousemove", str(x + 20), str(y + h - 20), "sleep", "0.05", "click", "1")
        app.gone(name="Chọn ảnh từ máy")
        press(app, None, "Đăng xuất")
        app.find("push button", "Hủy")
        audit.measure(app, "sign-out confirmation")
        press(app, "push button", "Hủy")
    except Exception:
        app.screenshot(f"{e2e.ARTIFACTS}/audit-desktop.png")
        raise
    finally:
        app.quit()


def compact(audit, server):
    app = e2e.App(server, ["--sso-token=vesk-demo-sso", "--compact"])
    try:
        app.find("list", "Danh sách cuộc trò chuyện")
        audit.measure(app, "compact home")
        chat = conversation_id(server, CONVERSATION)
        open_conversation(app, CONVERSATION)
        app.find("list", "Danh sách tin nhắn")
        settle(app, server, chat, audit.options.newest)
        audit.measure(app, "compact chat", chat)
        press(app, "push button", "Thông tin")
        app.find("push button", "Quay lại", what="the details' back button")
        audit.measure(app, "compact details")
    except Exception:
        app.screenshot(f"{e2e.ARTIFACTS}/audit-compact.png")
        raise
    finally:
        app.quit()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--compact", action="store_true", help="the compact screens instead")
    parser.add_argument("--all", action="store_true", help="the desktop and compact screens")
    parser.add_argument("--screens", help="only these screens (comma-separated names)")
    parser.add_argument("--tree", action="store_true")
    parser.add_argument("--tab", type=int, default=30, help="Tab presses per screen")
    parser.add_argument("--newest", type=int, default=3)
    parser.add_argument("--strict", action="store_true")
    parser.add_argument("--strict-tab", action="store_true",
                        help="with --strict, a control Tab does not reach fails the screen too")
    parser.add_argument("--verbose", action="store_true")
    options = parser.parse_args()
    server = e2e.Server()
    audit = Audit(server, options)
    started = time.monotonic()
    unreachable = []
    try:
        for wanted, visit in ((options.all or not options.compact, desktop),
                              (options.all or options.compact, compact)):
            if not wanted:
                continue
            try:
                visit(audit, server)
            except e2e.Failure as error:
                # A control the way to a screen passes through has no name (or is missing):
                # the screens after it cannot be counted.
                screen = audit.results[-1][0] if audit.results else "the start"
                print(f"could not go on from {screen} ({visit.__name__} screens): {error}")
                unreachable.append(visit.__name__)
    finally:
        server.stop()
    print(f"{len(audit.results)} screens in {time.monotonic() - started:.0f} s")
    failed = audit.failed() + [f"the {name} screens after the last counted" for name in unreachable]
    if options.strict and failed:
        print("screens with unnamed interactive nodes, messages without a node" +
              (" or controls Tab does not reach" if options.strict_tab else "") + ": " +
              ", ".join(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
