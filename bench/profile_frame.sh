#!/usr/bin/env bash
# Where a frame's CPU goes: records the program and the present floor with `perf record` in a
# private Xvfb (with openbox), each ended by the preloaded present counter after N presents, and
# prints CPU ms per frame by thread (the main thread, the rasteriser's llvmpipe-N threads, the
# device's start-up warm-up thread) and by library, side by side, then the hottest addresses.
# Figures include start-up, so N should be large. Needs perf, Xvfb and openbox, and a build with
# process_bench's targets.
#
#   bench/profile_frame.sh [BUILD_DIR] [WIDTHxHEIGHT] [PRESENTS]
#   defaults: build 1920x1080 2000; the perf data stay in $PROFILE_DIR (default a temp dir)
set -euo pipefail

build=$(realpath "${1:-build}")
size=${2:-1920x1080}
presents=${3:-2000}
freq=999
dir=${PROFILE_DIR:-$(mktemp -d /tmp/rosette-profile-XXXXXX)}
mkdir -p "$dir"
counter=$build/bench/libpresent_counter.so
for f in "$build/rosette" "$build/bench/present_floor" "$counter"; do
  [[ -e $f ]] || { echo "profile_frame: $f is missing (build process_bench first)" >&2; exit 2; }
done
command -v perf >/dev/null || { echo "profile_frame: perf is not installed" >&2; exit 2; }

pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number to the file on fd.
exec {fd}>"$dir/display"
Xvfb -displayfd "$fd" -screen 0 "${size}x24" -nolisten tcp -noreset +extension GLX \
  >/dev/null 2>&1 &
pids+=($!)
exec {fd}>&-
for _ in $(seq 100); do
  [[ -s $dir/display ]] && break
  sleep 0.1
done
number=$(tr -d '[:space:]' <"$dir/display")
[[ -n $number ]] || { echo "profile_frame: Xvfb did not start" >&2; exit 1; }
display=:$number
DISPLAY=$display openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
sleep 1

record() { # name executable
  DISPLAY=$display SDL_VIDEODRIVER=x11 MESA_SHADER_CACHE_DISABLE=true LD_PRELOAD=$counter \
    ROSETTE_BENCH_OUT=$dir/$1.txt ROSETTE_BENCH_FRAMES=$presents \
    timeout 300 perf record -q -F $freq -g -o "$dir/$1.data" "$2" >/dev/null 2>&1 || true
  [[ -s $dir/$1.txt ]] || { echo "profile_frame: $1 did not reach $presents presents" >&2; exit 1; }
}
record floor "$build/bench/present_floor"
record rosette "$build/rosette"

# Samples by thread group and library, as CPU ms per frame.
breakdown() { # name
  perf report -i "$dir/$1.data" --no-children --sort comm,dso -g none -q -n -t ';' 2>/dev/null |
    sed 's/\[JIT\] tid [0-9]*/[JIT]/' |
    awk -F';' -v f=$freq -v n="$presents" '{
      gsub(/ /, "", $2); comm = $3; gsub(/ /, "", comm); dso = $4; gsub(/ /, "", dso)
      group = comm ~ /^llvmpipe/ ? "rasteriser" : comm ~ /warm-up$/ ? "warm-up" : "main"
      ms[group " " dso] += $2 * 1000 / f / n
    } END { for (k in ms) printf "%s %.3f\n", k, ms[k] }'
}
breakdown floor >"$dir/floor.ms"
breakdown rosette >"$dir/rosette.ms"

echo "CPU ms per frame over $presents presents at $size (start-up included), perf at $freq Hz"
printf '%-12s %-28s %8s %8s %8s\n' thread library floor rosette extra
rows=$(join -a1 -a2 -e 0 -o 0,1.2,2.2 <(awk '{print $1"|"$2, $3}' "$dir/floor.ms" | sort) \
  <(awk '{print $1"|"$2, $3}' "$dir/rosette.ms" | sort))
awk '{split($1, k, "|"); if ($2 >= 0.05 || $3 >= 0.05)
        printf "%-12s %-28s %8.3f %8.3f %+8.3f\n", k[1], k[2], $2, $3, $3 - $2}' <<<"$rows" |
  sort -k5 -g -r
awk '{a += $2; b += $3} END {printf "%-12s %-28s %8.3f %8.3f %+8.3f\n", "all", "", a, b, b - a}' \
  <<<"$rows"
for name in floor rosette; do
  echo
  echo "$name: hottest addresses"
  { perf report -i "$dir/$name.data" --no-children --sort dso,sym -g none -q 2>/dev/null || true; } |
    head -8
done
echo
echo "perf data and figures in $dir"
