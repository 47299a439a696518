#!/usr/bin/env python3
"""Drives the running program for scripts/soak.sh through its test-hook channel.

It signs in, then goes round and round until the time is up: every route of the rail, the
chart's crosshair, languages picked in Settings (Japanese and Korean among them), a market order,
a backtest, a bot started, an assistant message and the phone layout, with idle gaps longer than
the threads of Qt's pool wait for work between them. It fails
when the program ends on its own, when its window does not answer within a while, or when an
action finds no control to act on. Controls are found by their object names, never by screen
positions.
"""

import argparse
import os
import socket
import subprocess
import sys
import time

BRANCHES = ["/floor", "/heatmap", "/rivals", "/leaderboard", "/journal", "/settings", "/bot"]

# The settings' language box: entry 0 is "System", then the 19 languages in the program's order,
# each named in its own words.
LANGUAGE_ENTRIES = {"en": (1, "English"), "ar": (2, "العربية"), "de": (4, "Deutsch"),
                    "ja": (12, "日本語"), "ko": (13, "한국어")}
# Each round's picks: out of Japanese and Korean into languages whose texts are built by then
# (the pick takes effect inside the box's own signals), ja -> en, en -> de and de -> ar among
# them; back in English at the end.
LANGUAGE_ROUND = ["ja", "en", "de", "ar", "ko", "ja", "ko", "en"]
# The settings page and the floor are kept on screenshots once a round in these.
SHOWN_LANGUAGES = ("en", "de", "ar", "ja")


class Failure(Exception):
    pass


def log(message):
    print(time.strftime("%H:%M:%S") + " soak: " + message, flush=True)


class Program:
    """The program's process, found in the run's session, and its test-hook channel."""

    def __init__(self, hooks, run_pid, answer_within):
        self.hooks = hooks
        self.run_pid = run_pid
        self.answer_within = answer_within
        self.connection = None
        self.pid = None

    def process(self):
        """The program's pid, or none while it is not running."""
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
                with open(f"/proc/{entry}/comm") as comm:
                    name = comm.read().strip()
            except OSError:
                continue
            # fields[3] is the session: run.sh started one of its own.
            if name == "Plovermint" and int(fields[3]) == self.run_pid:
                return int(entry)
        return None

    def alive(self):
        return self.pid is not None and os.path.exists(f"/proc/{self.pid}")

    def check_alive(self):
        if not self.alive():
            raise Failure("the program ended on its own (a crash?)")

    def call(self, line, timeout=None):
        """The answer's value; Failure on an error answer or no answer in time."""
        timeout = timeout or self.answer_within
        started = time.monotonic()
        try:
            if self.connection is None:
                self.connection = socket.socket(socket.AF_UNIX)
                self.connection.settimeout(timeout)
                self.connection.connect(self.hooks)
                self.reader = self.connection.makefile("rb")
            self.connection.settimeout(timeout)
            self.connection.sendall(line.encode() + b"\n")
            answer = self.reader.readline().decode().rstrip("\n")
        except (OSError, socket.timeout) as e:
            self.connection = None
            self.check_alive()
            raise Failure(f"the window did not answer '{line}' within {timeout} s ({e})")
        if not answer:
            self.connection = None
            self.check_alive()
            raise Failure(f"the channel closed on '{line}'")
        took = time.monotonic() - started
        if took > 5:
            log(f"'{line}' took {took:.1f} s")
        if answer.startswith("error"):
            raise Failure(f"'{line}': {answer}")
        return answer[3:] if answer.startswith("ok ") else ""

    def reachable(self):
        """Whether the test-hook channel answers a ping within 5 seconds."""
        try:
            self.call("ping", 5)
            return True
        except Failure:
            return False

    def has(self, name):
        return self.call(f"has {name}") == "yes"

    def names(self, prefix=""):
        return self.call(f"names {prefix}".rstrip()).split()

    def route(self):
        return self.call("route")

    def click(self, name):
        self.call(f"click {name}")

    def clicked(self, name):
        """Clicks `name` if it is enabled; whether it was."""
        try:
            self.click(name)
            return True
        except Failure as failure:
            if "is disabled" in str(failure):
                return False
            raise

    def wait_for(self, test, what, within=30, watch=True):
        """Waits for `test` to give a true value; while `watch`, fails when the program ends."""
        deadline = time.monotonic() + within
        while True:
            if not watch:
                pass
            elif self.pid is None:
                if not os.path.exists(f"/proc/{self.run_pid}"):
                    raise Failure("the run command ended before the program started")
            else:
                self.check_alive()
            value = test()
            if value:
                return value
            if time.monotonic() > deadline:
                raise Failure(f"{what} did not happen within {within} s")
            time.sleep(0.5)

    def wait_shown(self, name, within=30):
        self.wait_for(lambda: self.has(name), f"'{name}' showing", within)

    def wait_route(self, path, within=30):
        self.wait_for(lambda: self.route().split("?")[0] == path, f"the route {path}", within)

    def first_shown(self, names, within=30, also=None):
        """The first of `names` that shows; with `also`, True once `also()` holds instead."""
        return self.wait_for(lambda: next((n for n in names if self.has(n)), None) or
                             (also is not None and also()),
                             "one of " + ", ".join(names), within)

    def idle(self, seconds, why):
        """Waits doing nothing, looking only whether the program still runs."""
        log(f"idle {seconds} s ({why})")
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.check_alive()
            time.sleep(min(1.0, max(0.0, deadline - time.monotonic())))
        self.call("ping")


class Drive:
    def __init__(self, program, args):
        self.p = program
        self.args = args
        self.shot = 0
        self.orders = 0

    def screenshot(self, name):
        if not self.args.shots or not shutil_which("import"):
            return
        self.shot += 1
        path = os.path.join(self.args.shots, f"{self.shot:02d}-{name}.png")
        subprocess.run(["import", "-window", "root", path], check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def go_branch(self, index):
        self.p.click(f"bar-item-{index}")
        self.p.wait_route(BRANCHES[index])

    def sign_in(self):
        log("waiting for the program (the run command builds it first)")
        self.p.wait_for(lambda: self.p.process(), "the program's start", self.args.start_within)
        self.p.pid = self.p.process()
        self.p.wait_for(self.p.reachable, "the test-hook channel", 120)
        self.p.wait_shown("sign-in-github", 120)
        if self.p.has("consent-decline"):
            self.p.click("consent-decline")
        self.screenshot("sign-in")
        log("signing in with the floor's GitHub page")
        self.p.click("sign-in-github")
        self.p.wait_for(lambda: self.p.route().split("?")[0] not in ("", "/"), "the sign-in", 90)
        if self.p.route().startswith("/username"):
            log("choosing a trader name")
            self.p.call("key username-field Ctrl+A")
            self.p.call(f"type username-field soak{os.getpid() % 100000}")
            # Continue is enabled once the name is checked free, in whatever language is shown.
            self.p.wait_for(lambda: self.p.clicked("username-continue"), "a free name", 30)
        self.p.wait_route("/floor", 60)
        log("signed in: " + self.p.route())

    def crosshair(self):
        """Moves the mouse over the chart: only the chart's interaction layer is painted."""
        chart = self.p.first_shown(["chart-gestures"], 60)
        for x, y in ((200, 150), (320, 180), (260, 240)):
            self.p.call(f"hover {chart} {x} {y}")
            time.sleep(0.3)

    def rail(self):
        for index in list(range(1, len(BRANCHES))) + [0]:
            self.go_branch(index)
            time.sleep(1.5)
        self.crosshair()

    def back_to_the_chart_after_idle(self):
        """Away from the chart longer than the pool's threads wait, then back to it."""
        self.go_branch(3)
        self.p.idle(self.args.idle, "away from the chart")
        self.go_branch(0)
        self.crosshair()
        self.screenshot("chart-after-idle")
        self.p.idle(self.args.idle, "on the chart")
        self.crosshair()

    def market_order(self):
        """A market order from the desktop ticket; the position shows in the positions table."""
        self.go_branch(0)
        side = "ticket-buy" if self.orders % 2 == 0 else "ticket-sell"
        self.orders += 1
        log(f"a market order ({side})")
        self.p.click("ticket-kind-market")
        self.p.click(side)
        self.p.click("ticket-submit")
        if side == "ticket-buy":
            self.p.wait_for(lambda: self.p.names("position-close:"), "the position", 30)
        time.sleep(2)

    def bot(self):
        """A backtest of a starter strategy, saved and started as the bot the first time."""
        self.go_branch(6)
        if self.p.first_shown(["template-use", "backtest-run"], 60) == "template-use":
            log("a starter strategy")
            self.p.click("template-use")
            self.p.wait_shown("backtest-run")
        log("a backtest")
        self.p.click("backtest-tab")
        self.p.click("backtest-run")
        self.p.wait_shown("backtest-figures", 90)
        self.screenshot("backtest")
        if self.p.has("bot-pause"):
            return
        if self.p.has("strategy-save"):
            self.p.click("strategy-save")
            self.p.wait_shown("strategy-save-confirm")
            self.p.click("strategy-save-confirm")
        log("starting the bot")
        self.p.wait_shown("bot-start", 60)
        self.p.click("bot-start")
        self.p.wait_shown("bot-pause", 60)

    def assistant(self):
        """A message to the assistant, through the model server connected the first time, in a
        new chat: its one turn is read from start to end, with no rows of earlier turns to tell
        apart (a chat opened again builds its older rows a few at a time)."""
        self.go_branch(6)
        first = self.p.first_shown(["openrouter-connect-button", "strategy-chat-input"], 60)
        if first == "openrouter-connect-button":
            log("connecting the model server")
            self.p.click("openrouter-connect-button")
            self.p.wait_shown("strategy-chat-input", 60)
        # The send button shows while no turn runs: a turn of an earlier round has ended.
        self.p.wait_shown("strategy-chat-send", 90)
        if self.p.has("strategy-chat-new") and self.p.clicked("strategy-chat-new"):
            self.p.wait_for(lambda: self.p.call("count strategy-chat-user") == "0",
                            "the new chat", 30)
        log("an assistant message")
        message = "Make the stop-loss a little tighter, please."
        self.p.call(f"type strategy-chat-input {message}")
        typed = self.p.call("text strategy-chat-input")
        if typed != message:
            raise Failure(f"the assistant's input holds '{typed}', not the message typed")
        self.p.click("strategy-chat-send")
        # The chat takes the message (the trader's bubble shows) once the consent is given,
        # asked the first time.
        def taken():
            return self.p.call("count strategy-chat-user") == "1"
        if self.p.first_shown(["strategy-consent-agree"], 30, also=taken) == \
                "strategy-consent-agree":
            self.p.click("strategy-consent-agree")
        try:
            self.p.wait_for(taken, "the message taken", 30)
            sent = time.monotonic()
            # The turn began as the message was taken: the send button shows again at its end.
            self.p.wait_for(lambda: self.p.has("strategy-chat-send"), "the assistant's reply", 90)
            took = time.monotonic() - sent
            for name in ("strategy-chat-error", "strategy-chat-cut-off"):
                if self.p.has(name):
                    said = self.p.call(f"text {name}")
                    raise Failure(f"the assistant's turn ended with '{said}'")
            if self.p.call("count strategy-chat-reply") == "0":
                raise Failure("the assistant's turn ended without a reply")
        except Failure as failure:
            raise Failure(f"{failure}; the chat: {self.chat_state()}")
        log(f"the assistant's reply in {took:.1f} s")
        self.screenshot("assistant")

    def chat_state(self):
        """What the chat shows, for a failed step: its rows by kind, whether a turn runs, its
        error and any dialog."""
        try:
            shown = self.p.names("strategy-")
            rows = {name: int(self.p.call(f"count {name}")) for name in
                    ["strategy-chat-user", "strategy-chat-reply", "strategy-proposal"] +
                    [n for n in shown if n.startswith("strategy-tool-") and
                     n != "strategy-tool-icon"]}
            said = ", ".join(f"{name} x{count}" for name, count in rows.items())
            for name in ("strategy-chat-error", "strategy-chat-cut-off"):
                if name in shown:
                    said += f"; {name}: '{self.p.call(f'text {name}')}'"
            flags = [name for name in ("strategy-chat-thinking", "strategy-chat-stop",
                                       "strategy-chat-send", "strategy-consent",
                                       "strategy-chat-pending") if name in shown]
            return f"{said}; shown: {' '.join(flags) or 'none of the turn controls'}"
        except Failure as failure:
            return f"unreadable ({failure})"

    def languages(self):
        """Picks languages in Settings through the language box's own list, as a trader does."""
        self.go_branch(5)
        self.p.wait_shown("settings-language")
        shown = set()
        for tag in LANGUAGE_ROUND:
            entry, name = LANGUAGE_ENTRIES[tag]
            log(f"the language: {tag}")
            self.p.call(f"choose settings-language {entry}")
            self.p.wait_for(lambda: self.p.call("text settings-language") == name,
                            f"the language box showing {tag}", 30)
            time.sleep(1.5)
            self.p.check_alive()
            if tag in SHOWN_LANGUAGES and tag not in shown:
                shown.add(tag)
                self.screenshot(f"settings-{tag}")
                self.go_branch(0)
                time.sleep(1.5)
                self.screenshot(f"floor-{tag}")
                self.go_branch(5)
                self.p.wait_shown("settings-language")
        self.go_branch(0)

    def phone(self):
        log("the phone layout")
        self.p.call("resize 420 860")
        self.p.wait_shown("phone-shell")
        tabs = ["phone-nav-home", "phone-nav-markets", "phone-nav-portfolio", "phone-nav-more",
                "phone-nav-trade"]
        for name in tabs:
            self.p.click(name)
            time.sleep(1.5)
        self.crosshair()
        self.screenshot("phone")
        self.p.idle(self.args.idle, "in the phone layout")
        self.crosshair()
        for name in tabs:
            self.p.click(name)
            time.sleep(1)
        self.p.call("resize 1360 860")
        self.p.wait_shown("desktop-shell")

    def run(self):
        self.sign_in()
        deadline = time.monotonic() + self.args.minutes * 60
        rounds = 0
        steps = (self.rail, self.languages, self.market_order, self.bot, self.assistant,
                 self.back_to_the_chart_after_idle, self.phone)
        while time.monotonic() < deadline:
            rounds += 1
            log(f"round {rounds}")
            for step in steps:
                if time.monotonic() >= deadline and rounds > 1:
                    break
                try:
                    step()
                except Failure:
                    self.screenshot(f"failed-{step.__name__}")  # what the window showed
                    raise
        self.screenshot("end")
        log(f"{rounds} rounds; quitting")
        self.p.call("quit")
        self.p.wait_for(lambda: not self.p.alive(), "the program's end", 60, watch=False)


def exit_status(run, say=None):
    """Runs `run`: 0 when it ends, 1 with a "FAILED: ..." line (through `say`, else this drive's
    log) when it fails on a step."""
    try:
        run()
    except Failure as failure:
        (say or log)("FAILED: " + str(failure))
        return 1
    return 0


def shutil_which(name):
    from shutil import which
    return which(name)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--hooks", required=True)
    parser.add_argument("--run-pid", type=int, required=True)
    parser.add_argument("--minutes", type=float, default=10)
    parser.add_argument("--idle", type=float, default=65)
    parser.add_argument("--log")
    parser.add_argument("--shots")
    parser.add_argument("--start-within", type=float, default=3600,
                        help="seconds the build and the start may take")
    parser.add_argument("--answer-within", type=float, default=20)
    args = parser.parse_args()
    program = Program(args.hooks, args.run_pid, args.answer_within)
    return exit_status(lambda: Drive(program, args).run())


if __name__ == "__main__":
    sys.exit(main())
