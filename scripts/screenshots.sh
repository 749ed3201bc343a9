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
  shot() { printf '{"cmd":"screenshot","file":"%s/%s.png"}\n' "$out" "$1"; }
  step() { printf '{"cmd":"step","seconds":%s}\n' "$1"; }
  tap() { printf '{"cmd":"tap","node":"%s"}\n' "$1"; }
  # A fresh install: the first visit, a lost battle, the replay visit's lessons, a won battle,
  # the test advertisement behind the claim button, stage 2, its merge and the popups.
  script=$(
    step 4; shot game_home_stage1_first_visit
    tap UIController/ButtonStart; step 3; shot game_battle_mid_fight
    step 45; step 4; shot game_defeat_popup
    tap UIController/LosePopup/ButtonContinue; step 3; shot game_tutorial_replay_buy
    tap 'HomeState/ButtonBuy[0]'; step 1; shot game_tutorial_drag_lesson
    echo '{"cmd":"drag","from":2,"to":12}'
    tap UIController/ButtonStart; step 4; shot game_battle_mid_fight_stage1
    step 60; step 4; shot game_victory_popup
    echo '{"cmd":"ads","interactive":true}'
    tap UIController/VictoryPopup/ButtonClaim; step 1; shot game_test_advertisement
    tap TestRewardedAd/ButtonClose; step 1
    echo '{"cmd":"ads","interactive":false}'
    step 3; tap UIController/VictoryPopup/ButtonContinue; step 3; shot game_stage2_merge_lesson
    # The lesson's melee unit, merged onto the first one: a new unit level is shown off.
    tap 'HomeState/ButtonBuy[1]'; step 1
    echo '{"cmd":"drag","from":2,"to":12}'; step 1; shot game_new_unit_popup
    echo '{"cmd":"app","event":"quit"}'
  )
  # A later stage of a saved game.
  later=$(
    echo '{"cmd":"prefs","set":{"Level":11,"DoneLevel1":1,"DoneLevel2":1,"DoneTutLv1":1,"DoneTutLv2":1,"Coin":"5000"}}'
    step 4; shot game_home_later_stage
    # Outside the lessons nothing covers the settings and unit-info buttons.
    tap UIController/ButtonSetting; step 1; shot game_settings_popup
    tap PopupSetting/Panel/ButtonX; step 1
    tap UIController/ButtonCharInfo; step 1; shot game_unit_info_popup
    echo '{"cmd":"app","event":"quit"}'
  )
  # Both shops, from the home screen's shop button: the gem shop, an offer's information, the
  # hero shop on the equipped hero, a locked hero, the coming-soon entry, a bought and
  # equipped hero, the gift taken, too few gems for an offer, then the new hero on the board.
  shops=$(
    echo '{"cmd":"prefs","set":{"Level":5,"DoneLevel1":1,"DoneLevel2":1,"DoneTutLv1":1,"DoneTutLv2":1,"Coin":"5000","Gem":420,"isPvPTurnedOn":1}}'
    step 4; tap HomeState/btnShop; step 1; shot game_gem_shop
    tap 'ShopGem/btnInfo[0]'; step 0.5; shot game_gem_shop_hero_info
    tap ShopGem/PopUpInfo/Panel/closeBtn; step 0.3
    tap ShopGem/btnHeroShop; step 1; shot game_hero_shop
    tap 'ShopController/list[2]'; step 0.5; shot game_hero_shop_locked_hero
    tap 'ShopController/list[3]'; step 0.5; shot game_hero_shop_coming_soon
    tap 'ShopController/list[0]'; tap ShopController/UpgradeBtn; step 0.3
    tap 'ShopController/list[1]'; tap ShopController/BuyBtn; step 0.3
    tap ShopController/EquipBtn; step 0.5; shot game_hero_shop_new_hero_equipped
    tap ShopController/GemBtn; step 0.3; tap ShopGem/btnFreeGem; step 1.5; shot game_gem_shop_gift_taken
    tap 'ShopGem/btnBuy[1]'; step 1; shot game_gem_shop_too_few_gems
    tap ShopGem/BackBtn; step 0.3; tap ShopController/BackBtn; step 1; shot game_home_new_hero
    echo '{"cmd":"app","event":"quit"}'
  )
  data3="$(mktemp -d)"
  printf '%s\n' "$shops" | timeout 120 "$game" --headless --driver --seed 7 \
    --now 2026-12-23T10:00:00 --data-dir "$data3" --no-internet-gate 2>/dev/null |
    grep -o '"file":"[^"]*"' | sed 's/"file":"\(.*\)"/\1/' || true
  rm -rf "$data3"
  if replies=$(printf '%s\n' "$script" | timeout 120 "$game" --headless --driver --seed 7 \
        --now 2026-12-23T10:00:00 --data-dir "$data" --no-internet-gate 2>/dev/null); then
    if printf '%s\n' "$replies" | grep -q '"ok":true'; then
      printf '%s\n' "$replies" | grep -o '"file":"[^"]*"' | sed 's/"file":"\(.*\)"/\1/' || true
    else
      echo "screenshots: the game did not answer the driver yet; only the art gallery was written" >&2
    fi
  else
    echo "screenshots: the game's driver is not available yet; only the art gallery was written" >&2
  fi
  data2="$(mktemp -d)"
  printf '%s\n' "$later" | timeout 120 "$game" --headless --driver --seed 7 \
    --now 2026-12-23T10:00:00 --data-dir "$data2" --no-internet-gate >/dev/null 2>&1 || true
  rm -rf "$data2"
fi
echo "screenshots: pictures are in $out"
