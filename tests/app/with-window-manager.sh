#!/bin/sh
# Runs a program on a private X server (Xvfb) managed by a window manager (openbox), as a
# desktop user runs the application: focus and activation come from the window manager.
# Usage: with-window-manager.sh program [arguments...]
set -eu
[ $# -gt 0 ] || { echo "usage: $0 program [arguments...]" >&2; exit 2; }
exec xvfb-run -a -s "-screen 0 1280x800x24" sh -c '
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  # The manager owns the screen once it has set its check window on the root.
  tries=0
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    tries=$((tries + 1))
    if [ $tries -gt 200 ] || ! kill -0 $wm 2>/dev/null; then
      echo "with-window-manager: openbox did not start" >&2
      exit 1
    fi
    sleep 0.05
  done
  status=0
  "$@" || status=$?
  kill $wm 2>/dev/null || true
  exit $status
' with-window-manager "$@"
