"""Drives the built VESK Chat the way a person does: it finds controls in the accessibility
tree by role and name, acts with real pointer and key events (XTest through xdotool), and
checks what the screen and the reference server show.

Runs inside tests/e2e/run, which provides the X display, the session bus, the keyring and the
accessibility bus. Needs Debian's python3-pyatspi, so it runs under /usr/bin/python3.
"""

import contextlib
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.error
import urllib.request

import pyatspi

BUILD = os.environ.get("VESK_E2E_BUILD", "build")
HERE = os.environ.get("VESK_E2E_HERE", os.path.dirname(os.path.abspath(__file__)))
ARTIFACTS = os.environ.get("VESK_E2E_ARTIFACTS", os.path.join(BUILD, "e2e-artifacts"))
PASSWORD = "Demo@123"
# Every wait is for a condition; this is only how long a condition may take at most.
WAIT = float(os.environ.get("VESK_E2E_WAIT", "15"))


class Failure(Exception):
    """A journey step did not see what a person would have seen."""


def wait_for(what, probe, timeout=WAIT, interval=0.05):
    """Polls probe() until it returns something truthy; fails naming `what` otherwise."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = probe()
            if value:
                return value
        except Exception as error:  # a node vanishing mid-walk is normal while screens change
            last_error = error
        if time.monotonic() > deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            raise Failure(f"{what} did not happen within {timeout:.0f} s{detail}")
        time.sleep(interval)


# ---------------------------------------------------------------- the reference server


class Server:
    """The reference server on a free loopback port, with its data in a folder of its own so
    that it can be restarted on the same data, and its test hooks on."""

    def __init__(self, demo=True):
        self.binary = os.path.join(BUILD, "devserver", "vesk-devserver")
        self.data_dir = tempfile.mkdtemp(prefix="vesk-e2e-server-")
        self.demo = demo
        self.port = 0
        self.process = None
        self.url = None
        self.start()

    def start(self):
        args = [self.binary, "--bind", "127.0.0.1", "--port", str(self.port), "--data-dir",
                self.data_dir, "--test-hooks"]
        if self.demo:
            args.append("--demo")
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True)
        line = self.process.stdout.readline()
        if not line.startswith("listening "):
            raise Failure(f"the reference server did not start: {line!r}")
        self.url = line.split()[1].rstrip("/") + "/"
        self.port = int(self.url.rsplit(":", 1)[1].strip("/"))

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def restart(self):
        """Stops and starts the server on the same port and data: its signing key is new, so
        every access token issued before is refused, as after a key rotation."""
        self.stop()
        self.start()

    def rest(self, method, path, body=None, token=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.url + path, data=data, method=method)
        request.add_header("Content-Type", "application/json")
        if token:
            request.add_header("Authorization", "Bearer " + token)
        try:
            with urllib.request.urlopen(request, timeout=10) as answer:
                raw = answer.read()
                return answer.status, (json.loads(raw) if raw else None)
        except urllib.error.HTTPError as error:
            raw = error.read()
            try:
                return error.code, json.loads(raw)
            except ValueError:
                return error.code, raw.decode(errors="replace")

    def sign_in(self, username, password=PASSWORD):
        status, answer = self.rest("POST", "api/auth/login",
                                   {"username": username, "password": password})
        if status != 200:
            raise Failure(f"signing {username} in at the server answered {status}")
        return answer

    def messages(self, token, conversation_id, page_size=50):
        status, answer = self.rest(
            "GET", f"api/conversations/{conversation_id}/messages?pageSize={page_size}",
            token=token)
        if status != 200:
            raise Failure(f"reading conversation {conversation_id} answered {status}")
        return answer

    def conversations(self, token):
        status, answer = self.rest("GET", "api/conversations", token=token)
        if status != 200:
            raise Failure(f"reading the conversations answered {status}")
        return answer


class Peer:
    """Another signed-in person, speaking to the hub through the official JavaScript client."""

    def __init__(self, server, username):
        self.server = server
        self.username = username
        self.token = server.sign_in(username)["accessToken"]

    def invoke(self, method, *arguments):
        script = os.path.join(HERE, "peer.mjs")
        env = dict(os.environ, NODE_PATH=os.path.join(HERE, "..", "conformance", "node_modules"))
        result = subprocess.run(
            ["node", script, self.server.url, self.token, method, json.dumps(list(arguments))],
            capture_output=True, text=True, timeout=30, env=env)
        if result.returncode != 0:
            raise Failure(f"{self.username} calling {method} failed: {result.stderr.strip()}")
        return json.loads(result.stdout) if result.stdout.strip() else None

    def send(self, conversation_id, text):
        return self.invoke("SendMessage", {"conversationId": conversation_id, "content": text,
                                           "type": 0, "replyToMessageId": None})


# ---------------------------------------------------------------- the app


def _states(node):
    return node.getState()


def describe(node):
    try:
        return f"{node.getRoleName()} {node.name!r}"
    except Exception:
        return "<gone>"


class App:
    """One running vesk-chat, seen through its accessibility tree."""

    def __init__(self, server, args=(), home=None, extra_env=None):
        self.server = server
        self.home = home or tempfile.mkdtemp(prefix="vesk-e2e-home-")
        env = dict(os.environ)
        for name, sub in (("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"),
                          ("XDG_CACHE_HOME", "cache")):
            path = os.path.join(self.home, sub)
            os.makedirs(path, exist_ok=True)
            env[name] = path
        env["VESK_CHAT_SERVER_URL"] = server.url
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        env.pop("QT_QPA_PLATFORM", None)
        env.update(extra_env or {})
        self.log_path = os.path.join(self.home, "app.log")
        self.log = open(self.log_path, "w")
        binary = os.path.join(BUILD, "src", "vesk-chat")
        self.process = subprocess.Popen([binary, *args], env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT)
        self.root = wait_for("the app's window in the accessibility tree", self._find_root)

    def _find_root(self):
        if self.process.poll() is not None:
            raise Failure(f"the app ended with status {self.process.returncode}")
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            try:
                if app is not None and app.get_process_id() == self.process.pid:
                    return app
            except Exception:
                continue
        return None

    def quit(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()

    # -- finding

    def nodes(self, within=None, showing=True):
        """Every node under `within` (the app by default); with showing=True only the parts a
        person can see, skipping hidden subtrees."""
        stack = [within or self.root]
        while stack:
            node = stack.pop()
            if node is None:
                continue
            try:
                if showing and node is not self.root and not _states(node).contains(
                        pyatspi.STATE_SHOWING):
                    continue
                yield node
                children = [node.getChildAtIndex(i) for i in range(node.childCount)]
            except Exception:
                continue
            stack.extend(reversed(children))

    def find_all(self, role=None, name=None, within=None, showing=True, match=None):
        found = []
        for node in self.nodes(within, showing):
            try:
                if role is not None and node.getRoleName() != role:
                    continue
                if name is not None and node.name != name:
                    continue
                if match is not None and not match(node):
                    continue
            except Exception:
                continue
            found.append(node)
        return found

    def find(self, role=None, name=None, within=None, timeout=WAIT, match=None, what=None):
        label = what or " ".join(x for x in (role, repr(name) if name is not None else None) if x)
        return wait_for(label, lambda: next(iter(self.find_all(role, name, within, True, match)),
                                            None), timeout)

    def gone(self, role=None, name=None, within=None, timeout=WAIT, what=None):
        label = what or f"{role} {name!r} going away"
        wait_for(label, lambda: not self.find_all(role, name, within), timeout)

    def focused(self):
        """The control that has the keyboard. A page, a list, a menu or a dialog is a focus
        scope and is focused with it, so the deepest focused node is the one (the walk goes
        parents first)."""
        found = None
        for node in self.nodes():
            try:
                if _states(node).contains(pyatspi.STATE_FOCUSED) and node.getRoleName() not in (
                        "frame", "layered pane", "filler", "panel"):
                    found = node
            except Exception:
                continue
        return found

    # -- acting (real events: XTest through xdotool)

    @staticmethod
    def extents(node):
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return box.x, box.y, box.width, box.height

    def point(self, node, dx=None, dy=None):
        x, y, w, h = self.extents(node)
        if w <= 0 or h <= 0:
            raise Failure(f"{describe(node)} has no area to point at")
        return x + (w // 2 if dx is None else dx), y + (h // 2 if dy is None else dy)

    def hover(self, node, dx=None, dy=None):
        x, y = self.point(node, dx, dy)
        # xdotool's own --sync waits for the pointer to move, which takes ~15 s when it is
        # already there; asking where it is costs a round trip instead.
        xdotool("mousemove", str(x), str(y))
        wait_for(f"the pointer at {x},{y}", lambda: pointer() == (x, y), timeout=5, interval=0.01)

    def click(self, node, button=1, dx=None, dy=None):
        self.hover(node, dx, dy)
        time.sleep(0.05)  # let the hover reach the item before the press, as a hand would
        xdotool("click", str(button))

    def wheel(self, node, steps):
        """Turns the wheel over `node`: positive steps scroll towards older content (up)."""
        self.hover(node)
        xdotool("sleep", "0.05", "click", "--repeat", str(abs(steps)), "--delay", "30",
                "4" if steps > 0 else "5")

    def key(self, *keys):
        xdotool("key", "--clearmodifiers", *keys)

    def type(self, text):
        xdotool("type", "--delay", "8", text)

    def text_of(self, node):
        try:
            t = node.queryText()
            return t.getText(0, t.characterCount)
        except NotImplementedError:
            return node.name

    def screenshot(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run(["import", "-window", "root", path], check=False,
                       stderr=subprocess.DEVNULL)
        return path


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def pointer():
    out = subprocess.run(["xdotool", "getmouselocation", "--shell"], check=True,
                         capture_output=True, text=True).stdout
    values = dict(line.split("=", 1) for line in out.split())
    return int(values["X"]), int(values["Y"])


# ---------------------------------------------------------------- journeys

_journeys = []


def journey(function):
    _journeys.append(function)
    return function


class Steps:
    """Names the step a journey is in, so that a failure says where it happened."""

    def __init__(self):
        self.current = "start"

    @contextlib.contextmanager
    def __call__(self, name):
        self.current = name
        yield


def run(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    wanted = set(argv)
    failures = 0
    for function in _journeys:
        name = function.__name__
        if wanted and name not in wanted:
            continue
        steps = Steps()
        started = time.monotonic()
        context = {"apps": [], "servers": []}
        try:
            function(steps, context)
            print(f"PASS {name} ({time.monotonic() - started:.1f} s)", flush=True)
        except Exception as error:
            failures += 1
            shot = os.path.join(ARTIFACTS, f"{name}.png")
            for app in context["apps"]:
                with contextlib.suppress(Exception):
                    app.screenshot(shot)
                    break
            kind = "" if isinstance(error, Failure) else f"{type(error).__name__}: "
            print(f"FAIL {name}, step '{steps.current}': {kind}{error}\n  screenshot: {shot}",
                  flush=True)
            if not isinstance(error, Failure):
                traceback.print_exc()
            for app in context["apps"]:
                with contextlib.suppress(Exception):
                    print(f"  app log ({app.log_path}):")
                    print("    " + open(app.log_path).read()[-3000:].replace("\n", "\n    "))
        finally:
            for app in context["apps"]:
                with contextlib.suppress(Exception):
                    app.quit()
            for server in context["servers"]:
                with contextlib.suppress(Exception):
                    server.stop()
    return 1 if failures else 0


def start_server(context, **kwargs):
    server = Server(**kwargs)
    context["servers"].append(server)
    return server


def start_app(context, server, *args, **kwargs):
    app = App(server, args, **kwargs)
    context["apps"].append(app)
    return app
