#!/usr/bin/env python3
"""Memory of the idle application with the overlay hidden and shown.

  overlay_memory_bench.py PROGRAM [RUNS]

PROGRAM must be an automation build (the dev build's bundle). Each run starts
it through WebKitWebDriver with an empty temporary home, writes a script of
300 words, and takes the resident and the proportional memory of the program
and its web processes after ten idle seconds with the overlay hidden, then
after ten more with the script open in the overlay. Prints every run and the
medians.
"""
import os
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "release"))
from driver import WebDriver, wait_for  # noqa: E402


def family(pid):
    found = [pid]
    for parent in found:
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat") as f:
                    if int(f.read().rsplit(")", 1)[1].split()[1]) == parent:
                        found.append(int(entry))
            except OSError:
                pass
    return found


def memory_mib(pid):
    totals = {"Rss:": 0, "Pss:": 0}
    for process in family(pid):
        try:
            with open(f"/proc/{process}/smaps_rollup") as f:
                for line in f:
                    for field in totals:
                        if line.startswith(field):
                            totals[field] += int(line.split()[1])
        except OSError:
            pass
    return totals["Rss:"] / 1024, totals["Pss:"] / 1024


def main():
    program = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    results = []
    for run in range(runs):
        home = tempfile.mkdtemp(prefix="vellora-memory-")
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"))
        driver = WebDriver(env, os.path.join(home, "driver.txt"))
        try:
            driver.start(program)
            app = wait_for(lambda: [p for p in family(driver.group.process.pid)[1:]
                                    if os.readlink(f"/proc/{p}/exe").endswith("/vellora")], 10)
            app = app[0]
            script = driver.invoke("create_script")["ok"]
            body = " ".join(["the quick brown fox jumps over the lazy dog"] * 33)
            driver.run_async(
                "const done = arguments[arguments.length - 1];"
                f"window.__VELLORA__.invoke('save_script', {{id: '{script['id']}',"
                f" title: 'Memory', body: '{body}'}}).then(done, done);")
            time.sleep(10)
            hidden = memory_mib(app)
            opened = driver.run_async(
                "const done = arguments[arguments.length - 1];"
                f"window.__VELLORA__.invoke('overlay_open', {{scriptId: '{script['id']}'}})"
                ".then(() => done('ok'), e => done(String(e)));")
            time.sleep(10)
            shown = memory_mib(app)
            results.append((hidden, shown))
            print(f"run {run + 1}: overlay hidden {hidden[0]:.1f} MiB resident "
                  f"({hidden[1]:.1f} proportional), shown ({opened}) {shown[0]:.1f} MiB "
                  f"({shown[1]:.1f})")
        finally:
            driver.stop()
            shutil.rmtree(home, ignore_errors=True)
    print(f"median of {len(results)}: overlay hidden "
          f"{statistics.median(r[0][0] for r in results):.1f} MiB resident "
          f"({statistics.median(r[0][1] for r in results):.1f} proportional), shown "
          f"{statistics.median(r[1][0] for r in results):.1f} MiB "
          f"({statistics.median(r[1][1] for r in results):.1f}); program and web processes")


if __name__ == "__main__":
    main()
