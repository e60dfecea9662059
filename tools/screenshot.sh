#!/usr/bin/env bash
# Runs the built program for a few seconds in a virtual X server of its own and saves the
# screen as a PNG. Needs build/rosette and build/tests/e2e/rosette_capture (./run builds both)
# and Xvfb. Everything it starts is stopped by its pid, also on Ctrl-C.
#
#   tools/screenshot.sh [--size WIDTHxHEIGHT] [--seconds N] OUTPUT.png
set -euo pipefail
cd "$(dirname "$0")/.."

size=1024x768
seconds=6
output=
while (($#)); do
  case $1 in
    --size) size=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    -*) echo "usage: $0 [--size WIDTHxHEIGHT] [--seconds N] OUTPUT.png" >&2; exit 2 ;;
    *) output=$1; shift ;;
  esac
done
if [[ -z $output ]]; then
  echo "usage: $0 [--size WIDTHxHEIGHT] [--seconds N] OUTPUT.png" >&2
  exit 2
fi

build=${ROSETTE_BUILD_DIR:-build}
program=$build/rosette
capture=$build/tests/e2e/rosette_capture
for tool in "$program" "$capture"; do
  if [[ ! -x $tool ]]; then
    echo "screenshot: $tool is not built (./run builds it)" >&2
    exit 1
  fi
done
if ! command -v Xvfb >/dev/null; then
  echo "screenshot: Xvfb is missing (Debian package xvfb)" >&2
  exit 1
fi

work=$(mktemp -d)
xvfb_pid=
program_pid=
stop() { # pid: SIGTERM, a moment's grace, then SIGKILL
  local pid=$1
  [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null || return 0
  kill "$pid" 2>/dev/null || true
  for _ in {1..20}; do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
cleanup() {
  stop "$program_pid"
  stop "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Xvfb picks a free display itself and writes its number to fd 3 once it accepts clients.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset -ac \
  3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in {1..100}; do
  [[ -s $work/display ]] && break
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "screenshot: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [[ ! -s $work/display ]]; then
  echo "screenshot: Xvfb reported no display within 10 s" >&2
  exit 1
fi
display=:$(tr -d '[:space:]' <"$work/display")

# On the virtual display only, whatever desktop this runs from.
env -u WAYLAND_DISPLAY DISPLAY="$display" SDL_VIDEODRIVER=x11 "$program" >"$work/program.log" 2>&1 &
program_pid=$!
echo "screenshot: running $program on the virtual display $display for $seconds s" >&2
sleep "$seconds"
if ! kill -0 "$program_pid" 2>/dev/null; then
  echo "screenshot: the program ended early:" >&2
  cat "$work/program.log" >&2
  exit 1
fi
"$capture" "$display" "$output" 10
