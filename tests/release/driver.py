"""Test helpers: child process groups and a small WebKitWebDriver client that
starts the application and runs scripts in its page."""
import json
import os
import signal
import socket
import subprocess
import sys
import time
import urllib.error
import urllib.request


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def fail(message):
    print("FAIL:", message, file=sys.stderr)
    sys.exit(1)


def children(pid):
    """The processes whose parent is `pid`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def wait_for(condition, limit, step=0.25):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return condition()


class Group:
    """A child process in a process group of its own, ended with the group."""

    def __init__(self, args, env=None, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL):
        self.process = subprocess.Popen(args, env=env, stdout=stdout, stderr=stderr,
                                        start_new_session=True)

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                pass
        try:
            os.killpg(self.process.pid, signal.SIGKILL)  # what is left of it
        except ProcessLookupError:
            pass


class WebDriver:
    def __init__(self, env, output):
        port = free_port()
        self.base = f"http://127.0.0.1:{port}"
        self.output = open(output, "ab")
        self.group = Group(["WebKitWebDriver", f"--port={port}", "--host=127.0.0.1"], env,
                           self.output, self.output)
        if not wait_for(lambda: self.status_ok(), 10, 0.05):
            raise RuntimeError("WebKitWebDriver did not start")
        self.session = None

    def request(self, method, path, body=None, timeout=60):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as answer:
                return json.load(answer).get("value")
        except urllib.error.HTTPError as error:
            return {"error": error.read().decode(errors="replace")}

    def status_ok(self):
        try:
            return self.request("GET", "/status", timeout=2) is not None
        except OSError:
            return False

    def start(self, binary):
        """Starts `binary` in a new session; gives its capabilities."""
        value = self.request("POST", "/session", {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": binary, "args": []}}}})
        if not value or "sessionId" not in value:
            raise RuntimeError(f"no WebDriver session: {value}")
        self.session = value["sessionId"]
        return value["capabilities"]

    def run_async(self, script, timeout=60):
        try:
            return self.request("POST", f"/session/{self.session}/execute/async",
                                {"script": script, "args": []}, timeout)
        except OSError as error:
            return {"unreachable": str(error)}

    def invoke(self, command):
        """The command's answer as {"ok": value} or {"error": text}; None when
        the driver cannot be reached."""
        return self.run_async(
            "const done = arguments[arguments.length - 1];"
            f"window.__VELLORA__.invoke({json.dumps(command)}, {{}})"
            ".then(v => done({ok: v}), e => done({error: String(e)}));")

    def end(self):
        if self.session:
            self.request("DELETE", f"/session/{self.session}", timeout=20)
            self.session = None

    def abandon(self):
        """Ends the driver alone, leaving the application it started."""
        self.session = None
        self.group.process.kill()
        self.group.process.wait()

    def stop(self):
        try:
            self.end()
        except OSError:
            pass
        self.group.stop()
