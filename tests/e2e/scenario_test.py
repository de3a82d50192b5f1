#!/usr/bin/env python3
"""Vellora as a person uses it, in the real application under Xvfb.

An empty data folder; write a script; change the text size and the font in
the text-style panel; press Start; read the script aloud (its words as tone
audio into a private PulseAudio microphone, heard by the tone speech model)
and see the overlay follow to the last word; scroll back by hand and see the
following resume from there; pause with Space; close with Escape; quit with
Ctrl+Q; start again and find the script, the style and the overlay's place as
they were. A screenshot of each step goes to the artefacts folder.

  scenario_test.py --bundle DIR --model DIR --tone-audio SCRIPT --artifacts DIR
"""
import argparse
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "release"))
from driver import Group, WebDriver, children, fail, wait_for  # noqa: E402

WORDS = "the quick brown fox jumps over the lazy dog hello world this is a test of reading"
TITLE = "Tone reading"
SINK = "vellora_scenario"


class Session:
    """The driver and the application it runs, seen from the test."""

    def __init__(self, env, program, output, artifacts):
        self.driver = WebDriver(env, output)
        self.capabilities = self.driver.start(program)
        self.artifacts = artifacts
        self.step = 0
        self.main = self.driver.request("GET", f"/session/{self.driver.session}/window")

    def url(self, path):
        return f"/session/{self.driver.session}{path}"

    def switch(self, handle):
        self.driver.request("POST", self.url("/window"), {"handle": handle})

    def overlay_handle(self):
        for handle in self.driver.request("GET", self.url("/window/handles")):
            if handle != self.main:
                return handle
        return None

    def js(self, body):
        """Runs `body` (which may await) in the current page; gives its value."""
        script = ("const done = arguments[arguments.length - 1];"
                  f"(async () => {{ {body} }})().then(v => done({{ok: v === undefined ? null : v}}),"
                  " e => done({error: String(e)}));")
        answer = self.driver.run_async(script)
        if not isinstance(answer, dict) or "ok" not in answer:
            fail(f"page script failed: {answer}\n{body}")
        return answer["ok"]

    def invoke(self, command, args=None):
        return self.js(f"return await window.__VELLORA__.invoke({json.dumps(command)},"
                       f" {json.dumps(args or {})});")

    def element(self, css, using="css selector"):
        found = wait_for(lambda: (lambda v: v if v and "error" not in v else None)(
            self.driver.request("POST", self.url("/element"), {"using": using, "value": css})), 10)
        if not found or "error" in found:
            fail(f"no element {css}")
        return next(iter(found.values()))

    def click(self, css, using="css selector"):
        answer = self.driver.request("POST", self.url(f"/element/{self.element(css, using)}/click"),
                                     {})
        if answer is not None:
            fail(f"click on {css}: {answer}")

    def type(self, css, text):
        answer = self.driver.request("POST", self.url(f"/element/{self.element(css)}/value"),
                                     {"text": text})
        if answer is not None:
            fail(f"typing into {css}: {answer}")

    def keys(self, *keys):
        """Presses and releases each key (WebDriver key values) in turn."""
        steps = []
        for key in keys:
            steps += [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]
        self.driver.request("POST", self.url("/actions"), {"actions": [
            {"type": "key", "id": "keyboard", "actions": steps}]})

    def chord(self, modifier, key):
        self.driver.request("POST", self.url("/actions"), {"actions": [
            {"type": "key", "id": "keyboard", "actions": [
                {"type": "keyDown", "value": modifier}, {"type": "keyDown", "value": key},
                {"type": "keyUp", "value": key}, {"type": "keyUp", "value": modifier}]}]})

    def screenshot(self, name):
        self.step += 1
        picture = self.driver.request("GET", self.url("/screenshot"))
        if isinstance(picture, str):
            os.makedirs(self.artifacts, exist_ok=True)
            path = os.path.join(self.artifacts, f"scenario-{self.step:02d}-{name}.png")
            with open(path, "wb") as f:
                f.write(base64.b64decode(picture))

    def window_rect(self):
        return self.driver.request("GET", self.url("/window/rect"))


def x11_window(pid, width, height):
    """The X window of `pid` titled Vellora that is `width` x `height`."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name",
                            "^Vellora$"], capture_output=True, text=True).stdout.split()
    for window in found:
        shape = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                               capture_output=True, text=True).stdout
        values = dict(line.split("=", 1) for line in shape.split() if "=" in line)
        if values.get("WIDTH") == str(width) and values.get("HEIGHT") == str(height):
            return window
    return None


def start_pulse(work):
    """A private PulseAudio server whose default source hears the sink SINK."""
    env = dict(os.environ)
    for folder in ("pulse-home", "pulse-runtime"):
        os.makedirs(os.path.join(work, folder))
    socket = os.path.join(work, "pulse-native")
    env.update({"HOME": os.path.join(work, "pulse-home"),
                "XDG_RUNTIME_DIR": os.path.join(work, "pulse-runtime"),
                "PULSE_SERVER": "unix:" + socket, "JACK_NO_START_SERVER": "1",
                "DBUS_SESSION_BUS_ADDRESS": "disabled:"})
    env.pop("PULSE_SINK", None)
    env.pop("PULSE_SOURCE", None)
    server = Group(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=60",
                    "--use-pid-file=no", "--log-target=stderr", "--log-level=error",
                    "-L", f"module-native-protocol-unix auth-anonymous=1 socket={socket}",
                    "-L", f"module-null-sink rate=48000 sink_name={SINK}"], env)
    ready = wait_for(lambda: subprocess.run(["pactl", "info"], env=env,
                                            capture_output=True).returncode == 0, 10, 0.1)
    if not ready or subprocess.run(["pactl", "set-default-source", SINK + ".monitor"],
                                   env=env, capture_output=True).returncode != 0:
        fail("the PulseAudio server did not start")
    return server, env


def say(env, tone_audio, words, work):
    """Plays the words as tone audio into the microphone, in real time."""
    wav = os.path.join(work, "speech.wav")
    subprocess.run(["/usr/bin/python3", tone_audio, "-o", wav] + words.split(), check=True,
                   capture_output=True)
    subprocess.run(["paplay", f"--device={SINK}", wav], env=env, check=True)


def main():
    parser = argparse.ArgumentParser()
    for name in ("bundle", "model", "tone-audio", "artifacts"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="vellora-scenario-")
    started = []
    try:
        bundle = os.path.join(work, "vellora")
        shutil.copytree(args.bundle, bundle, symlinks=True)
        shutil.copytree(args.model, os.path.join(bundle, "resources", "models", "eng1"))
        program = os.path.join(bundle, "bin", "vellora")

        pulse, env = start_pulse(work)
        started.append(pulse)
        # Without compositing, the driver's screenshots never come back.
        env.pop("WEBKIT_DISABLE_COMPOSITING_MODE", None)
        env.update({"XDG_DATA_HOME": os.path.join(work, "data"),
                    "XDG_CONFIG_HOME": os.path.join(work, "config")})
        output = os.path.join(work, "driver.txt")

        # First start, empty data folder: the empty state.
        app = Session(env, program, output, args.artifacts)
        started.append(app.driver)
        app.element("h1, h2")
        if not wait_for(lambda: "What are you saying today?" in app.js(
                "return document.body.innerText;"), 10):
            fail("no empty state at the first start")
        app.screenshot("empty")

        # Write a script.
        app.click('button[aria-label="Write a new script"]')
        app.type('input[placeholder="Title"]', TITLE)
        app.type('textarea[placeholder="Write or paste your script"]', WORDS)
        saved = wait_for(lambda: [s for s in app.invoke("scripts") if s["title"] == TITLE and
                                  s["word_count"] == len(WORDS.split())], 10)
        if not saved:
            fail(f"the script was not saved: {app.invoke('scripts')}")
        script_id = saved[0]["id"]
        app.screenshot("written")

        # Text style: a larger text and another font.
        app.click('button[aria-label="Text style"]')
        before = app.invoke("appearance")
        font, font_label = ("sans", "Sans") if before["font"] != "sans" else ("serif", "Serif")
        app.click(f"//aside//button[normalize-space()='{font_label}']", "xpath")
        # A click in the middle of the size slider picks the middle of its range.
        app.click("//aside//label[starts-with(normalize-space(), 'Text size')]//input", "xpath")
        size = (16 + 120) // 2
        styled = wait_for(lambda: (lambda a: a["font_size"] == size and a["font"] == font and a)(
            app.invoke("appearance")), 10)
        if not styled:
            fail(f"the style did not change to {font}, {size}: {app.invoke('appearance')}")
        time.sleep(0.5)
        app.screenshot("text-style")

        # Start: the overlay opens with the script and listens.
        app.click("//button[normalize-space()='Start']", "xpath")
        overlay = wait_for(app.overlay_handle, 10)
        if not overlay or not wait_for(lambda: app.invoke("overlay_script") == script_id, 10):
            fail("the overlay did not open with the script")
        listening = wait_for(lambda: app.invoke("voice_status").get("state") == "listening", 30)
        if not listening:
            fail(f"the overlay does not listen: {app.invoke('voice_status')}")
        app.switch(overlay)
        app.js("window.__heard = [];"
               "await window.__VELLORA__.event.listen('position', e => window.__heard.push(e.payload));")
        app.screenshot("overlay-listening")

        # Read it aloud: the overlay follows to the last word.
        say(env, args.tone_audio, WORDS, work)
        last = wait_for(lambda: app.js(
            f"return window.__heard.some(p => p.offset === {len(WORDS)});"), 15)
        scrolled = app.js("return document.querySelector('[data-prompter-scroller]').scrollTop;")
        if not last:
            fail(f"the reading never reached the last word: {app.js('return window.__heard;')}")
        if not scrolled > 0:
            fail("the overlay did not scroll with the reading")
        time.sleep(1)
        app.screenshot("overlay-last-word")

        # Scroll back to the top by hand; reading the first words again moves
        # the reading from there.
        heard_before = app.js("return window.__heard.length;")
        wheel = app.driver.request("POST", app.url("/actions"), {"actions": [{
            "type": "wheel", "id": "wheel", "actions": [{
                "type": "scroll", "x": 320, "y": 140, "deltaX": 0, "deltaY": -5000,
                "origin": "viewport"}]}]})
        if wheel is not None:
            fail(f"the wheel could not be turned: {wheel}")
        if not wait_for(lambda: app.js(
                "return document.querySelector('[data-prompter-scroller]').scrollTop;") < scrolled,
                5):
            fail("the wheel did not scroll the overlay back")
        time.sleep(2)  # the quiet time after scrolling by hand
        app.screenshot("overlay-scrolled-back")
        say(env, args.tone_audio, "the quick brown fox", work)
        jumps = WORDS.index("jumps")
        resumed = wait_for(lambda: app.js(
            f"return window.__heard.slice({heard_before}).some(p => p.offset === {jumps});"), 15)
        if not resumed:
            fail(f"the reading did not resume from the top: {app.js('return window.__heard;')}")
        time.sleep(1)
        app.screenshot("overlay-resumed")

        # Space pauses; the overlay goes to a place of its own, then Escape
        # closes it.
        app.keys(" ")
        if not wait_for(lambda: app.invoke("voice_status").get("state") == "ready", 10):
            fail(f"Space did not pause: {app.invoke('voice_status')}")
        app.screenshot("overlay-paused")
        app_pid = wait_for(lambda: children(app.driver.group.process.pid), 5)[0]
        overlay_window = wait_for(lambda: x11_window(app_pid, 640, 220), 10)
        if overlay_window is None:
            fail("the overlay is not on screen")
        subprocess.run(["xdotool", "windowmove", "--sync", overlay_window, "120", "340"],
                       capture_output=True)
        place = wait_for(lambda: (lambda r: r if r["x"] == 120 and r["y"] == 340 else None)(
            app.window_rect()), 5)
        if not place:
            fail(f"the overlay could not be moved: {app.window_rect()}")
        app.keys("\ue00c")
        app.switch(app.main)
        if not wait_for(lambda: app.invoke("overlay_script") is None, 10):
            fail("Escape did not close the overlay")
        app.switch(overlay)
        if not wait_for(lambda: app.js("return document.visibilityState;") == "hidden", 10):
            fail("the overlay window is still shown")
        app.switch(app.main)
        app.screenshot("overlay-closed")

        # Ctrl+Q quits.
        # The keys go through the window system, as a keyboard's do: focus the
        # main window, then Ctrl+Q reaches the menu's shortcut.
        window = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app_pid),
                                 "--name", "^Vellora$"], capture_output=True, text=True)
        main_window = window.stdout.split()[0] if window.stdout.split() else None
        if main_window is None:
            fail("the main window is not on screen")
        subprocess.run(["xdotool", "windowfocus", "--sync", main_window], capture_output=True)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+q"], check=True)
        if not wait_for(lambda: not os.path.exists(f"/proc/{app_pid}") or
                        open(f"/proc/{app_pid}/stat").read().split()[2] == "Z", 20):
            fail("Ctrl+Q did not quit")
        app.driver.stop()
        started.remove(app.driver)

        # Started again: the script, the style and the overlay's place are kept.
        app = Session(env, program, output, args.artifacts + "/again")
        started.append(app.driver)
        listed = wait_for(lambda: app.js(
            f"return document.body.innerText.includes({json.dumps(TITLE)});"), 10)
        if not listed or app.invoke("script", {"id": script_id})["body"] != WORDS:
            fail("the script is not there after the restart")
        kept = app.invoke("appearance")
        if kept["font"] != font or kept["font_size"] != size:
            fail(f"the style was not kept: {kept}")
        app.screenshot("restarted")
        app.click("//button[normalize-space()='Start']", "xpath")
        overlay = wait_for(app.overlay_handle, 10)
        app.switch(overlay)
        if not wait_for(lambda: app.js("return document.visibilityState;") == "visible", 10):
            fail("the overlay did not show again")
        again = app.window_rect()
        if (again["x"], again["y"]) != (place["x"], place["y"]):
            with open(os.path.join(work, "config", "app.vellora.desktop", ".window-state.json")) as f:
                stored = f.read()
            fail(f"the overlay moved: {place} before, {again} now; stored:\n{stored}")
        app.screenshot("restarted-overlay")
        # Start: the overlay opens with the script and listens.
    finally:
        for process in reversed(started):
            process.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
