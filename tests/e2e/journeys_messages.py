"""Journeys of the acceptance suite around messages: signing in with the form, opening a
conversation from the list, writing (Enter, Shift+Enter, an emoticon), replying, reacting,
editing and deleting, pinning and jumping back, searching, and what the peer's messages do
to the list, the window title and the place being read. Each uses the running app as a
person does (pointer and keys) and checks what the screen (the accessibility tree) and the
server show.

    tests/e2e/run <build dir> tests/e2e/journeys_messages.py [journey name ...]
"""

import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

import vesk_e2e as e2e  # noqa: E402
from vesk_e2e import Failure, journey, wait_for  # noqa: E402

CARDS = "Danh sách cuộc trò chuyện"
MESSAGES = "Danh sách tin nhắn"
COMPOSER = "Nhập tin nhắn"
SEARCH_FIELD = "Tìm trong cuộc trò chuyện"
DEV_GROUP = "Phòng Phát triển phần mềm"  # 302 messages: the one with history to scroll
PROJECT = "Dự án VESK Chat"
SALES = "Khối Kinh doanh"
JUMP = "Xem tin nhắn mới nhất"


# ---------------------------------------------------------------- helpers


def focused(node):
    return node.getState().contains(pyatspi.STATE_FOCUSED)


def inside(app, node, area, slack=1):
    """Whether the whole of `node` lies in `area` (a list's viewport): rows the lists keep
    for reuse stay in the tree out of view."""
    x, y, w, h = app.extents(node)
    ax, ay, aw, ah = app.extents(area)
    return w > 0 and h > 0 and y >= ay - slack and y + h <= ay + ah + slack


def settled(app, what, probe, reads=5):
    """Waits until probe() gives the same value `reads` times in a row (a list that has
    stopped moving), and returns it."""
    seen = []

    def still():
        seen.append(probe())
        del seen[:-reads]
        return len(seen) == reads and len(set(seen)) == 1 and seen[0] is not None
    wait_for(what, still)
    return seen[-1]


def text_in(app, field):
    """A field's text with its line breaks as "\n": a multi-line field hands them over as
    paragraph separators."""
    return app.text_of(field).replace("\u2029", "\n").replace("\u2028", "\n")


def title(app):
    return app.root.getChildAtIndex(0).name


def unread_in_title(app):
    """The unread count the window title shows ("(3) VESK Chat"), 0 without one."""
    found = re.match(r"\((\d+)\) ", title(app))
    return int(found.group(1)) if found else 0


class Demo:
    """The demo account (Nguyễn Văn An) signed in to a fresh demo server, in the app and at
    the server."""

    def __init__(self, context, start=True):
        self.context = context
        self.server = e2e.start_server(context)
        answer = self.server.sign_in("demo")
        self.token = answer["accessToken"]
        self.user_id = str(answer["userId"])
        self.ids = {c["name"]: str(c["id"]) for c in self.server.conversations(self.token)}
        status, contacts = self.server.rest("GET", "api/users/contacts", token=self.token)
        self.usernames = {user["displayName"]: user["username"] for department in contacts
                          for division in department["divisions"] for user in division["users"]}
        self.app = None
        if start:
            self.start()

    def start(self):
        self.app = e2e.start_app(self.context, self.server, "--sso-token=vesk-demo-sso")
        self.app.find("list", CARDS, what="the conversation list")

    # -- the server's side

    def conversation(self, name):
        return next(c for c in self.server.conversations(self.token) if c["name"] == name)

    def newest(self, name, count=10):
        return self.server.messages(self.token, self.ids[name], count)

    def message_at_server(self, name, what, match):
        """Waits for a message of the conversation for which match(message) holds."""
        return wait_for(f"{what} at the server",
                        lambda: next((m for m in self.newest(name, 20) if match(m)), None))

    def peer(self, display_name):
        return e2e.Peer(self.server, self.usernames[display_name])

    # -- the screen

    def card(self, name, in_view=True):
        cards = self.app.find("list", CARDS)
        found = self.app.find_all("list item", within=cards,
                                  match=lambda n: n.name.startswith(name + ","))
        if in_view:
            found = [n for n in found if inside(self.app, n, cards)]
        return found[0] if found else None

    def open(self, name):
        """Clicks the conversation's card, turning the list's wheel until the card is in
        full view, and waits for the chat to show the conversation."""
        app = self.app
        cards = app.find("list", CARDS)
        for _ in range(10):
            try:
                card = wait_for(f"the card of {name!r} in view", lambda: self.card(name),
                                timeout=1)
                break
            except Failure:
                # Above the view or below it (or not laid out yet, so below).
                above = self.card(name, in_view=False)
                up = above is not None and app.extents(above)[1] < app.extents(cards)[1]
                app.wheel(cards, 2 if up else -2)
        else:
            raise Failure(f"the card of {name!r} never came into view in the list")
        app.click(card)
        # The header's avatar carries the name; the card's own avatar sits in a list item.
        app.find("image", name, match=lambda n: n.parent.getRoleName() != "list item",
                 what=f"the chat header of {name!r}")
        app.find("list", MESSAGES, what="the message list")
        return app.find("text", COMPOSER, match=focused, what="the focus in the composer")

    def messages(self):
        return self.app.find("list", MESSAGES)

    def rows(self, match, in_view=True):
        messages = self.messages()
        rows = self.app.find_all("list item", within=messages, match=match)
        return [r for r in rows if not in_view or inside(self.app, r, messages)]

    def row(self, what, match, in_view=True):
        return wait_for(f"the row of {what} in the message list",
                        lambda: next(iter(self.rows(match, in_view)), None))

    def hover(self, row, button_name):
        """Puts the pointer over the row's bubble until its hover strip shows, and returns the
        strip's button `button_name`. Moved twice, as a hand does, so that the row sees the
        pointer arrive even after a pop-over that had it."""
        x, y, w, h = self.app.extents(row)
        mine = row.name.startswith("Bạn")
        dx = w - 150 if mine else 150
        self.app.hover(row, dx=dx - 10, dy=h - 30)
        self.app.hover(row, dx=dx, dy=h - 20)
        return self.app.find("push button", button_name, within=row,
                             what=f"the hover strip's {button_name!r} on {row.name!r}")

    def menu(self, row, item):
        """Right-clicks the row's bubble and chooses `item` in its menu."""
        x, y, w, h = self.app.extents(row)
        self.app.click(row, 3, dx=w - 150 if row.name.startswith("Bạn") else 150, dy=h - 20)
        entry = self.app.find("list item", item,
                              match=lambda n: n.parent.getRoleName() == "popup menu",
                              what=f"the entry {item!r} in the message's menu")
        self.app.click(entry)

    def send(self, composer, *keys_and_text):
        """Clicks into the composer and types; strings are typed, tuples are keys."""
        self.app.click(composer)
        for part in keys_and_text:
            if isinstance(part, tuple):
                self.app.key(*part)
            else:
                self.app.type(part)


def spoken(row_name):
    """A row's name without its time at the end."""
    return re.sub(r", \d\d:\d\d$", "", row_name)


# ---------------------------------------------------------------- journeys


@journey
def sign_in_with_the_form(step, context):
    """A wrong password shows the server's refusal and keeps what was typed; the right one,
    typed over it, opens the home screen with the conversation list."""
    server = e2e.start_server(context)
    status, refusal = server.rest("POST", "api/auth/login",
                                  {"username": "demo", "password": "Sai@1234"})
    if status != 401:
        raise Failure(f"the server took a wrong password with {status}")
    app = e2e.start_app(context, server)

    with step("the sign-in form"):
        user = app.find("text", "Tên đăng nhập", what="the user-name field")
        password = app.find("password text", match=lambda n: n.description == "Mật khẩu",
                            what="the password field")
        app.click(user)
        app.type("demo")
        app.click(password)
        app.type("Sai@1234")

    with step("a wrong password is refused, with the server's words"):
        app.click(app.find("push button", "Đăng nhập"))
        app.find("alert", refusal["message"],
                 what=f"the error {refusal['message']!r} under the form")
        if app.find_all("list", CARDS):
            raise Failure("the conversation list showed after a wrong password")
        kept = app.text_of(password)
        if kept != "Sai@1234":
            raise Failure(f"the password field holds {kept!r} after the refusal, not what "
                          "was typed")
        if app.text_of(user) != "demo":
            raise Failure(f"the user-name field holds {app.text_of(user)!r} after the refusal")

    with step("typing the right password over it hides the error"):
        app.click(password)
        app.key("ctrl+a")
        app.type(e2e.PASSWORD)
        app.gone("alert", what="the error going once the password is typed again")

    with step("Enter signs in: the home screen with the conversation list"):
        app.key("Return")
        cards = app.find("list", CARDS, what="the conversation list")
        wait_for("the demo account's conversations in the list",
                 lambda: len(app.find_all("list item", within=cards)) >= 5)
        app.find("page tab", "Tài khoản", what="the navigation rail")
        app.gone("password text", what="the sign-in form going")
        wait_for("the app's hub connection at the server",
                 lambda: server.rest("GET", "api/_test/hub/connections")[1]["count"] >= 1)


@journey
def open_a_conversation_and_write(step, context):
    """A click on a card with unread messages opens it (read at the server); Enter sends,
    Shift+Enter breaks the line inside one message, and ":)" becomes the emoji."""
    demo = Demo(context)
    name = "Bóng đá cuối tuần ⚽"
    if demo.conversation(name)["unreadCount"] == 0:
        raise Failure(f"the demo data has no unread messages in {name!r}")
    app = demo.app

    with step("a click on its card opens the conversation"):
        card = demo.card(name) or demo.card(name, in_view=False)
        if card is None or "chưa đọc" not in card.name:
            raise Failure(f"the card of {name!r} does not say it has unread messages")
        composer = demo.open(name)
        wait_for("the conversation read at the server",
                 lambda: demo.conversation(name)["unreadCount"] == 0)
        wait_for("the card no longer saying it has unread messages",
                 lambda: "chưa đọc" not in (demo.card(name, in_view=False).name))

    with step("Enter sends what was typed"):
        demo.send(composer, "Hello from the e2e suite", ("Return",))
        sent = demo.message_at_server(name, "the message 'Hello from the e2e suite'",
                                      lambda m: m["content"] == "Hello from the e2e suite")
        if str(sent["senderId"]) != demo.user_id:
            raise Failure(f"the message was sent by {sent['senderName']}")
        demo.row("the message just sent",
                 lambda n: spoken(n.name) == "Bạn: Hello from the e2e suite")
        wait_for("the composer emptied after sending", lambda: app.text_of(composer) == "")

    with step("Shift+Enter breaks the line; Enter sends both lines as one message"):
        before = demo.newest(name, 1)[0]["id"]
        demo.send(composer, "first line", ("shift+Return",), "second line")
        wait_for("two lines in the composer",
                 lambda: text_in(app, composer) == "first line\nsecond line")
        app.key("Return")
        sent = demo.message_at_server(name, "the two-line message",
                                      lambda m: m["content"] == "first line\nsecond line")
        newer = [m for m in demo.newest(name, 5) if int(m["id"]) > int(before)]
        if len(newer) != 1:
            raise Failure(f"Shift+Enter and Enter gave {len(newer)} messages at the server: "
                          f"{[m['content'] for m in newer]}")
        demo.row("the two-line message",
                 lambda n: spoken(n.name) == "Bạn: first line\nsecond line")

    with step("':)' and a space turn into the emoji, which is what is sent"):
        demo.send(composer, "Nice :) see you")
        wait_for("the composer showing 😊 in place of ':)'",
                 lambda: app.text_of(composer) == "Nice 😊 see you")
        app.key("Return")
        demo.message_at_server(name, "the message 'Nice 😊 see you'",
                               lambda m: m["content"] == "Nice 😊 see you")
        demo.row("the message with the emoji",
                 lambda n: spoken(n.name) == "Bạn: Nice 😊 see you")


@journey
def reply_from_the_hover_strip(step, context):
    """The hover strip's reply button, a text and Enter: the server's message answers the
    one chosen."""
    demo = Demo(context)
    target = next(m for m in demo.newest(PROJECT, 20)
                  if m["content"] == "Khách hàng hỏi khi nào có bản demo")

    with step("open the project group"):
        demo.open(PROJECT)

    with step("the hover strip's 'Trả lời' opens the reply panel, the focus in the composer"):
        row = demo.row("Ngô Thành Long's question",
                       lambda n: n.name.startswith("Ngô Thành Long: Khách hàng hỏi"))
        demo.app.click(demo.hover(row, "Trả lời"))
        demo.app.find("push button", "Hủy trả lời", what="the reply panel's close button")
        composer = demo.app.find("text", COMPOSER, match=focused,
                                 what="the focus in the composer")

    with step("typing and Enter send the reply"):
        demo.app.type("Next Friday")
        demo.app.key("Return")
        reply = demo.message_at_server(PROJECT, "the reply 'Next Friday'",
                                       lambda m: m["content"] == "Next Friday")
        if str(reply.get("replyToMessageId")) != str(target["id"]):
            raise Failure(f"the reply answers message {reply.get('replyToMessageId')!r}, not "
                          f"{target['id']}")
        demo.row("the reply", lambda n: spoken(n.name) ==
                 "Bạn, trả lời Ngô Thành Long: Next Friday")
        demo.app.gone("push button", "Hủy trả lời", what="the reply panel closing once sent")
        if demo.app.text_of(composer) != "":
            raise Failure(f"the composer still holds {demo.app.text_of(composer)!r}")


@journey
def react_through_the_pop_over(step, context):
    """The hover strip's "Thả cảm xúc", then 👍: the server has the reaction and the row
    says it."""
    demo = Demo(context)
    target = next(m for m in demo.newest(SALES) if m["senderName"] == "Tô Thanh Phong")

    with step("open the sales group"):
        demo.open(SALES)

    with step("'Thả cảm xúc' opens the quick reactions"):
        row = demo.row("Tô Thanh Phong's message", lambda n: n.name.startswith("Tô Thanh Phong:"))
        demo.app.click(demo.hover(row, "Thả cảm xúc"))
        thumb = demo.app.find("push button", "👍", what="the 👍 in the reactions pop-over")

    with step("👍 closes the pop-over and reacts"):
        demo.app.click(thumb)
        demo.app.gone("push button", "👍", what="the reactions pop-over closing")
        demo.message_at_server(SALES, "the 👍 of the demo account on the message",
                               lambda m: m["id"] == target["id"] and any(
                                   r["emoji"] == "👍" and r["count"] == 1 and r["hasReacted"]
                                   for r in m["reactions"]))
        demo.row("the message with its reaction", lambda n: n.name.startswith(
            "Tô Thanh Phong:") and "Cảm xúc: 👍 1" in n.name)


@journey
def edit_and_delete_own_message(step, context):
    """The right-click menu's "Sửa" changes one's own message through the edit dialog, and
    "Xoá" with its confirmation deletes it."""
    demo = Demo(context)
    app = demo.app

    with step("open the sales group and write a message"):
        composer = demo.open(SALES)
        demo.send(composer, "Draft of the plan", ("Return",))
        sent = demo.message_at_server(SALES, "the message 'Draft of the plan'",
                                      lambda m: m["content"] == "Draft of the plan")
        row = demo.row("the message just sent",
                       lambda n: spoken(n.name) == "Bạn: Draft of the plan")

    with step("'Sửa' opens the edit dialog with the message's text"):
        demo.menu(row, "Sửa")
        field = app.find("text", "Sửa tin nhắn", what="the edit dialog's field")
        wait_for("the message's text in the edit dialog",
                 lambda: app.text_of(field) == "Draft of the plan")

    with step("a new text and 'Lưu' edit it at the server"):
        app.click(field)
        app.key("ctrl+a")
        app.type("Final plan")
        wait_for("the new text in the edit dialog", lambda: app.text_of(field) == "Final plan")
        app.click(app.find("push button", "Lưu"))
        app.gone("text", "Sửa tin nhắn", what="the edit dialog closing")
        demo.message_at_server(SALES, "the edited message",
                               lambda m: m["id"] == sent["id"] and m["isEdited"] and
                               m["content"] == "Final plan")
        row = demo.row("the edited message",
                       lambda n: spoken(n.name) == "Bạn: Final plan, đã sửa")

    with step("'Xoá' asks first, then deletes it at the server"):
        demo.menu(row, "Xoá")
        dialog = app.find("dialog", "Xoá tin nhắn", what="the delete confirmation")
        app.click(app.find("push button", "Xoá", within=dialog))
        app.gone("dialog", "Xoá tin nhắn", what="the delete confirmation closing")
        demo.message_at_server(SALES, "the deleted message",
                               lambda m: m["id"] == sent["id"] and m["isDeleted"])
        demo.row("the deleted message's placeholder",
                 lambda n: spoken(n.name) == "Bạn: Tin nhắn đã bị xoá")


@journey
def pin_then_jump_from_the_pinned_bar(step, context):
    """"Ghim" in a message's menu pins it at the server and shows it in the pinned bar; after
    scrolling away, a click on the bar brings the message back into view."""
    demo = Demo(context)
    app = demo.app
    # The fifth newest message: in view when the conversation opens, though not the newest.
    target = demo.newest(DEV_GROUP, 5)[4]
    said = f"{target['senderName']}: {target['content']}"

    with step("open the development group"):
        demo.open(DEV_GROUP)

    with step("'Ghim' in the message's menu pins it"):
        row = demo.row(said, lambda n: spoken(n.name) == said)
        demo.menu(row, "Ghim")
        wait_for("the message among the pinned ones at the server",
                 lambda: any(m["id"] == target["id"] for m in demo.server.rest(
                     "GET", f"api/conversations/{demo.ids[DEV_GROUP]}/pinned-messages",
                     token=demo.token)[1]))
        pinned = app.find("push button", said, what=f"the pinned bar showing {said!r}")
        if pinned.description != "Tin nhắn đã ghim":
            raise Failure(f"the pinned bar's title reads {pinned.description!r}")
        demo.row("the message said to be pinned", lambda n: spoken(n.name) == said + ", đã ghim")

    with step("scrolled up until the message is out of view"):
        messages = demo.messages()
        for _ in range(20):
            if not demo.rows(lambda n: spoken(n.name).startswith(said)):
                break
            app.wheel(messages, 3)
            settled(app, "the message list coming to rest",
                    lambda: app.extents(app.find_all("list item", within=messages)[0]))
        else:
            raise Failure("the wheel did not scroll the pinned message out of view")

    with step("a click on the pinned bar brings the message back into view"):
        app.click(pinned)
        demo.row("the pinned message, back in view",
                 lambda n: spoken(n.name) == said + ", đã ghim")


@journey
def search_with_enter_shift_enter_and_escape(step, context):
    """The header's search: Enter goes to the older hit, Shift+Enter to the newer one (the
    counter says which), and Escape closes the search and gives the composer the focus."""
    demo = Demo(context, start=False)
    author = demo.peer("Ngô Thành Long")
    for word in ("one", "two", "three"):
        author.send(demo.ids[SALES], f"kiwi {word}")
    demo.start()
    app = demo.app

    def counter(text):
        return app.find("label", text, what=f"the hit counter reading {text!r}")

    with step("open the sales group and its search"):
        demo.open(SALES)
        app.click(app.find("push button", "Tìm kiếm tin nhắn"))
        field = app.find("text", SEARCH_FIELD, match=focused,
                         what="the focus in the search field")

    with step("typing finds the three hits, the newest first"):
        app.type("kiwi")
        counter("3/3")
        demo.row("the newest hit", lambda n: n.name.startswith("Ngô Thành Long: kiwi three"))

    with step("Enter moves to the older hits"):
        app.key("Return")
        counter("2/3")
        demo.row("the second hit", lambda n: n.name.startswith("Ngô Thành Long: kiwi two"))
        app.key("Return")
        counter("1/3")

    with step("Shift+Enter moves back to the newer hit"):
        app.key("shift+Return")
        counter("2/3")
        if not focused(field):
            raise Failure("the search field lost the focus while moving between hits")

    with step("Escape closes the search and gives the composer the focus"):
        app.key("Escape")
        app.gone("text", SEARCH_FIELD, what="the search field going")
        app.gone("label", what="the hit counter going")
        app.find("push button", "Tìm kiếm tin nhắn", what="the header's search button back")
        app.find("text", COMPOSER, match=focused, what="the focus in the composer")


@journey
def peer_writes_to_another_conversation(step, context):
    """While one conversation is open, a peer writes to another: its card counts the unread
    messages, the window title the total, and the server keeps them unread."""
    demo = Demo(context)
    app = demo.app
    other = "Hạ tầng và Bảo mật"
    if demo.conversation(other)["unreadCount"] != 0:
        raise Failure(f"the demo data already has unread messages in {other!r}")
    peer = demo.peer("Vũ Đức Hải")

    with step("open the sales group"):
        demo.open(SALES)
        total = wait_for("a title counting the unread messages", lambda: unread_in_title(app))

    for count, text in ((1, "Server patched tonight"), (2, "Please check the logs")):
        with step(f"message {count} of the peer to {other!r}"):
            peer.send(demo.ids[other], text)
            expected = f"{other}, {count} tin nhắn chưa đọc, Vũ Đức Hải: {text}"
            wait_for(f"the card of {other!r} reading {expected!r}",
                     lambda: any(n.name.startswith(expected) for n in app.find_all(
                         "list item", within=app.find("list", CARDS))))
            wait_for(f"the window title counting {total + count} unread messages "
                     f"(it reads {title(app)!r})",
                     lambda: title(app) == f"({total + count}) VESK Chat")
            if demo.conversation(other)["unreadCount"] != count:
                raise Failure(f"the server counts {demo.conversation(other)['unreadCount']} "
                              f"unread messages in {other!r}, not {count}")
            app.find("image", SALES, match=lambda n: n.parent.getRoleName() != "list item",
                     what=f"the chat of {SALES!r} still open")


@journey
def scroll_up_while_the_peer_writes(step, context):
    """Reading older messages while a peer writes to the same conversation: the peer's
    messages arrive below and the message being read stays where it is."""
    demo = Demo(context)
    app = demo.app
    peer = demo.peer("Trần Thị Bình")
    conversation = demo.ids[DEV_GROUP]

    # What the rows of the history's first page say: the second turn of the wheel goes
    # beyond it, into history loaded while scrolling.
    first_page = {f"{m['senderName']}: {m['content']}" for m in demo.newest(DEV_GROUP, 50)}

    with step("open the development group"):
        demo.open(DEV_GROUP)
        messages = demo.messages()

    def position(said):
        found = demo.rows(lambda n: n.name == said)
        return app.extents(found[0])[1] if found else None

    texts = iter(f"Build {n} is green" for n in range(1, 10))
    for turn, wheel_steps in enumerate((4, 20)):
        with step(f"scroll up ({wheel_steps} wheel steps)"):
            app.wheel(messages, wheel_steps)
            # The row in the middle of the view is the one being read.
            mx, my, mw, mh = app.extents(messages)

            def middle_row():
                rows = demo.rows(lambda n: True)
                return next((r.name for r in rows if app.extents(r)[1] <= my + mh // 2 <=
                             app.extents(r)[1] + app.extents(r)[3]), None)
            read = settled(app, "the list coming to rest with a row in the middle",
                           lambda: (middle_row(), position(middle_row() or "")))[0]
            y = position(read)
            if turn == 1 and spoken(read) in first_page:
                raise Failure(f"the wheel stopped at {read!r}, within the history's first page")

        with step(f"the peer writes while {read!r} is read"):
            for _ in range(2):
                text = next(texts)
                peer.send(conversation, text)
                wait_for(f"the peer's {text!r} in the card of the open conversation",
                         lambda: text in demo.card(DEV_GROUP, in_view=False).name)
                now = settled(app, "the list at rest after the peer's message",
                              lambda: position(read) or "out of view")
                if now == "out of view":
                    raise Failure(f"the message being read left the view when the peer's "
                                  f"{text!r} arrived")
                if abs(now - y) > 2:
                    raise Failure(f"the message being read moved by {now - y} px when the "
                                  f"peer's {text!r} arrived")

    with step("back down at the newest messages, the peer's are there"):
        for _ in range(30):
            if demo.rows(lambda n: n.name.startswith(f"Trần Thị Bình: {text}")):
                break
            app.wheel(messages, -6)
            settled(app, "the message list coming to rest",
                    lambda: app.extents(app.find_all("list item", within=messages)[0]))
        else:
            raise Failure(f"the peer's {text!r} is not at the bottom of the message list")


@journey
def open_a_link_in_a_message(step, context):
    """A peer's address in a message is a link named by its address; a click on it hands it
    to the system's opener (which the app logs here instead of starting a browser), and a
    script address is no link at all."""
    demo = Demo(context, start=False)
    peer = demo.peer("Ngô Thành Long")
    peer.send(demo.ids[SALES], "javascript:alert(1)")
    peer.send(demo.ids[SALES], "Tài liệu ở https://example.vn/tai-lieu nhé")
    opened = os.path.join(tempfile.mkdtemp(prefix="vesk-e2e-opened-"), "opened.txt")
    demo.app = e2e.start_app(context, demo.server, "--sso-token=vesk-demo-sso",
                             extra_env={"VESK_CHAT_OPENED_URLS": opened})
    app = demo.app
    app.find("list", CARDS, what="the conversation list")

    def handed_over():
        return open(opened).read().split() if os.path.exists(opened) else []

    with step("open the sales group"):
        demo.open(SALES)

    with step("the address shows as a link in its message"):
        row = demo.row("the message with the link",
                       lambda n: n.name.startswith("Ngô Thành Long: Tài liệu ở https://"))
        link = app.find("link", "https://example.vn/tai-lieu", within=row,
                        what="the link's node in the message")

    with step("a click on the link opens it"):
        app.click(link)
        wait_for("the address handed to the system's opener",
                 lambda: handed_over() == ["https://example.vn/tai-lieu"])

    with step("the script address is no link and opens nothing"):
        script = demo.row("the message with the script address",
                          lambda n: n.name.startswith("Ngô Thành Long: javascript:alert(1)"))
        if app.find_all("link", within=script):
            raise Failure("the script address is drawn as a link")
        x, y, w, h = app.extents(script)
        app.click(script, dx=110, dy=h - 30)
        settled(app, "nothing more handed to the opener", lambda: len(handed_over()))
        if handed_over() != ["https://example.vn/tai-lieu"]:
            raise Failure(f"the opener was handed {handed_over()!r}")


@journey
def back_to_the_newest_with_the_jump_button(step, context):
    """Scrolled up in a conversation, a round button offers the way back to the newest
    message and counts what the peer writes meanwhile; a click on it goes to the newest,
    and the button goes."""
    demo = Demo(context)
    app = demo.app
    peer = demo.peer("Trần Thị Bình")

    with step("open the development group: no jump button at the newest"):
        demo.open(DEV_GROUP)
        messages = demo.messages()
        if app.find_all("push button", JUMP):
            raise Failure("the jump button shows at the newest message")

    with step("scrolled up, the button shows"):
        app.wheel(messages, 6)
        settled(app, "the message list coming to rest",
                lambda: app.extents(app.find_all("list item", within=messages)[0]))
        button = app.find("push button", JUMP, what="the jump button")
        if button.description:
            raise Failure(f"the jump button counts {button.description!r} before anything came")

    for count, text in ((1, "Build 1 is green"), (2, "Build 2 is green")):
        with step(f"the peer writes: the button counts {count}"):
            peer.send(demo.ids[DEV_GROUP], text)
            wait_for(f"the jump button counting {count}",
                     lambda: app.find("push button", JUMP).description == str(count))

    with step("a click on the button goes to the newest message and the button goes"):
        app.click(app.find("push button", JUMP))
        demo.row("the peer's newest message in view",
                 lambda n: n.name.startswith(f"Trần Thị Bình: {text}"))
        app.gone("push button", JUMP, what="the jump button going")


if __name__ == "__main__":
    sys.exit(e2e.run())
