#!/usr/bin/env python3
"""Writes the seed corpora in fuzz/seeds from the tests' own inputs.

Each target's seeds are the string literals of its tests (raw strings and
ordinary ones, escapes decoded) that look like its input, plus the fixture
files the tests read. Run again after the tests change; seeds are named by
their content, so a run only adds files.
"""
import gzip
import hashlib
import io
import re
import sys
import tarfile
from pathlib import Path

root = Path(__file__).resolve().parent.parent
seeds = root / "fuzz" / "seeds"

RAW = re.compile(r'R"([^(\s]*)\((.*?)\)\1"', re.S)
PLAIN = re.compile(r'(?<![A-Za-z0-9_R])"((?:[^"\\\n]|\\.)*)"')
ESCAPE = re.compile(r'\\(x[0-9a-fA-F]+|u[0-9a-fA-F]{4}|U[0-9a-fA-F]{8}|[0-7]{1,3}|.)', re.S)
SIMPLE = {"n": b"\n", "t": b"\t", "r": b"\r", "b": b"\b", "f": b"\f", "v": b"\v", "a": b"\a",
          "0": b"\0", "\\": b"\\", '"': b'"', "'": b"'", "?": b"?"}


def decode(body):
    out = bytearray()
    pos = 0
    for m in ESCAPE.finditer(body):
        out += body[pos:m.start()].encode()
        e = m.group(1)
        if e[0] == "x":
            out.append(int(e[1:], 16) & 0xFF)
        elif e[0] in "uU":
            out += chr(int(e[1:], 16)).encode("utf-8", "surrogatepass")
        elif e[0] in "01234567" and e not in SIMPLE:
            out.append(int(e, 8) & 0xFF)
        else:
            out += SIMPLE.get(e, e.encode())
        pos = m.end()
    out += body[pos:].encode()
    return bytes(out)


def literals(path):
    text = path.read_text()
    found = [m.group(2).encode() for m in RAW.finditer(text)]
    text = RAW.sub('""', text)
    found += [decode(m.group(1)) for m in PLAIN.finditer(text)]
    return found


def looks_like_json(b):
    s = b.strip()
    return len(s) > 1 and s[:1] in (b"{", b"[")


def write(target, data):
    folder = seeds / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / hashlib.sha1(data).hexdigest()[:16]).write_bytes(data)


def from_tests(target, files, keep):
    for name in files:
        for data in literals(root / name):
            if keep(data):
                write(target, data)


def from_files(target, pattern):
    for path in sorted(root.glob(pattern)):
        write(target, path.read_bytes())


ENTRY = re.compile(r'\{Kind::(\w+), (exe|"[^"]*")(?:, (exe|"[^"]*"))?(?:, (0[0-7]+))?\}')


def package_calls(path):
    """The entry lists of the test's make_package({...}) calls."""
    text = path.read_text()
    for start in [m.end() for m in re.finditer(r"make_package\(", text)]:
        depth, end = 0, start
        for end in range(start, len(text)):
            depth += {"(": 1, ")": -1}.get(text[end], 0)
            if depth < 0:
                break
        yield [tuple(g for g in m.groups()) for m in ENTRY.finditer(text[start:end])]


def tar_bytes(entries):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.GNU_FORMAT) as tar:
        for kind, name, extra, mode in entries:
            name = "vellora/bin/vellora" if name == "exe" else name.strip('"')
            extra = "vellora/bin/vellora" if extra == "exe" else (extra or "").strip('"')
            info = tarfile.TarInfo(name)
            info.mtime = 1_700_000_000
            data = None
            if kind == "Folder":
                info.type, info.mode = tarfile.DIRTYPE, 0o755
            elif kind == "File":
                data = extra.encode()
                info.size, info.mode = len(data), int(mode, 8) if mode else 0o755
            elif kind == "Symlink":
                info.type, info.linkname = tarfile.SYMTYPE, extra
            elif kind == "Hardlink":
                info.type, info.linkname = tarfile.LNKTYPE, extra
            elif kind == "Fifo":
                info.type = tarfile.FIFOTYPE
            tar.addfile(info, io.BytesIO(data) if data is not None else None)
    return buffer.getvalue()


def packages(target, files):
    for name in files:
        for entries in package_calls(root / name):
            plain = tar_bytes(entries)
            # Plain tar for the mutations to work on, and the gzip form the
            # updater downloads.
            write(target, plain)
            write(target, gzip.compress(plain, mtime=0))


def main():
    json_tests = ["platform/json/tests/read_test.cpp", "platform/json/tests/reader_test.cpp",
                  "platform/json/tests/writer_test.cpp"]
    from_tests("json", json_tests, lambda b: len(b) > 0)
    from_tests("script_file", ["desktop/tests/state/script_file_test.cpp",
                               "desktop/tests/state/script_library_test.cpp"], looks_like_json)
    from_tests("appearance", ["desktop/tests/state/appearance_test.cpp"], looks_like_json)
    from_tests("model_records", ["core/tests/asr/model_records_test.cpp"], looks_like_json)
    from_files("model_records", "tests/fixtures/models/tone/*.json")
    from_files("mel_setup", "tests/fixtures/models/tone/features.json")
    from_tests("mel_setup", ["core/tests/asr/model_records_test.cpp"],
               lambda b: b"n_fft" in b)
    from_tests("release_manifest", ["desktop/tests/updater/release_manifest_test.cpp",
                                    "desktop/tests/updater/update_check_test.cpp"],
               lambda b: looks_like_json(b) or b[:1].isdigit())
    from_tests("release_manifest", ["desktop/tests/updater/semver_test.cpp"],
               lambda b: b[:1].isdigit() or b[:1] == b"v")
    from_files("minisign", "fuzz/fixtures/minisign/*")
    packages("package_extract", ["desktop/tests/updater/package_install_test.cpp",
                                 "desktop/tests/updater/update_install_test.cpp"])
    from_tests("words", ["core/tests/tracker/script_words_test.cpp",
                         "core/tests/tracker/word_similarity_test.cpp",
                         "core/tests/tracker/tracker_test.cpp"], lambda b: len(b) > 0)
    return 0


if __name__ == "__main__":
    sys.exit(main())
