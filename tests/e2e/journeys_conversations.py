"""Journeys of the acceptance suite around what the conversation list keeps for its user:
muting a conversation from its card's menu, and the draft a card shows. Each uses the running app as a
person does (pointer and keys) and checks what the screen (the accessibility tree), the
window title and the desktop's notification service see.

    tests/e2e/run <build dir> tests/e2e/journeys_conversations.py [journey name ...]
"""

import os
import re
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

import vesk_e2e as e2e  # noqa: E402
from vesk_e2e import Failure, journey, wait_for  # noqa: E402

CARDS = "Danh sách cuộc trò chuyện"
COMPOSER = "Nhập tin nhắn"
MUTE = "Tắt thông báo"
UNMUTE = "Bật thông báo"
MUTED = "đã tắt thông báo"
QUIET_GROUP = "Hạ tầng và Bảo mật"
PEER = "Vũ Đức Hải"

# The desktop's notification service, played on the session's private bus by a child
# process: it prints one line for each notification it is asked to show.
NOTIFICATION_SERVICE = r'''
import sys
from gi.repository import Gio, GLib

XML = """<node><interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
</interface></node>"""
shown = [0]


def call(connection, sender, path, interface, method, parameters, invocation):
    if method == "Notify":
        shown[0] += 1
        print("notify\t" + parameters[3] + "\t" + parameters[4], flush=True)
        invocation.return_value(GLib.Variant("(u)", (shown[0],)))
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
    else:
        invocation.return_value(None)


def acquired(connection, name):
    connection.register_object("/org/freedesktop/Notifications",
                               Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0], call, None, None)
    print("ready", flush=True)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications",
                 Gio.BusNameOwnerFlags.NONE, None, acquired, lambda *a: sys.exit(1))
GLib.MainLoop().run()
'''


class Notifications:
    """The notifications the app asked the desktop to show, as (title, body)."""

    def __init__(self, context):
        self.shown = []
        self.ready = threading.Event()
        self.process = subprocess.Popen(["/usr/bin/python3", "-c", NOTIFICATION_SERVICE],
                                        stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self._read, daemon=True).start()
        if not self.ready.wait(10):
            raise Failure("the notification service did not start on the session bus")

    def _read(self):
        for line in self.process.stdout:
            if line.startswith("ready"):
                self.ready.set()
            elif line.startswith("notify\t"):
                _, title, body = line.rstrip("\n").split("\t", 2)
                self.shown.append((title, body))

    def stop(self):
        self.process.terminate()
        self.process.wait(5)


def title(app):
    return app.root.getChildAtIndex(0).name


def unread_in_title(app):
    """The unread count the window title shows ("(3) VESK Chat"), 0 without one."""
    found = re.match(r"\((\d+)\) ", title(app))
    return int(found.group(1)) if found else 0


def window_active(app):
    return app.root.getChildAtIndex(0).getState().contains(pyatspi.STATE_ACTIVE)


def focus_away(app):
    """The keyboard focus leaves the app's window for the desktop, as when the person turns
    to another application."""
    root = subprocess.run(["xwininfo", "-root"], check=True, capture_output=True,
                          text=True).stdout
    root_id = re.search(r"Window id: (0x[0-9a-f]+)", root).group(1)
    e2e.xdotool("windowfocus", root_id)
    wait_for("the app's window in the background", lambda: not window_active(app))


def card(app, name):
    cards = app.find("list", CARDS)
    return app.find("list item", within=cards, match=lambda n: n.name.startswith(name + ","),
                    what=f"the card of {name!r}")


def choose_from_card_menu(app, name, entry):
    """A right click on the conversation's card, then its menu's entry."""
    app.click(card(app, name), button=3)
    # The menu is a popup: its entries are list items of its popup menu node.
    in_menu = lambda n: n.parent.getRoleName() == "popup menu"  # noqa: E731
    app.click(app.find("list item", entry, match=in_menu,
                       what=f"the entry {entry!r} of the card's menu"))
    wait_for("the card's menu closing",
             lambda: not app.find_all("list item", entry, match=in_menu))


@journey
def muted_conversation_stays_quiet(step, context):
    """"Tắt thông báo" on a card's menu: the peer's message there shows no notification and
    leaves the window title's count alone, while the card still counts it and says it is
    muted. "Bật thông báo" puts the count back in the title, and the next message notifies."""
    notifications = Notifications(context)
    try:
        server = e2e.start_server(context)
        answer = server.sign_in("demo")
        token = answer["accessToken"]
        ids = {c["name"]: str(c["id"]) for c in server.conversations(token)}
        status, contacts = server.rest("GET", "api/users/contacts", token=token)
        usernames = {user["displayName"]: user["username"] for department in contacts
                     for division in department["divisions"] for user in division["users"]}
        peer = e2e.Peer(server, usernames[PEER])
        app = e2e.start_app(context, server, "--sso-token=vesk-demo-sso")
        app.find("list", CARDS, what="the conversation list")

        with step("mute the group from its card's menu"):
            total = wait_for("a title counting the unread messages",
                             lambda: unread_in_title(app) or None)
            choose_from_card_menu(app, QUIET_GROUP, MUTE)
            wait_for(f"the card of {QUIET_GROUP!r} saying it is muted",
                     lambda: MUTED in card(app, QUIET_GROUP).name)

        with step("the peer writes while the window is in the background"):
            focus_away(app)
            peer.send(ids[QUIET_GROUP], "Server patched tonight")
            wait_for(f"the card of {QUIET_GROUP!r} counting the message",
                     lambda: "1 tin nhắn chưa đọc" in card(app, QUIET_GROUP).name
                     and "Server patched tonight" in card(app, QUIET_GROUP).name)
            # The card already shows the message: a notification would have been asked for.
            if notifications.shown:
                raise Failure(f"a muted conversation notified: {notifications.shown}")
            if unread_in_title(app) != total:
                raise Failure(f"the title reads {title(app)!r}, not ({total}) VESK Chat")
            app.screenshot(os.path.join(e2e.ARTIFACTS, "muted_conversation_counts_quietly.png"))

        with step("unmute: the count is back in the title"):
            choose_from_card_menu(app, QUIET_GROUP, UNMUTE)
            wait_for(f"the title counting {total + 1} (it reads {title(app)!r})",
                     lambda: unread_in_title(app) == total + 1)
            wait_for(f"the card of {QUIET_GROUP!r} no longer muted",
                     lambda: MUTED not in card(app, QUIET_GROUP).name)

        with step("the next message notifies"):
            focus_away(app)
            peer.send(ids[QUIET_GROUP], "Please check the logs")
            wait_for("a notification of the message",
                     lambda: any(body == "Please check the logs"
                                 for _, body in notifications.shown))
            wait_for(f"the title counting {total + 2}", lambda: unread_in_title(app) == total + 2)
            # The service hears the app's requests in order: one asked for while muted
            # would be here before this one.
            bodies = [body for _, body in notifications.shown]
            if bodies != ["Please check the logs"]:
                raise Failure(f"the notifications shown were {bodies}")
    finally:
        notifications.stop()
    app.screenshot(os.path.join(e2e.ARTIFACTS, "muted_conversation_stays_quiet.png"))



@journey
def draft_shows_on_its_card(step, context):
    """Text left in one conversation's composer shows on its card after "Bản nháp: " once
    another conversation is open, and goes when it is sent; the card keeps its place."""
    server = e2e.start_server(context)
    app = e2e.start_app(context, server, "--sso-token=vesk-demo-sso")
    app.find("list", CARDS, what="the conversation list")
    sales, other = "Khối Kinh doanh", "Lê Minh Chi"
    # Plain letters: xdotool types a letter outside the keymap through a key it remaps
    # for the moment, and a quick typist of those may lose one.
    draft = "Chieu nay em gui bao gia"

    def order():
        return [n.name.split(",")[0] for n in app.find_all("list item", within=app.find("list", CARDS))]

    with step(f"type in {sales!r} and open {other!r}"):
        app.click(card(app, sales))
        composer = app.find("text", COMPOSER, what="the composer")
        app.click(composer)
        app.type(draft)
        wait_for("the draft in the composer", lambda: app.text_of(composer) == draft)
        before = order()
        app.click(card(app, other))
        wait_for(f"the card of {sales!r} saying the draft",
                 lambda: f"Bản nháp: {draft}" in card(app, sales).name)
        if order() != before:
            raise Failure(f"the draft moved the cards: {before} became {order()}")
        app.screenshot(os.path.join(e2e.ARTIFACTS, "draft_shows_on_its_card.png"))

    with step("back and sent: the card shows the message"):
        app.click(card(app, sales))
        composer = app.find("text", COMPOSER, what="the composer")
        wait_for("the draft back in the composer", lambda: app.text_of(composer) == draft)
        app.click(composer)
        app.key("Return")
        wait_for(f"the card of {sales!r} without the draft, the message sent",
                 lambda: "Bản nháp" not in card(app, sales).name
                 and f"Bạn: {draft}" in card(app, sales).name)


if __name__ == "__main__":
    sys.exit(e2e.run())
