#!/bin/sh
# Runs a program on a private X server (Xvfb) managed by a window manager (openbox), as a
# desktop user runs the application: focus and activation come from the window manager.
# Usage: with-window-manager.sh program [arguments...]
set -eu
[ $# -gt 0 ] || { echo "usage: $0 program [arguments...]" >&2; exit 2; }

work=$(mktemp -d)
xvfb=""
wm=""
cleanup() {
  [ -z "$wm" ] || kill "$wm" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# The server picks a free display itself and writes its number once it accepts clients, so
# servers started side by side never race for one.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
# Waits for a condition, polling, up to a minute: on a loaded machine (a sanitizer build's
# tests on two cores) the server and the manager take far longer to start than alone.
wait_for() {
  deadline=$(($(date +%s) + 60))
  until "$@"; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}
has_display() { [ -s "$work/display" ] && grep -q '^[0-9]' "$work/display"; }
wait_for has_display || { echo "with-window-manager: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY

openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# The manager owns the screen once it has set its check window on the root.
managed() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
wait_for managed || { echo "with-window-manager: openbox did not start" >&2; exit 1; }

status=0
"$@" || status=$?
exit $status
