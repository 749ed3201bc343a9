#!/usr/bin/env bash
# Writes a gallery of pictures for review into screenshots/: the art and renderer sheets,
# and, when the game answers the automation driver, screens of a short scripted session.
# Runs without a display (software renderer on the dummy video driver).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${MA_BUILD_DIR:-$root/build}"
out="${1:-$root/screenshots}"
mkdir -p "$out"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

"$build/merge-arena-gallery" "$out"

# Screens of the game itself, through the driver's screenshot command.
game="$build/merge-arena"
if [ -x "$game" ]; then
  data="$(mktemp -d)"
  trap 'rm -rf "$data"' EXIT
  script=$(cat <<JSON
{"cmd":"step","seconds":4}
{"cmd":"screenshot","file":"$out/game_home.png"}
{"cmd":"tap","node":"UIController/ButtonStart"}
{"cmd":"step","seconds":3}
{"cmd":"screenshot","file":"$out/game_battle.png"}
{"cmd":"step","seconds":30}
{"cmd":"screenshot","file":"$out/game_result.png"}
{"cmd":"app","event":"quit"}
JSON
)
  if replies=$(printf '%s\n' "$script" | timeout 120 "$game" --headless --driver --seed 7 \
        --now 2026-12-23T10:00:00 --data-dir "$data" 2>/dev/null); then
    if printf '%s\n' "$replies" | grep -q '"ok":true'; then
      printf '%s\n' "$replies" | grep -o '"file":"[^"]*"' | sed 's/"file":"\(.*\)"/\1/' || true
    else
      echo "screenshots: the game did not answer the driver yet; only the art gallery was written" >&2
    fi
  else
    echo "screenshots: the game's driver is not available yet; only the art gallery was written" >&2
  fi
fi
echo "screenshots: pictures are in $out"
