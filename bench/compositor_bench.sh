#!/usr/bin/env bash
# What the program costs natively on Wayland, and what it costs the compositor: sway (headless)
# and weston (its X11 backend in a private Xvfb: its headless backend has no seat, which SDL
# needs), both drawing with pixman. For each compositor: its CPU over S seconds with an idle
# output, then the program's runs with the present counter preloaded, every frame swapped
# (ROSETTE_PRESENT=swap, as the program did before) and as it is now; each run gives presents
# and animation steps per second, the program's cores and the compositor's cores over the same
# span. Compositors and program run as the unprivileged test account when started as root.
# LP_NUM_THREADS, where it is set, is handed on to the program (else it sizes its own pool).
#
# SCALES are sway's output scales to run at (the mode stays WIDTHxHEIGHT, the program draws
# its real pixels); weston runs at 1 only.
#
#   bench/compositor_bench.sh [BUILD_DIR] [WIDTHxHEIGHT] [SECONDS] [RUNS] [COMPOSITORS] [SCALES]
#   defaults: build 1920x1080 10 3 "sway weston" 1
set -euo pipefail

build=$(realpath "${1:-build}")
size=${2:-1920x1080}
seconds=${3:-10}
runs=${4:-3}
compositors=${5:-sway weston}
scales=${6:-1}
width=${size%x*}
height=${size#*x}
counter=$build/bench/libpresent_counter.so
for f in "$build/rosette" "$counter"; do
  [[ -e $f ]] || { echo "compositor_bench: $f is missing (build process_bench first)" >&2; exit 2; }
done

user=${ROSETTE_TEST_USER:-rosette-test}
as_user=()
if ((EUID == 0)); then
  id -u "$user" >/dev/null 2>&1 || { echo "compositor_bench: no account $user (tools/deps.sh makes it)" >&2; exit 2; }
  as_user=(setpriv --reuid="$user" --regid="$user" --init-groups)
fi
dir=$(mktemp -d /tmp/rosette-compositor-bench-XXXXXX)
chmod 755 "$dir"
[[ ${#as_user[@]} -eq 0 ]] || chown "$user" "$dir"

pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT

clean_env() { # the environment every process of the user's gets
  echo env -i HOME="$dir" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$dir/run"
}

cpu_ticks() { # pid: user + system clock ticks
  awk '{ print $14 + $15 }' "/proc/$1/stat"
}

# Cores of pid over `seconds` of wall time.
idle_cores() {
  local pid=$1 t0 t1 w0 w1
  t0=$(cpu_ticks "$pid")
  w0=$(date +%s.%N)
  sleep "$seconds"
  t1=$(cpu_ticks "$pid")
  w1=$(date +%s.%N)
  awk -v t="$((t1 - t0))" -v hz="$(getconf CLK_TCK)" -v w0="$w0" -v w1="$w1" \
    'BEGIN { printf "%.3f", t / hz / (w1 - w0) }'
}

# Starts one compositor; sets compositor_pid and socket.
start_compositor() {
  local name=$1
  rm -rf "$dir/run"
  mkdir -m 700 "$dir/run"
  [[ ${#as_user[@]} -eq 0 ]] || chown "$user" "$dir/run"
  socket=wayland-bench
  case $name in
  sway)
    printf 'output * mode %s bg #303030 solid_color scale %s\nxwayland disable\ndefault_border none\n' \
      "$size" "$scale" >"$dir/sway.conf"
    chmod 644 "$dir/sway.conf"
    # sway names its socket itself: wayland-1 in a fresh runtime directory.
    socket=wayland-1
    "${as_user[@]}" $(clean_env) WLR_BACKENDS=headless WLR_RENDERER=pixman \
      WLR_LIBINPUT_NO_DEVICES=1 sway -c "$dir/sway.conf" >"$dir/sway.log" 2>&1 &
    compositor_pid=$!
    ;;
  weston)
    exec {fd}>"$dir/display"
    Xvfb -displayfd "$fd" -screen 0 "${size}x24" -nolisten tcp -noreset -ac >/dev/null 2>&1 &
    pids+=($!)
    exec {fd}>&-
    for _ in $(seq 100); do [[ -s $dir/display ]] && break; sleep 0.1; done
    printf '[core]\nidle-time=0\n[shell]\nanimation=none\nstartup-animation=none\nfocus-animation=none\nclock-format=none\n' \
      >"$dir/weston.ini"
    chmod 644 "$dir/weston.ini"
    "${as_user[@]}" $(clean_env) DISPLAY=":$(tr -d '[:space:]' <"$dir/display")" weston \
      --backend=x11-backend.so --use-pixman --width="$width" --height="$height" \
      --socket="$socket" --config="$dir/weston.ini" >"$dir/weston.log" 2>&1 &
    compositor_pid=$!
    ;;
  *) echo "compositor_bench: unknown compositor $name" >&2; exit 2 ;;
  esac
  pids+=("$compositor_pid")
  for _ in $(seq 100); do [[ -S $dir/run/$socket ]] && break; sleep 0.1; done
  [[ -S $dir/run/$socket ]] || { echo "compositor_bench: $name did not come up" >&2; cat "$dir/$name.log" >&2; exit 1; }
  sleep 2 # its start-up work done
}

stop_compositor() {
  kill "$compositor_pid" 2>/dev/null || true
  wait "$compositor_pid" 2>/dev/null || true
}

# One run of the program; prints presents/s steps/s cores compositor-cores.
run_program() { # extra environment...
  local out=$dir/figures.txt
  rm -f "$out"
  "${as_user[@]}" $(clean_env) WAYLAND_DISPLAY="$socket" SDL_VIDEODRIVER=wayland \
    MESA_SHADER_CACHE_DISABLE=true LD_PRELOAD="$counter" ROSETTE_BENCH_OUT="$out" \
    ROSETTE_BENCH_SECONDS="$seconds" ROSETTE_BENCH_SERVER_PID="$compositor_pid" \
    ${LP_NUM_THREADS+LP_NUM_THREADS=$LP_NUM_THREADS} "$@" \
    timeout $((seconds + 30)) "$build/rosette" >"$dir/program.log" 2>&1 || true
  [[ -s $out ]] || { echo "compositor_bench: a run gave no figures" >&2; cat "$dir/program.log" >&2; return 1; }
  awk '{ v[$1] = $2 } END {
    w = v["measured_wall_ms"] / 1000
    printf "%.1f %.1f %.3f %.3f\n", v["measured_frames"] / w, v["measured_changed"] / w,
      v["measured_cpu_ms"] / 1000 / w, v["measured_server_cpu_ms"] / 1000 / w }' "$out"
}

median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

echo "| compositor | what it shows | presents per second | animation steps per second | program cores | compositor cores |"
echo "|---|---|---|---|---|---|"
for name in $compositors; do
 for scale in $scales; do
  [[ $name == sway || $scale == 1 ]] || continue
  start_compositor "$name"
  at=""
  [[ $scale == 1 ]] || at=" at scale $scale"
  echo "| $name$at | an idle output | - | - | - | $(idle_cores "$compositor_pid") |"
  for mode in swap changes; do
    extra=()
    [[ $mode == swap ]] && extra=(ROSETTE_PRESENT=swap)
    : >"$dir/runs.txt"
    for run in $(seq "$runs"); do
      line=$(run_program "${extra[@]}")
      echo "$name $mode run $run: $line" >&2
      echo "$line" >>"$dir/runs.txt"
      sleep 0.3
    done
    label="the program, every frame swapped"
    [[ $mode == changes ]] && label="the program as it is"
    cols=()
    for c in 1 2 3 4; do cols+=("$(awk -v c="$c" '{ print $c }' "$dir/runs.txt" | median)"); done
    echo "| $name$at | $label | ${cols[0]} | ${cols[1]} | ${cols[2]} | ${cols[3]} |"
  done
  stop_compositor
 done
done
