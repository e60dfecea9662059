#!/usr/bin/env bash
# Soak: the real program in a private Xvfb with openbox, minimised and restored over and over
# (every other time iconified by the window manager, every other time sent away by another
# window taking the focus), while its resident memory (VmRSS) and open descriptors are read
# once per cycle. Fails if memory grows by more than 1 MiB (see the end) or descriptors change
# at all after the warm-up, if a message box appears, if the window is not minimised or not
# brought back in a cycle, or if the program dies or does not end on Escape. Needs xvfb,
# openbox, xdotool and x11-utils (xprop, xmessage).
#
#   tools/soak.sh [--duration S] [--period S] [--warmup S] [--binary PATH] [--samples FILE]
#   defaults: 600 s, a cycle every 2 s, 30 s of warm-up, build/rosette
set -euo pipefail
cd "$(dirname "$0")/.."

duration=600 period=2 warmup=30 binary=build/rosette samples=""
while (($#)); do
  case $1 in
    --duration) duration=$2; shift 2 ;;
    --period) period=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --binary) binary=$2; shift 2 ;;
    --samples) samples=$2; shift 2 ;;
    *) echo "soak: unknown argument $1 (see the head of $0)" >&2; exit 2 ;;
  esac
done
source tools/deps.sh
rosette_ensure_packages "${ROSETTE_BUILD_PACKAGES[@]}" "${ROSETTE_TEST_PACKAGES[@]}"
if [[ $binary == build/rosette ]]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target rosette
fi
[[ -x $binary ]] || { echo "soak: $binary is not built" >&2; exit 2; }

pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number on the descriptor it is given.
exec 3< <(exec Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp -ac +extension GLX 2>/dev/null)
read -r -t 10 number <&3 || { echo "soak: Xvfb did not start" >&2; exit 1; }
xvfb=$(pgrep -n -x Xvfb -P $$ || true)
[[ -n $xvfb ]] && pids+=("$xvfb")
export DISPLAY=":$number"
openbox --sm-disable >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
xmessage -geometry 200x80+0+0 -title "soak other" "soak" >/dev/null 2>&1 & pids+=($!)

log=$(mktemp)
SDL_VIDEODRIVER=x11 "$binary" >"$log" 2>&1 & program=$!
pids=("$program" "${pids[@]}")
window=$(timeout 20 xdotool search --sync --name '^frmD3D$' | head -1) ||
  { echo "soak: the program's window did not appear" >&2; cat "$log" >&2; exit 1; }
other=$(timeout 10 xdotool search --sync --name '^soak other$' | head -1)

rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$program/status"; }
fds() { find "/proc/$program/fd" -mindepth 1 -maxdepth 1 | wc -l; }
wm_state() { xprop -id "$window" WM_STATE 2>/dev/null | awk '/window state:/ { print $3 }'; }
wait_state() {
  local _
  for _ in $(seq 20); do [[ $(wm_state) == "$1" ]] && return 0; sleep 0.05; done
  return 1
}
boxes() { xdotool search --name '^(InitD3D|InitPoint|Render)$' 2>/dev/null | wc -l; }

half=$(awk -v p="$period" 'BEGIN { print p / 2 }')
start=$SECONDS cycles=0 failures=0 base_fds="" max_rss=0 min_rss=0
declare -a after_warmup=()
[[ -n $samples ]] && echo "seconds,cycle,vmrss_kb,fds" >"$samples"
while ((SECONDS - start < duration)); do
  cycles=$((cycles + 1))
  if ((cycles % 2)); then xdotool windowminimize "$window"; else xdotool windowactivate "$other"; fi
  # Iconified by openbox, or by the program itself when the other window took the focus.
  wait_state Iconic || { failures=$((failures + 1)); echo "soak: cycle $cycles: not minimised" >&2; }
  sleep "$half"
  xdotool windowactivate "$window" 2>/dev/null || true
  wait_state Normal || { failures=$((failures + 1)); echo "soak: cycle $cycles: not back" >&2; }
  sleep "$half"
  kill -0 "$program" 2>/dev/null || { echo "soak: the program died" >&2; cat "$log" >&2; exit 1; }
  if (($(boxes) > 0)); then echo "soak: a message box appeared in cycle $cycles" >&2; cat "$log" >&2; exit 1; fi
  r=$(rss) f=$(fds) t=$((SECONDS - start))
  [[ -n $samples ]] && echo "$t,$cycles,$r,$f" >>"$samples"
  if ((t >= warmup)); then
    if [[ -z $base_fds ]]; then base_fds=$f max_rss=$r min_rss=$r; fi
    after_warmup+=("$r")
    ((r > max_rss)) && max_rss=$r
    ((r < min_rss)) && min_rss=$r
    ((f != base_fds)) && { failures=$((failures + 1)); echo "soak: $f descriptors in cycle $cycles, $base_fds after the warm-up" >&2; }
  fi
done

xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool key Escape
status=""
for _ in $(seq 40); do kill -0 "$program" 2>/dev/null || { wait "$program" && status=0 || status=$?; break; }; sleep 0.05; done
[[ -z $status ]] && { echo "soak: Escape did not end the program" >&2; failures=$((failures + 1)); }

# Memory is read at the same point of every cycle, yet it moves by a few MiB from one context
# to the next (the GL driver's arenas); a leak shows as a rising floor. So the growth is the
# lowest reading of the last ten cycles against the lowest of the first ten after the warm-up.
n=${#after_warmup[@]}
((n >= 20)) || { echo "soak: too short: $n cycles after the warm-up, 20 needed" >&2; exit 1; }
floor() { printf '%s\n' "$@" | sort -n | head -1; }
first=$(floor "${after_warmup[@]:0:10}")
last=$(floor "${after_warmup[@]:n-10:10}")
growth=$((last - first))
echo "soak: $cycles cycles in $((SECONDS - start)) s (one every $period s), warm-up $warmup s"
echo "soak: VmRSS floor $first kB over the first ten cycles after warm-up, $last kB over the last ten (growth $growth kB); all readings $min_rss..$max_rss kB"
echo "soak: open descriptors after warm-up $base_fds, at the end $f"
echo "soak: no message box; exit status on Escape: ${status:-none}"
((growth > 1024)) && { echo "soak: resident memory grew by more than 1 MiB" >&2; failures=$((failures + 1)); }
((failures == 0)) || { echo "soak: FAILED ($failures problems)" >&2; exit 1; }
echo "soak: passed"
