#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: first in the development
# build, then again in the sanitizer build; then the threaded tests in the
# thread-sanitizer build and a short run of each fuzz target.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/setup.sh

jobs="$(nproc)"
# Page tests under Xvfb use software rendering, where WebKit's compositing
# mode can leave pages blank.
export WEBKIT_DISABLE_COMPOSITING_MODE=1

run_suite() {
  local preset="$1"
  echo "== $preset build =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset tests =="
  xvfb-run -a -s "-screen 0 1920x1080x24" ctest --preset "$preset"
}

run_suite dev
run_suite asan

echo "== tsan build =="
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
echo "== tsan tests =="
# The thread sanitizer of clang 14 cannot place its shadow memory when the
# kernel randomises mappings over more bits than it expects; the tests run
# without address-space randomisation.
setarch "$(uname -m)" -R xvfb-run -a -s "-screen 0 1920x1080x24" ctest --preset tsan

echo "== fuzz build =="
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
echo "== fuzz runs =="
ctest --preset fuzz
