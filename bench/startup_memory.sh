#!/usr/bin/env bash
# Start-up time to the first drawn frame and peak resident memory during play, beside the bare
# SDL baseline (a window presenting one frame), under a virtual display. Run: bash bench/startup_memory.sh
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-10}
data=$(mktemp -d)
export SDL_AUDIODRIVER=dummy
measure() {  # prints the median wall milliseconds of "$@" over $runs runs
  local times=()
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s%N); "$@" >/dev/null 2>&1; t1=$(date +%s%N)
    times+=($(( (t1 - t0) / 1000000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}
run() {
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "$1"
}
game_first=$(run "$(declare -f measure); runs=$runs; measure ./build/merge-arena --data-dir $data --no-internet-gate --max-frames 1")
bare_first=$(run "$(declare -f measure); runs=$runs; measure ./build/bare-window")
soft_first=$(run "$(declare -f measure); runs=$runs; measure ./build/bare-window --software")
ratio() { awk "BEGIN {printf \"%.2f\", $1 / ($2 > 0 ? $2 : 1)}"; }
renderer=$(run "./build/merge-arena --data-dir $data --no-internet-gate --max-frames 1 2>&1 | grep -o 'Window renderer: [a-z0-9]*' | head -1")
echo "${renderer:-Window renderer: ?} (the game's choice on this machine)"
echo "first frame: game ${game_first} ms, bare window ${bare_first} ms (ratio $(ratio "$game_first" "$bare_first")), bare software-rendered window ${soft_first} ms (ratio $(ratio "$game_first" "$soft_first"))"
# Peak resident memory over 20 s of play (1200 frames: the home screen, the loading bar, a stage).
rss=$(run "/usr/bin/time -f %M ./build/merge-arena --data-dir $data --no-internet-gate --max-frames 1200 2>&1 >/dev/null | tail -1")
bare_rss=$(run "/usr/bin/time -f %M ./build/bare-window 2>&1 >/dev/null | tail -1")
soft_rss=$(run "/usr/bin/time -f %M ./build/bare-window --software 2>&1 >/dev/null | tail -1")
echo "peak resident: game $((rss / 1024)) MB, bare window $((bare_rss / 1024)) MB, bare software-rendered window $((soft_rss / 1024)) MB"
rm -rf "$data"
