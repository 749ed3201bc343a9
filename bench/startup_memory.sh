#!/usr/bin/env bash
# Start-up time to the first frame on screen (and to the exit after it) and peak resident
# memory during play, beside the bare SDL baseline (a window presenting one frame), under a
# virtual display. Run: bash bench/startup_memory.sh
# SIZE=WxH opens the game and the bare windows at that size (540x960 when not given);
# RENDERER=accelerated (or software) chooses the game's drawing instead of its own choice.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-10}
# GAME=path measures another build of the game (an older one, say) beside the same baselines.
game=${GAME:-./build/merge-arena}
size=${SIZE:-540x960}
game="$game --window-size $size${RENDERER:+ --renderer $RENDERER}"
data=$(mktemp -d)
export SDL_AUDIODRIVER=dummy
measure() {  # prints "A B": median milliseconds of "$@" from its start to its first frame on
  # screen (the time of its "First frame on screen." line) and to its exit, over $runs runs
  local shown=() whole=()
  for _ in $(seq "$runs"); do
    local t0 t1 err stamp
    err=$(mktemp)
    t0=$(date +%s%N); "$@" >/dev/null 2>"$err"; t1=$(date +%s%N)
    whole+=($(( (t1 - t0) / 1000000 )))
    stamp=$(grep -m1 'First frame on screen' "$err" | cut -c1-23)
    [ -n "$stamp" ] && shown+=($(( $(date -d "$stamp" +%s%3N) - t0 / 1000000 )))
    rm -f "$err"
  done
  median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
  echo "$(median "${shown[@]:-0}") $(median "${whole[@]}")"
}
run() {
  xvfb-run -a -s "-screen 0 1280x2048x24" bash -c "$1"  # room for a 1080 x 1920 window
}
game_first=$(run "$(declare -f measure); runs=$runs; measure $game --data-dir $data --no-internet-gate --max-frames 1")
bare_first=$(run "$(declare -f measure); runs=$runs; measure ./build/bare-window --size $size")
soft_first=$(run "$(declare -f measure); runs=$runs; measure ./build/bare-window --software --size $size")
ratio() { awk "BEGIN {printf \"%.2f\", $1 / ($2 > 0 ? $2 : 1)}"; }
renderer=$(run "$game --data-dir $data --no-internet-gate --max-frames 1 2>&1 | grep -o 'Window renderer: [a-z0-9]*' | head -1")
echo "${renderer:-Window renderer: ?} (the game's choice on this machine)"
read -r game_shown game_whole <<<"$game_first"
read -r bare_shown bare_whole <<<"$bare_first"
read -r soft_shown soft_whole <<<"$soft_first"
# The first frame on screen is what a player waits for; the whole run (to the process's exit)
# also holds the shut-down, which only the game has much of (its sound device, its save).
echo "first frame on screen: game ${game_shown} ms, bare window ${bare_shown} ms (ratio $(ratio "$game_shown" "$bare_shown")), bare software-rendered window ${soft_shown} ms (ratio $(ratio "$game_shown" "$soft_shown"))"
echo "start to exit after one frame: game ${game_whole} ms, bare window ${bare_whole} ms (ratio $(ratio "$game_whole" "$bare_whole")), bare software-rendered window ${soft_whole} ms (ratio $(ratio "$game_whole" "$soft_whole"))"
# Peak resident memory over 20 s of play (1200 frames: the home screen, the loading bar, a
# stage), beside bare windows presenting 120 frames of one window-sized picture each: what
# the renderer itself holds in play (Mesa's llvmpipe alone is most of a GL window's).
rss=$(run "/usr/bin/time -f %M $game --data-dir $data --no-internet-gate --max-frames 1200 2>&1 >/dev/null | tail -1")
bare_rss=$(run "/usr/bin/time -f %M ./build/bare-window --size $size --frames 120 2>&1 >/dev/null | tail -1")
soft_rss=$(run "/usr/bin/time -f %M ./build/bare-window --software --size $size --frames 120 2>&1 >/dev/null | tail -1")
echo "peak resident ($size): game $((rss / 1024)) MB, bare window $((bare_rss / 1024)) MB, bare software-rendered window $((soft_rss / 1024)) MB"
rm -rf "$data"
