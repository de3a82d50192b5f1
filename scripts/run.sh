#!/usr/bin/env bash
# Sets everything up, builds the application and starts it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

app="$root/build/release/bundle/vellora/bin/vellora"
if [ -x "$app" ]; then
  exec "$app"
fi
echo "Built everything; the desktop application is not part of this build yet."
