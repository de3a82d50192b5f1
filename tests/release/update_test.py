#!/usr/bin/env python3
"""A release package updates the real application, end to end.

The release script packs a 0.1.3 build and signs it; the loopback HTTPS
server serves it with its manifest; a 0.1.2 build, driven through
WebKitWebDriver, finds it with its background check, downloads and verifies
it, and "Restart" (update_restart) installs it and starts the new program.

  update_test.py update   the package is signed with the key the app trusts:
                          the restarted program runs 0.1.3
  update_test.py refused  the same package signed with another key: it is
                          refused and 0.1.2 stays in place
"""
import argparse
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from driver import Group, WebDriver, children, fail, wait_for

CHECK_LIMIT = 120  # seconds; the first check runs 30 s after start-up


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def visible_window(pid):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid),
                            "--name", "^Vellora$"], capture_output=True, text=True)
    return found.returncode == 0 and found.stdout.strip() != ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=["update", "refused"])
    for name in ("installed", "release", "secret-key", "public-key", "release-script",
                 "server"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="vellora-update-")
    started = []
    try:
        # The installed application: a copy of the 0.1.2 build.
        bundle = os.path.join(work, "apps", "vellora")
        shutil.copytree(args.installed, bundle, symlinks=True)
        program = os.path.join(bundle, "bin", "vellora")
        installed_digest = digest(program)

        # The server and its certificate.
        www = os.path.join(work, "www")
        os.makedirs(www)
        cert, key = os.path.join(work, "cert.pem"), os.path.join(work, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                        "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", key, "-out", cert], check=True, capture_output=True)
        requests = os.path.join(work, "requests.log")
        server = Group(["python3", args.server, "--root", www, "--cert", cert, "--key", key,
                        "--log", requests], stdout=subprocess.PIPE)
        started.append(server)
        line = server.process.stdout.readline().decode()
        if not line.startswith("port "):
            fail("the HTTPS server did not start")
        base_url = f"https://127.0.0.1:{int(line.split()[1])}"

        # The release, signed with the trusted key or with another one.
        release = ["bash", args.release_script, "--version", "0.1.3", "--bundle", args.release,
                   "--base-url", base_url + "/releases", "--out", os.path.join(www, "releases"),
                   "--notes", "Test release"]
        if args.case == "update":
            release += ["--secret-key", args.secret_key, "--public-key", args.public_key]
        else:
            other = os.path.join(work, "other")
            subprocess.run(["minisign", "-G", "-W", "-p", other + ".pub", "-s", other + ".key"],
                           check=True, capture_output=True)
            release += ["--secret-key", other + ".key"]
        made = subprocess.run(release, capture_output=True, text=True)
        if made.returncode != 0:
            fail("release script: " + made.stderr)
        shutil.move(os.path.join(www, "releases", "latest.json"), os.path.join(www, "latest.json"))
        package = os.path.join(www, "releases", "vellora-0.1.3-linux-x86_64.tar.gz")
        print(f"package: {os.path.getsize(package)} bytes")

        env = dict(os.environ)
        env.update({
            "XDG_DATA_HOME": os.path.join(work, "data"),
            "XDG_CONFIG_HOME": os.path.join(work, "config"),
            "VELLORA_TEST_UPDATE_ENDPOINT": base_url + "/latest.json",
            "VELLORA_TEST_UPDATE_CA_FILE": cert,
        })
        log_file = os.path.join(work, "data", "app.vellora.desktop", "logs", "Vellora.log")

        def log_text():
            try:
                with open(log_file, errors="replace") as f:
                    return f.read()
            except OSError:
                return ""

        def requested():
            try:
                with open(requests) as f:
                    return f.read().split()
            except OSError:
                return []

        driver_output = os.path.join(work, "driver.txt")
        last_answer = None
        app_pid = None

        def diagnosis():
            with open(driver_output, errors="replace") as f:
                driver_text = f.read()[-4000:]
            alive = os.path.exists(f"/proc/{app_pid}")
            apps = os.listdir(os.path.dirname(bundle))
            return (f"\napplication running: {alive}\napplication folders: {apps}\n"
                    f"driver status: {driver.group.process.poll()}\n"
                    f"requests: {requested()}\n"
                    f"last answer: {last_answer}\nlog:\n{log_text()}\n"
                    f"driver and application output:\n{driver_text}")

        driver = WebDriver(env, driver_output)
        started.append(driver)
        capabilities = driver.start(program)
        if capabilities.get("browserVersion") != "0.1.2":
            fail(f"the installed program reports {capabilities.get('browserVersion')}")
        app_pid = wait_for(lambda: children(driver.group.process.pid), 10)
        if not app_pid:
            fail("no application process under the driver")
        app_pid = app_pid[0]

        check_started = wait_for(lambda: "/latest.json" in requested() and time.monotonic(),
                                 CHECK_LIMIT)
        if not check_started:
            fail("the background check never asked for the manifest" + diagnosis())

        if args.case == "refused":
            if not wait_for(lambda: "update download: " in log_text(), 60):
                fail("no download failure logged" + diagnosis())
            if "/releases/vellora-0.1.3-linux-x86_64.tar.gz" not in requested():
                fail("the package was never downloaded")
            answer = driver.invoke("update_ready")
            if answer != {"ok": None}:
                fail(f"update_ready answers {answer} after a refused package")
            restart = driver.invoke("update_restart")
            if restart != {"error": "No update is waiting."}:
                fail(f"update_restart answers {restart}")
            if digest(program) != installed_digest or os.listdir(os.path.dirname(bundle)) != [
                    "vellora"]:
                fail("the installed application changed")
            print("refused:", [l for l in log_text().splitlines() if "update download" in l][0])
            return

        def update_waits():
            nonlocal last_answer
            last_answer = driver.invoke("update_ready")
            return last_answer == {"ok": "0.1.3"}

        answer = wait_for(update_waits, 60, 0.5)
        if not answer:
            fail("no update waits" + diagnosis())
        if "update 0.1.3 downloaded" not in log_text():
            fail("the download was not logged")

        # "Restart", as the page's button calls it. The driver goes first: the
        # windows stop answering while the package is installed, and the
        # driver ends a browser that stops answering.
        driver.request("POST", f"/session/{driver.session}/execute/sync", {
            "script": "setTimeout(() => window.__VELLORA__.invoke('update_restart', {}), 1000);"
                      " return true;",
            "args": []}, timeout=20)
        driver.abandon()
        release_digest = digest(os.path.join(args.release, "bin", "vellora"))
        if not wait_for(lambda: os.path.exists(program) and digest(program) == release_digest, 30):
            fail("the new version was not installed" + diagnosis())

        def runs_new_program():
            try:
                exe = os.readlink(f"/proc/{app_pid}/exe")
            except OSError:
                return False
            return exe == os.path.realpath(program) and visible_window(app_pid)

        if not wait_for(runs_new_program, 30):
            fail("the application did not restart into the new program" + diagnosis())
        restarted = time.monotonic()
        print(f"update check to restarted program: {restarted - check_started:.2f} s")
        leftovers = sorted(os.listdir(os.path.dirname(bundle)))
        if leftovers != ["vellora"]:
            fail(f"left beside the application: {leftovers}")

        # The restarted program is the new version: a new session asks it.
        driver.stop()
        started.remove(driver)
        if os.path.exists(f"/proc/{app_pid}"):
            os.kill(app_pid, signal.SIGKILL)
        driver = WebDriver(env, driver_output)
        started.append(driver)
        version = driver.start(program).get("browserVersion")
        if version != "0.1.3":
            fail(f"the updated program reports {version}")
        print("updated program reports", version)
    finally:
        for process in reversed(started):
            process.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
