"""Journeys of the acceptance suite about people, files and the session: files and an avatar
through the real file dialog, a group through the member picker, a direct chat from the
contacts, hiding a conversation, signing out and in as someone else, the server restarting
under the app, and the compact layout.

    tests/e2e/run <build dir> tests/e2e/journeys_people.py [journey name ...]
"""

import os
import struct
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import vesk_e2e as e2e  # noqa: E402
from vesk_e2e import Failure, journey, wait_for  # noqa: E402

CONVERSATIONS = "Danh sách cuộc trò chuyện"
MESSAGES = "Danh sách tin nhắn"
COMPOSER = "Nhập tin nhắn"
PROJECT = "Dự án VESK Chat"
BANNER = "Đang kết nối lại…"


# ---------------------------------------------------------------- small helpers


def in_view(app, container, match):
    """Rows of `container` that match and lie inside its visible area: a list keeps rows it
    has scrolled away for reuse, and those stay in the tree."""
    x, y, w, h = app.extents(container)
    found = []
    for node in app.find_all("list item", within=container):
        try:
            nx, ny, nw, nh = app.extents(node)
            if nh > 0 and y <= ny + nh // 2 <= y + h and match(node):
                found.append(node)
        except Exception:
            continue
    return found


def type_into(app, field, text):
    """Types `text` into the focused `field` and waits until the field holds it. xdotool
    types a letter outside the keymap by mapping it onto a spare key for a moment, and an
    app that reads the key after the mapping went back sees nothing: such letters go one at
    a time, each waited for, and once more when it did not arrive."""
    expected = app.text_of(field) or ""
    run = ""
    for char in text + "\0":
        if char != "\0" and char.isascii():
            run += char
            continue
        if run:
            app.type(run)
            expected += run
            run = ""
        if char == "\0":
            break
        expected += char
        for attempt in range(3):
            e2e.xdotool("type", "--delay", "40", char)
            try:
                wait_for(f"{char!r} in the field", lambda: app.text_of(field) == expected,
                         timeout=1)
                break
            except Failure:
                if attempt == 2 or not expected.startswith(app.text_of(field) or ""):
                    raise
    wait_for(f"{text!r} typed into the field", lambda: app.text_of(field) == expected)


def cards(app):
    return app.find("list", CONVERSATIONS)


def card_names(app):
    """The conversations whose cards are in view, by their name (the spoken sentence starts
    with it, then a comma)."""
    listing = cards(app)
    return [n.name for n in in_view(app, listing, lambda n: True)]


def card(app, name, timeout=e2e.WAIT):
    return wait_for(f"the card of {name!r} in view in the conversation list",
                    lambda: next(iter(in_view(app, cards(app),
                                              lambda n: n.name.startswith(name + ","))), None),
                    timeout)


def open_conversation(app, name, word):
    """Finds a conversation as a person does when it may not be in view: a word of its name in
    the list's search field, then a click on its card."""
    field = app.find("text", "Tìm kiếm cuộc trò chuyện")
    app.click(field)
    app.type(word)
    wait_for(f"the text {word!r} in the list's search field", lambda: app.text_of(field) == word)
    app.click(card(app, name))
    return app.find("list", MESSAGES)


def message_row(app, text, timeout=e2e.WAIT):
    listing = app.find("list", MESSAGES)
    return wait_for(f"a message saying {text!r} in view in the open chat",
                    lambda: next(iter(in_view(app, listing, lambda n: text in n.name)), None),
                    timeout)


def sign_in_with_form(app, username):
    user = app.find("text", "Tên đăng nhập", what="the sign-in form's user name field")
    app.click(user)
    app.type(username)
    wait_for(f"{username!r} in the user name field", lambda: app.text_of(user) == username)
    app.click(app.find("password text", match=lambda n: n.description == "Mật khẩu",
                       what="the password field"))
    app.type(e2e.PASSWORD)
    app.click(app.find("push button", "Đăng nhập"))
    return app.find("list", CONVERSATIONS, what="the home screen after signing in")


def file_dialog(app):
    return app.find("dialog", "Open", what="Qt's file dialog")


def choose_in_file_dialog(app, folder, names):
    """Types the folder into the dialog's file-name field (Enter goes there), then the names,
    quoted as the dialog expects several, and Enter opens them."""
    dialog = file_dialog(app)
    field = app.find("text", "File name:", within=dialog)
    app.click(field)
    app.type(folder)
    wait_for("the folder in the dialog's file-name field", lambda: app.text_of(field) == folder)
    app.key("Return")
    app.find("combo box", folder, within=dialog, what=f"the dialog looking in {folder}")
    typed = " ".join(f'"{name}"' for name in names) if len(names) > 1 else names[0]
    # The field keeps the focus, emptied, once the dialog has gone into the folder.
    wait_for("the dialog's file-name field emptied", lambda: not app.text_of(field))
    app.type(typed)
    wait_for("the names in the dialog's file-name field", lambda: app.text_of(field) == typed)
    app.key("Return")
    app.gone("dialog", "Open", what="the file dialog closing")


def png(width, height, rgb):
    """A small PNG of one colour, written without any imaging library."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    row = b"\x00" + bytes(rgb) * width
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))


def conversation_named(server, token, name):
    return next((c for c in server.conversations(token) if c["name"] == name), None)


# ---------------------------------------------------------------- journeys


@journey
def attach_two_files_through_the_file_dialog(step, context):
    server = e2e.start_server(context)
    token = server.sign_in("demo")["accessToken"]
    chat = conversation_named(server, token, PROJECT)
    folder = tempfile.mkdtemp(prefix="vesk-e2e-files-")
    for name, text in (("ke-hoach.txt", "Kế hoạch tuần\n"), ("bien-ban.txt", "Biên bản họp\n")):
        with open(os.path.join(folder, name), "w") as out:
            out.write(text)
    app = e2e.start_app(context, server, "--sso-token=vesk-demo-sso")

    with step("open the project group"):
        open_conversation(app, PROJECT, "VESK")

    with step("'Đính kèm tệp' opens the file dialog"):
        app.click(app.find("push button", "Đính kèm tệp"))
        file_dialog(app)

    with step("a folder and two names typed into the dialog, Enter"):
        choose_in_file_dialog(app, folder, ["ke-hoach.txt", "bien-ban.txt"])

    with step("both files are messages at the server"):
        def sent():
            names = {(m.get("attachment") or {}).get("fileName")
                     for m in server.messages(token, chat["id"], 10)}
            return {"ke-hoach.txt", "bien-ban.txt"} <= names
        wait_for("messages with ke-hoach.txt and bien-ban.txt at the server", sent)

    with step("both files are rows of the open chat"):
        message_row(app, "ke-hoach.txt")
        message_row(app, "bien-ban.txt")


@journey
def create_a_group_through_the_member_picker(step, context):
    server = e2e.start_server(context)
    token = server.sign_in("demo")["accessToken"]
    group = "Tổ kiểm thử"
    app = e2e.start_app(context, server, "--sso-token=vesk-demo-sso")
    cards(app)

    with step("'Tạo nhóm' opens the member picker"):
        app.click(app.find("push button", "Tạo nhóm"))
        dialog = app.find("dialog", match=lambda n: bool(app.find_all("text", "Tên nhóm", n)),
                          what="the member picker with its group name field")

    with step("the group's name"):
        name_field = app.find("text", "Tên nhóm", within=dialog)
        app.click(name_field)
        type_into(app, name_field, group)

    search = app.find("text", "Tìm theo tên, tên đăng nhập, email", within=dialog)
    for person, word in (("Phạm Quốc Dũng", "Dũng"), ("Hoàng Thu Giang", "Giang")):
        with step(f"pick {person}"):
            app.click(search)
            app.key("ctrl+a", "BackSpace")
            wait_for("the search field emptied", lambda: not app.text_of(search))
            type_into(app, search, word)
            row = app.find("list item", person, within=dialog,
                           what=f"{person} among the picker's results")
            app.click(row)
            app.find(match=lambda n: n.name == "Bỏ chọn" and n.description == person,
                     within=dialog, what=f"{person} chosen (a chip to remove)")

    with step("create it"):
        app.click(app.find("push button", "Tạo nhóm", within=dialog))
        app.gone("text", "Tên nhóm", what="the member picker closing")

    with step("the group at the server, with the two people and its creator"):
        def created():
            found = conversation_named(server, token, group)
            return found and {p["displayName"] for p in found["participants"]} == {
                "Nguyễn Văn An", "Phạm Quốc Dũng", "Hoàng Thu Giang"}
        wait_for(f"the group {group!r} with its three members at the server", created)

    with step("its card in the list"):
        card(app, group)


@journey
def open_a_direct_chat_from_the_contacts(step, context):
    server = e2e.start_server(context)
    token = server.sign_in("demo")["accessToken"]
    person = "Phạm Quốc Dũng"
    if any(c["name"] == person for c in server.conversations(token)):
        raise Failure(f"the demo data already has a conversation with {person}")
    app = e2e.start_app(context, server, "--sso-token=vesk-demo-sso")
    cards(app)

    with step("'Danh bạ' shows the contacts"):
        app.click(app.find(None, "Danh bạ", match=lambda n: n.getRoleName() != "list"))
        contacts = app.find("list", "Danh bạ")

    with step(f"a click on {person} opens the direct chat"):
        app.click(app.find("list item", person, within=contacts))
        app.find("list", MESSAGES)
        app.find("text", COMPOSER)

    with step("the direct conversation exists at the server"):
        conversation = wait_for(f"a direct conversation with {person} at the server",
                                lambda: conversation_named(server, token, person))

    with step("a message written there arrives in it"):
        field = app.find("text", COMPOSER)
        app.click(field)
        app.type("Chao anh Dung")
        app.key("Return")
        wait_for("the message in the direct conversation at the server",
                 lambda: any(m.get("content") == "Chao anh Dung"
                             for m in server.messages(token, conversation["id"], 5)))
        message_row(app, "Chao anh Dung")


@journey
def change_the_avatar_through_the_file_dialog(step, context):
    server = e2e.start_server(context)
    token = server.sign_in("demo")["accessToken"]
    _, me = server.rest("GET", "api/auth/me", token=token)
    before = me["avatarUrl"]
    folder = tempfile.mkdtemp(prefix="vesk-e2e-avatar-")
    with open(os.path.join(folder, "chan-dung.png"), "wb") as out:
        out.write(png(64, 64, (30, 120, 200)))
    app = e2e.start_app(context, server, "--sso-token=vesk-demo-sso")
    cards(app)

    with step("the rail's avatar opens 'Ảnh đại diện'"):
        app.click(app.find("push button", "Nguyễn Văn An"))
        choice = app.find(None, "Chọn ảnh từ máy", what="the avatar dialog's 'Chọn ảnh từ máy'")

    with step("'Chọn ảnh từ máy' opens the file dialog"):
        app.click(choice)
        file_dialog(app)

    with step("the picture's folder and name typed into the dialog, Enter"):
        choose_in_file_dialog(app, folder, ["chan-dung.png"])

    with step("the server has a new avatar for the account"):
        def changed():
            status, answer = server.rest("GET", "api/auth/me", token=token)
            return status == 200 and answer["avatarUrl"] and answer["avatarUrl"] != before
        wait_for("a new avatarUrl at the server", changed)


@journey
def hide_a_conversation(step, context):
    server = e2e.start_server(context)
    token = server.sign_in("demo")["accessToken"]
    name = "Khối Kinh doanh"
    app = e2e.start_app(context, server, "--sso-token=vesk-demo-sso")

    with step("the card's menu offers 'Xoá cuộc trò chuyện'"):
        app.click(card(app, name), button=3)
        app.click(app.find(None, "Xoá cuộc trò chuyện",
                           match=lambda n: n.getRoleName() != "dialog",
                           what="the menu item 'Xoá cuộc trò chuyện'"))

    with step("the confirmation, confirmed"):
        confirmation = app.find("dialog", "Xoá cuộc trò chuyện")
        app.click(app.find("push button", "Xoá", within=confirmation))
        app.gone("dialog", "Xoá cuộc trò chuyện", what="the confirmation closing")

    with step("the card is gone from the list"):
        wait_for(f"the card of {name!r} leaving the list",
                 lambda: not any(n.startswith(name + ",") for n in card_names(app)))

    with step("the conversation is hidden at the server"):
        wait_for(f"{name!r} missing from the account's conversations at the server",
                 lambda: conversation_named(server, token, name) is None)


@journey
def sign_out_and_in_as_someone_else(step, context):
    server = e2e.start_server(context)
    binh = server.sign_in("binh.tran")["accessToken"]
    theirs = {c["name"] for c in server.conversations(binh)}
    their_unread = sum(c["unreadCount"] for c in server.conversations(binh))
    draft = "Ban nhap cua An"
    app = e2e.start_app(context, server)

    with step("demo signs in with the form"):
        sign_in_with_form(app, "demo")
        app.find("push button", "Nguyễn Văn An", what="the rail's avatar of Nguyễn Văn An")

    with step("a draft left in the project group"):
        open_conversation(app, PROJECT, "VESK")
        field = app.find("text", COMPOSER)
        app.click(field)
        app.type(draft)
        wait_for("the draft in the composer", lambda: app.text_of(field) == draft)

    with step("'Tài khoản', then 'Đăng xuất', confirmed"):
        app.click(app.find(None, "Tài khoản"))
        app.click(app.find("list item", "Đăng xuất"))
        confirmation = app.find("dialog", "Đăng xuất")
        app.click(app.find("push button", "Đăng xuất", within=confirmation))

    with step("the sign-in form, as Trần Thị Bình"):
        sign_in_with_form(app, "binh.tran")

    with step("the rail shows Trần Thị Bình, not Nguyễn Văn An"):
        app.find("push button", "Trần Thị Bình", what="the rail's avatar of Trần Thị Bình")
        if app.find_all("push button", "Nguyễn Văn An"):
            raise Failure("the rail still shows Nguyễn Văn An's avatar")

    with step("the conversation list is Trần Thị Bình's"):
        def listed():
            names = [n.split(",")[0] for n in card_names(app)]
            return len(names) >= min(5, len(theirs)) and names
        names = wait_for("Trần Thị Bình's conversations in the list", listed)
        strangers = [n for n in names if n not in theirs]
        if strangers:
            raise Failure(f"the list shows conversations Trần Thị Bình is not in: {strangers}")

    with step("the window's title counts Trần Thị Bình's unread messages"):
        title = f"({their_unread}) VESK Chat"
        app.find("frame", title, what=f"the window titled {title!r}")

    with step("no draft of Nguyễn Văn An in the project group"):
        open_conversation(app, PROJECT, "VESK")
        field = app.find("text", COMPOSER)
        message_row(app, "Em gửi thêm ảnh")
        if app.text_of(field):
            raise Failure(f"the composer holds {app.text_of(field)!r} after the change of user")


@journey
def the_app_recovers_when_the_server_restarts(step, context):
    server = e2e.start_server(context)
    app = e2e.start_app(context, server, "--sso-token=vesk-demo-sso")
    token = server.sign_in("demo")["accessToken"]
    chat = conversation_named(server, token, PROJECT)

    with step("the project group open"):
        open_conversation(app, PROJECT, "VESK")
        message_row(app, "Em gửi thêm ảnh")

    with step("the server goes: the banner says it is reconnecting"):
        # Stopped and started again in two halves of a restart, on the same port and data,
        # so the banner is seen while the server is away.
        server.stop()
        app.find(None, BANNER, what=f"the banner {BANNER!r}")
        server.start()

    with step("the server is back: the banner goes by itself"):
        app.gone(None, BANNER, timeout=30, what="the banner going after the reconnection")

    with step("a peer's new message arrives in the open chat"):
        peer = e2e.Peer(server, "binh.tran")
        peer.send(chat["id"], "Máy chủ chạy lại rồi")
        message_row(app, "Máy chủ chạy lại rồi")


@journey
def compact_open_reply_and_back(step, context):
    server = e2e.start_server(context)
    token = server.sign_in("demo")["accessToken"]
    chat = conversation_named(server, token, PROJECT)
    app = e2e.start_app(context, server, "--sso-token=vesk-demo-sso", "--compact")

    with step("open the project group from the compact list"):
        cards(app)
        open_conversation(app, PROJECT, "VESK")
        app.find("push button", "Quay lại")

    with step("reply to Ngô Thành Long's message through its menu"):
        row = message_row(app, "Khách hàng hỏi khi nào có bản demo")
        app.click(row, button=3)
        app.click(app.find(None, "Trả lời", what="the message menu's 'Trả lời'"))
        # The preview's button is in the tree even when it takes no room.
        app.find("push button", "Hủy trả lời", match=lambda n: app.extents(n)[3] > 0,
                 what="the reply preview above the field")

    with step("write the reply and send it"):
        field = app.find("text", COMPOSER)
        app.click(field)
        app.type("Tuan sau anh nhe")
        app.click(app.find("push button", "Gửi"))
        target = next(m for m in server.messages(token, chat["id"], 20)
                      if m.get("content") == "Khách hàng hỏi khi nào có bản demo")

        def replied():
            return any(m.get("content") == "Tuan sau anh nhe"
                       and str(m.get("replyToMessageId")) == str(target["id"])
                       for m in server.messages(token, chat["id"], 5))
        wait_for("the reply to Ngô Thành Long's message at the server", replied)
        message_row(app, "trả lời Ngô Thành Long: Tuan sau anh nhe")

    with step("back to the list"):
        app.click(app.find("push button", "Quay lại"))
        card(app, PROJECT)
        app.gone("list", MESSAGES, what="the chat screen leaving")


if __name__ == "__main__":
    sys.exit(e2e.run())
