#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, with a session bus of its own as a
# desktop session has. Xvfb picks a free display number itself (-displayfd), so tests
# running in parallel never race for one.
set -euo pipefail
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp +extension GLX 3>"$fifo" 2>/dev/null &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$fifo"' EXIT
read -r -t 20 display <"$fifo"
export DISPLAY=":$display"
export QT_QPA_PLATFORM=xcb
# Mesa's llvmpipe is the OpenGL driver on machines without a GPU.
export LIBGL_ALWAYS_SOFTWARE=1
# Without a bus, Qt's accessibility bridge has libdbus fork a bus launcher from the threaded
# window process, and an instrumented build's allocator deadlocks in that child.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  dbus-run-session -- "$@"
else
  "$@"
fi
