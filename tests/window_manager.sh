#!/usr/bin/env bash
# Starts or stops the window manager the GUI tests run under, on $DISPLAY.
#
#   window_manager.sh start STATE_FILE   start one unless the display has one
#   window_manager.sh stop STATE_FILE    end the one `start` started, if any
#
# VELLORA_TEST_WINDOW_MANAGER picks the program (default openbox; "none"
# runs the tests without one). Only the process recorded in STATE_FILE is
# ever ended.
set -euo pipefail

action="${1:?start or stop}"
state_file="${2:?state file}"
manager="${VELLORA_TEST_WINDOW_MANAGER:-openbox}"

# A window manager that follows the EWMH names a window of its own on the
# root window, and that window names itself (a killed one leaves the root's
# property behind).
has_window_manager() {
  local id
  id="$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # //p')"
  [[ -n "$id" ]] && xprop -id "$id" _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "# $id"
}

stop() {
  [[ -f "$state_file" ]] || return 0
  local pid name
  read -r pid name <"$state_file" || true
  rm -f "$state_file"
  [[ "$pid" =~ ^[0-9]+$ ]] || return 0
  # Only the program we started: a stale file may name a reused pid.
  [[ "$(cat "/proc/$pid/comm" 2>/dev/null)" == "$name" ]] || return 0
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}

start() {
  if [[ -z "${DISPLAY:-}" ]]; then
    echo "no DISPLAY: the GUI tests run without a window manager"
    return 0
  fi
  if [[ "$manager" == none ]]; then
    echo "VELLORA_TEST_WINDOW_MANAGER=none: no window manager"
    return 0
  fi
  stop  # one left over from a run that did not clean up
  if has_window_manager; then
    echo "$DISPLAY already has a window manager; using it"
    return 0
  fi
  local program
  if ! program="$(command -v "$manager")"; then
    echo "$manager is not installed (scripts/setup.sh installs openbox);" \
      "set VELLORA_TEST_WINDOW_MANAGER=none to test without a window manager" >&2
    return 1
  fi
  local args=()
  case "$manager" in
    openbox) args=(--sm-disable) ;;
    xfwm4) args=(--compositor=off --sm-client-disable) ;;
  esac
  setsid "$program" "${args[@]}" >"$state_file.log" 2>&1 </dev/null &
  local pid=$!
  echo "$pid $(basename "$program" | cut -c1-15)" >"$state_file"
  for _ in $(seq 100); do
    if has_window_manager; then
      echo "$manager runs on $DISPLAY (pid $pid)"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "$manager did not start on $DISPLAY:" >&2
  cat "$state_file.log" >&2 || true
  stop
  return 1
}

case "$action" in
  start) start ;;
  stop) stop ;;
  *) echo "unknown action $action" >&2; exit 2 ;;
esac
