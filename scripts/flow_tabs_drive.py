#!/usr/bin/env python3
"""Drives a day of sign-ins for scripts/check-flow-tabs.sh and counts the browser's tabs.

The program is driven through its test-hook channel (scripts/soak_drive.py's Program), the
browser, a real Chromium, through its DevTools port: the pages are answered with the browser's
own input events, as a trader's clicks and keys, so that the browser treats them as the trader's.
After each step every sign-in and connect page has had the time to take the place of the one
before, and the browser must hold one tab. It fails on a step that leaves more than one, or when
the program or a page does not come.
"""

import argparse
import base64
import json
import os
import socket
import struct
import sys
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from soak_drive import Failure, Program, exit_status  # noqa: E402

# The rail's routes by their bar items.
SETTINGS = "bar-item-5"
BOT = "bar-item-6"
DAY = ["github", "connect", "sign-out", "github", "sign-out", "google", "sign-out", "apple",
       "sign-out", "cancel-google", "cancel-github", "cancel-apple", "github"]


def log(message):
    print(time.strftime("%H:%M:%S") + " flow tabs: " + message, flush=True)


class Page:
    """One tab's page over the DevTools protocol's WebSocket."""

    def __init__(self, target):
        address = target["webSocketDebuggerUrl"][len("ws://"):]
        host_port, path = address.split("/", 1)
        host, port = host_port.split(":")
        self.socket = socket.create_connection((host, int(port)), timeout=10)
        key = base64.b64encode(os.urandom(16)).decode()
        self.socket.sendall((f"GET /{path} HTTP/1.1\r\nHost: {host_port}\r\nUpgrade: websocket\r\n"
                             f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                             "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            head += self.socket.recv(1)
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise Failure("DevTools refused the page's connection")
        self.last_id = 0

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.socket.close()

    def _send(self, text):
        data = text.encode()
        mask = os.urandom(4)
        length = len(data)
        if length < 126:
            header = bytes([0x81, 0x80 | length])
        elif length < 65536:
            header = bytes([0x81, 0x80 | 126]) + struct.pack(">H", length)
        else:
            header = bytes([0x81, 0x80 | 127]) + struct.pack(">Q", length)
        self.socket.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def _exactly(self, count):
        data = b""
        while len(data) < count:
            chunk = self.socket.recv(count - len(data))
            if not chunk:
                raise Failure("DevTools closed the page's connection")
            data += chunk
        return data

    def _receive(self):
        length = self._exactly(2)[1] & 0x7F
        if length == 126:
            length = struct.unpack(">H", self._exactly(2))[0]
        elif length == 127:
            length = struct.unpack(">Q", self._exactly(8))[0]
        return json.loads(self._exactly(length).decode(errors="replace"))

    def call(self, method, **params):
        self.last_id += 1
        self._send(json.dumps({"id": self.last_id, "method": method, "params": params}))
        while True:
            message = self._receive()
            if message.get("id") == self.last_id:
                if "error" in message:
                    raise Failure(f"{method}: {message['error']}")
                return message.get("result", {})

    def centre_of(self, selector):
        found = self.call("Runtime.evaluate", returnByValue=True, expression=(
            "(function () { var r = document.querySelector(%s).getBoundingClientRect();"
            " return [r.left + r.width / 2, r.top + r.height / 2]; })()" % json.dumps(selector)))
        return found["result"]["value"]

    def click(self, selector):
        self.call("Page.bringToFront")
        x, y = self.centre_of(selector)
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left",
                      clickCount=1)

    def type_and_enter(self, selector, text):
        self.click(selector)
        self.call("Input.insertText", text=text)
        self.call("Input.dispatchKeyEvent", type="keyDown", key="Enter", code="Enter",
                  windowsVirtualKeyCode=13, text="\r")
        self.call("Input.dispatchKeyEvent", type="keyUp", key="Enter", code="Enter",
                  windowsVirtualKeyCode=13)


class Day:
    def __init__(self, program, devtools):
        self.p = program
        self.devtools = devtools
        self.counts = []

    def tabs(self):
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{self.devtools}/json/list") as reply:
                return [t for t in json.load(reply) if t["type"] == "page"]
        except OSError as error:
            raise Failure(f"the browser's DevTools do not answer ({error})")

    def tab_titled(self, prefix, within=60):
        end = time.monotonic() + within
        while time.monotonic() < end:
            try:
                tabs = self.tabs()
            except Failure:
                tabs = []  # the browser is still starting
            for tab in tabs:
                if tab["title"].startswith(prefix):
                    return tab
            time.sleep(0.3)
        raise Failure(f"the browser shows no page \"{prefix}…\"")

    def answer(self, button, title, trader):
        self.p.wait_shown(button, 60)
        self.p.click(button)
        tab = self.tab_titled(title)
        time.sleep(1)  # the page's field has the focus
        with Page(tab) as page:
            if trader is None:
                page.click("button[name=cancel]")
            else:
                page.type_and_enter("input[name=trader]", trader)

    def signed_in(self, name=None):
        self.p.wait_for(lambda: self.p.route().split("?")[0] not in ("", "/"), "the sign-in", 60)
        if self.p.route().startswith("/username"):
            self.p.call("key username-field Ctrl+A")
            self.p.call(f"type username-field {name}")
            self.p.wait_for(self.claimed, "the name", 30)

    def claimed(self):
        """Continue, once the name is checked free; whether the name step is left."""
        if not self.p.route().startswith("/username"):
            return True
        try:
            self.p.clicked("username-continue")
        except Failure:
            pass  # the step went meanwhile
        return False

    def connect(self):
        self.p.click(BOT)
        first = self.p.first_shown(["first-visit-build-with-ai", "openrouter-connect-button"], 60)
        self.p.click(first)
        tab = self.tab_titled("Authorize")
        time.sleep(1)
        with Page(tab) as page:
            page.click("button[value=allow]")
        self.tab_titled("Connected")
        consent = self.p.first_shown(["strategy-consent-agree", "strategy-chat-input"], 60)
        if consent == "strategy-consent-agree":
            self.p.click(consent)

    def sign_out(self):
        self.p.click(SETTINGS)
        self.p.wait_shown("settings-sign-out")
        self.p.click("settings-sign-out")
        self.p.wait_shown("sign-out-confirm")
        self.p.click("sign-out-confirm")
        self.p.wait_shown("sign-in-github", 30)

    def step(self, step):
        if step == "github":
            self.answer("sign-in-github", "Sign in with GitHub", "tabby")
            self.signed_in("tabby_gh")
        elif step == "google":
            self.answer("sign-in-google", "Sign in with Google", "tabby")
            self.signed_in("tabby_g")
        elif step == "apple":
            self.answer("sign-in-apple", "Sign in with Apple", "tabby")
            self.signed_in("tabby_a")
        elif step.startswith("cancel-"):
            provider = step[len("cancel-"):]
            title = {"github": "GitHub", "google": "Google", "apple": "Apple"}[provider]
            self.answer(f"sign-in-{provider}", f"Sign in with {title}", None)
            self.tab_titled("Not signed in")
        elif step == "connect":
            self.connect()
        elif step == "sign-out":
            self.sign_out()

    def run(self, steps):
        self.p.wait_for(lambda: self.p.process(), "the program's start", 3600)
        self.p.pid = self.p.process()
        self.p.wait_for(self.p.reachable, "the test-hook channel", 120)
        self.p.wait_shown("sign-in-github", 300)
        if self.p.has("consent-decline"):
            self.p.click("consent-decline")
        for step in steps:
            self.step(step)
            time.sleep(4)  # the older pages' watch runs once a second
            titles = [tab["title"] for tab in self.tabs()]
            log(f"after {step}: {len(titles)} tab(s): " + " | ".join(titles))
            if len(titles) > 1:
                raise Failure(f"{len(titles)} tabs after {step}: " + " | ".join(titles))
        log(f"one tab after each of {len(steps)} steps")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--hooks", required=True)
    parser.add_argument("--run-pid", type=int, required=True)
    parser.add_argument("--devtools", type=int, required=True)
    parser.add_argument("--steps", default=",".join(DAY))
    args = parser.parse_args()
    day = Day(Program(args.hooks, args.run_pid, 20), args.devtools)
    return exit_status(lambda: day.run(args.steps.split(",")), log)


if __name__ == "__main__":
    sys.exit(main())
