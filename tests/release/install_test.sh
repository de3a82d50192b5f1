#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user gets: the
# bundle (program, ONNX Runtime alone in lib/, resources/), the link on the
# path, a valid desktop entry, icons of the right sizes, and a program that
# starts from any folder, also after the whole prefix has moved.
#   install_test.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d /tmp/vellora-install-XXXXXX)"
app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix="$work/prefix with space"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
bundle="$prefix/lib/vellora"

# The bundle.
[ -x "$bundle/bin/vellora" ] || fail "no executable bundle program"
[ -d "$bundle/resources" ] || fail "no resources folder"
libs="$(cd "$bundle/lib" && ls -A)"
[ "$libs" = "libonnxruntime.so.1" ] || fail "lib/ holds: $libs"
runpath="$(readelf -d "$bundle/bin/vellora" | sed -n 's/.*R\(UN\)\?PATH.*\[\(.*\)\]/\2/p')"
[ "$runpath" = '$ORIGIN/../lib' ] || fail "run path is '$runpath'"
ldd "$bundle/bin/vellora" >"$work/ldd.txt"
grep -q "not found" "$work/ldd.txt" && fail "unresolved libraries: $(grep 'not found' "$work/ldd.txt")"
grep -q "libonnxruntime.so.1 => $bundle/bin/../lib/libonnxruntime.so.1" "$work/ldd.txt" ||
  fail "ONNX Runtime is not taken from the bundle: $(grep onnxruntime "$work/ldd.txt")"

# The link and the desktop entry.
[ "$(readlink "$prefix/bin/vellora")" = "../lib/vellora/bin/vellora" ] || fail "bin/vellora link"
entry="$prefix/share/applications/app.vellora.desktop.desktop"
desktop-file-validate "$entry" || fail "desktop entry does not validate"
grep -qx "Exec=\"$bundle/bin/vellora\"" "$entry" || fail "Exec line: $(grep '^Exec=' "$entry")"
grep -qx "Icon=app.vellora.desktop" "$entry" || fail "Icon line"

# Icons: PNG of the folder's size (double at @2), and the SVG source.
icons="$prefix/share/icons/hicolor"
for entry_size in "32x32 32" "128x128 128" "128x128@2 256"; do
  read -r folder pixels <<<"$entry_size"
  png="$icons/$folder/apps/app.vellora.desktop.png"
  size="$(python3 -c 'import struct,sys
d=open(sys.argv[1],"rb").read(24)
assert d[:8]==b"\x89PNG\r\n\x1a\n" and d[12:16]==b"IHDR"
print("%dx%d"%struct.unpack(">II",d[16:24]))' "$png")" || fail "$png is not a PNG"
  [ "$size" = "${pixels}x${pixels}" ] || fail "$png is $size"
done
grep -q "<svg" "$icons/scalable/apps/app.vellora.desktop.svg" || fail "no scalable icon"

# Starts from another folder, through the link, and after the prefix moved.
starts() {
  local program="$1" home="$2"
  (cd / && exec env XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    "$program" >"$home.out" 2>&1) &
  app_pid=$!
  local data="$home/data/app.vellora.desktop"
  for _ in $(seq 1 300); do
    if [ -d "$data/recordings" ] && [ -d "$data/scripts" ]; then break; fi
    kill -0 "$app_pid" 2>/dev/null || { cat "$home.out" >&2; return 1; }
    sleep 0.1
  done
  [ -d "$data/recordings" ] || { cat "$home.out" >&2; return 1; }
  kill -0 "$app_pid" 2>/dev/null || return 1
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}
starts "$prefix/bin/vellora" "$work/home1" || fail "the program did not start through the link"
mv "$prefix" "$work/moved"
starts "$work/moved/lib/vellora/bin/vellora" "$work/home2" || fail "the moved program did not start"
echo "install layout ok"
