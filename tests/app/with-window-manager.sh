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

# The manager owns the screen once it has set its check window on the root. On a loaded
# machine it once never got there, so a manager that ends or stalls is started again.
managed() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
settled() { managed || ! kill -0 "$wm" 2>/dev/null; }
for attempt in 1 2 3; do
  openbox --sm-disable >>"$work/openbox.log" 2>&1 &
  wm=$!
  wait_for settled || true
  managed && break
  kill "$wm" 2>/dev/null || true
  wm=""
  if [ "$attempt" = 3 ]; then
    echo "with-window-manager: openbox did not start" >&2
    cat "$work/openbox.log" "$work/xvfb.log" >&2
    exit 1
  fi
done

status=0
"$@" || status=$?
exit $status
