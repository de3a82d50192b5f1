#!/usr/bin/env bash
# Installs every system and npm package Vellora needs to build, run and test.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

debian_packages=(
  build-essential cmake ninja-build pkg-config git clang-format
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libspdlog-dev libfmt-dev
  libfftw3-dev libicu-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  portaudio19-dev libsoxr-dev
  libcurl4-openssl-dev libsodium-dev libarchive-dev libbrotli-dev brotli
  uuid-runtime
  python3 python3-numpy python3-onnx
  xvfb xauth pulseaudio pulseaudio-utils espeak-ng sox minisign openssl
  dbus-x11 at-spi2-core
  openbox xdotool x11-utils wmctrl
  clang libclang-rt-14-dev llvm stress-ng
  desktop-file-utils librsvg2-bin
)

missing=()
for pkg in "${debian_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

# Node.js brings npm on some images and needs Debian's npm package on others.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# ONNX Runtime ships as a shared library inside the npm package; its install
# script reaches outside the registries, so it is skipped.
ort_dir="$root/third_party/onnxruntime"
if [ ! -f "$ort_dir/node_modules/onnxruntime-node/package.json" ]; then
  echo "setup: installing onnxruntime-node"
  (cd "$ort_dir" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
fi

# The pages' build tools (Vite 8) need Node 20.19 or newer.
node_version="$(node --version 2>/dev/null || echo none)"
if ! node -e 'const [a, b] = process.versions.node.split(".").map(Number); process.exit(a > 20 || (a === 20 && b >= 19) ? 0 : 1)' 2>/dev/null; then
  echo "setup: Node.js 20.19 or newer is needed for the page build; found $node_version" >&2
  exit 1
fi

# The pages' packages, exactly as the lock file pins them.
ui_dir="$root/desktop/ui"
if ! cmp -s "$ui_dir/package-lock.json" "$ui_dir/node_modules/.vellora-lock.json"; then
  echo "setup: installing the page packages"
  (cd "$ui_dir" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$ui_dir/package-lock.json" "$ui_dir/node_modules/.vellora-lock.json"
fi

echo "setup: all dependencies present"
