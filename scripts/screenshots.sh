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
  # The frame as the desktop window shows it, at the phone-like size and at the reference
  # size, with the banner in its strip below the game.
  shotw() {
    printf '{"cmd":"screenshot","file":"%s/%s_540x960.png","width":540,"height":960}\n' "$out" "$1"
    printf '{"cmd":"screenshot","file":"%s/%s_1080x1920.png","width":1080,"height":1920}\n' "$out" "$1"
  }
  step() { printf '{"cmd":"step","seconds":%s}\n' "$1"; }
  tap() { printf '{"cmd":"tap","node":"%s"}\n' "$1"; }
  # A fresh install: the first visit, a lost battle, the replay visit's lessons, a won battle,
  # the test advertisement behind the claim button, stage 2, its merge and the popups.
  script=$(
    step 4; shot game_home_stage1_first_visit; shotw window_home_stage1_first_visit
    tap UIController/ButtonStart; step 3; shot game_battle_mid_fight
    step 45; step 4; shot game_defeat_popup
    tap UIController/LosePopup/ButtonContinue; step 3; shot game_tutorial_replay_buy
    shotw window_tutorial_replay_buy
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
    shotw window_new_unit_popup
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
    shotw window_unit_info_range
    tap PopupInfo/TabMelee; step 1; shotw window_unit_info_melee
    echo '{"cmd":"app","event":"quit"}'
  )
  # A late board, full of high levels on both kinds, with the season countdown on.
  board='{\"enemys\":[{\"pos\":0,\"id\":\"m4\"},{\"pos\":1,\"id\":\"m5\"},{\"pos\":2,\"id\":\"m6\"},{\"pos\":3,\"id\":\"m7\"},{\"pos\":4,\"id\":\"m8\"},{\"pos\":5,\"id\":\"s4\"},{\"pos\":6,\"id\":\"s5\"},{\"pos\":7,\"id\":\"s6\"},{\"pos\":8,\"id\":\"s7\"},{\"pos\":9,\"id\":\"s8\"},{\"pos\":10,\"id\":\"m9\"},{\"pos\":11,\"id\":\"m10\"},{\"pos\":12,\"id\":\"m11\"},{\"pos\":13,\"id\":\"s10\"},{\"pos\":14,\"id\":\"s11\"}],\"coin_reward\":40}'
  late=$(
    echo '{"cmd":"prefs","set":{"Level":40,"MapUnlock":4,"isPvPTurnedOn":1,"DoneLevel1":1,"DoneLevel2":1,"DoneTutLv1":1,"DoneTutLv2":1,"Coin":"50000","CharUnlock":"m1s1m2m3m4m5m6m7m8m9m10m11s2s3s4s5s6s7s8s9s10s11","DataYourChar":"'"$board"'"}}'
    step 4; shotw window_home_late_board
    # Settings opened during the battle: its result waits until they are closed.
    tap UIController/ButtonStart; step 1; tap UIController/ButtonSetting; step 40
    shotw window_settings_while_battle_ends
    tap PopupSetting/Panel/ButtonX; step 1.5; shotw window_result_after_settings
    echo '{"cmd":"app","event":"quit"}'
  )
  # Away for three hours: the offline earnings popup.
  away=$(
    echo '{"cmd":"prefs","set":{"Level":5,"DoneLevel1":1,"DoneLevel2":1,"DoneTutLv1":1,"DoneTutLv2":1,"Coin":"5000"}}'
    step 4; echo '{"cmd":"app","event":"quit"}'
  )
  back=$(step 4; shotw window_offline_popup; echo '{"cmd":"app","event":"quit"}')
  # No internet behind the first lesson's replay (the internet check left on).
  offline=$(
    step 4; echo '{"cmd":"network","online":false}'
    tap UIController/ButtonStart; step 50; step 4
    tap UIController/LosePopup/ButtonContinue; step 4; shotw window_no_internet_over_lesson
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

  # The PVP mode. A saved game past the lessons with PVP switched on, as the shipped remote
  # configuration sets it; boards and PVP records are the game's own JSON texts.
  pvp_save() {  # level, board units as JSON, extra keys
    printf '{"cmd":"prefs","set":{"Level":%s,"DoneLevel1":1,"DoneLevel2":1,"DoneTutLv1":1,"DoneTutLv2":1,"Coin":"5000","Gem":37,"Shard":4,"isPvPTurnedOn":1,"CharUnlock":"m1s1m2m3m4m5m6m7m8m9m10m11s2s3s4s5s6s7s8s9s10s11","DataYourChar":"{\\"enemys\\":%s,\\"coin_reward\\":40}"%s}}\n' "$1" "$2" "$3"
  }
  record() {  # date parts "y,m,d", cups, tickets
    IFS=, read -r y m d <<<"$1"
    printf ',"IsFirstLogin":0,"PVPSAVELOAD":"{\\"year\\":%s,\\"month\\":%s,\\"day\\":%s,\\"hour\\":9,\\"minute\\":0,\\"secord\\":0,\\"inforPlayer\\":{\\"id\\":77,\\"namePlayer\\":\\"Nova\\",\\"cup\\":%s,\\"ticket\\":%s}}"' "$y" "$m" "$d" "$2" "$3"
  }
  strong='[{\"pos\":1,\"id\":\"m9\"},{\"pos\":2,\"id\":\"m9\"},{\"pos\":3,\"id\":\"m9\"},{\"pos\":6,\"id\":\"s9\"},{\"pos\":7,\"id\":\"s9\"}]'
  first='[{\"pos\":2,\"id\":\"m5\"},{\"pos\":1,\"id\":\"m5\"},{\"pos\":7,\"id\":\"s4\"}]'
  run_pvp() {
    local d
    d="$(mktemp -d)"
    printf '%s\n' "$2" | timeout 180 "$game" --headless --driver --seed "$1" \
      --now 2026-12-23T10:00:00 --data-dir "$d" --no-internet-gate 2>/dev/null |
      grep -o '"file":"[^"]*"' | sed 's/"file":"\(.*\)"/\1/' || true
    rm -rf "$d"
  }
  # Before stage 10 the padlock sits on the PVP button.
  run_pvp 7 "$(
    pvp_save 5 "$first" ""
    step 4; shot pvp_home_locked_before_stage10
    echo '{"cmd":"app","event":"quit"}'
  )"
  # Stage 10: the guided first match, a hand over each of the three presses.
  run_pvp 7 "$(
    pvp_save 9 "$first" ""
    step 4; shot pvp_intro_home_stage10
    tap 'GameController/listBtnMaks[0]'; step 0.5; shot pvp_curtain
    step 3; shot pvp_intro_lobby; shotw window_pvp_intro_lobby
    tap 'GameController/listBtnMaks[1]'; step 4; shot pvp_intro_choose
    tap 'GameController/listBtnMaks[2]'; step 3; shot pvp_battle
    step 45; shot pvp_win
    echo '{"cmd":"app","event":"quit"}'
  )"
  # A later stage: the lobby and everything it opens, a change of opponent, a win.
  run_pvp 7 "$(
    pvp_save 12 "$strong" ',"DoneLevel9":1'
    step 4; shot pvp_home_later_stage
    tap HomeState/ButtonPvp; step 3.5; shot pvp_lobby; shotw window_pvp_lobby
    tap PVPInfor/buttonViewRank; step 1; shot pvp_leaderboard; shotw window_pvp_leaderboard
    tap ViewRank/buttonRankDetail; step 1; shot pvp_rank_detail
    tap RankDetail/buttonBack; step 1; tap ViewRank/buttonClose; step 1
    tap PVPInfor/buttonTicket; step 1; shot pvp_ticket_popup
    tap ShopTicket/buttonBack; step 1
    tap PVPInfor/buttonRename; step 1
    tap SetUpNameState/keys/back; tap SetUpNameState/keys/back; tap SetUpNameState/keys/N
    tap SetUpNameState/keys/V; step 0.2; shot pvp_name_entry
    tap SetUpNameState/buttonOk; step 1
    tap PVP/btnFind; step 0.4; shot pvp_find_ticket_spent
    step 3.5; shot pvp_choose_opponent; shotw window_pvp_choose_opponent
    tap GamePlayPVPState/buttonNext; step 1; shot pvp_searching_opponent
    step 3; tap GamePlayPVPState/buttonStart; step 3; shotw window_pvp_battle
    step 42; shot pvp_win_later; shotw window_pvp_win
    echo '{"cmd":"app","event":"quit"}'
  )"
  # Nine cups and a win: the rank-up popup; no units: a loss, and no ticket for Next.
  run_pvp 7 "$(
    pvp_save 12 "$strong" ",\"DoneLevel9\":1$(record 2026,12,23 9 3),\"TimeLoadTicket\":\"2026-12-23T09:58:00\""
    step 4; tap HomeState/ButtonPvp; step 3.5; shot pvp_lobby_reloading_tickets
    tap PVP/btnFind; step 3.5; tap GamePlayPVPState/buttonStart; step 48; shot pvp_rank_up
    echo '{"cmd":"app","event":"quit"}'
  )"
  run_pvp 7 "$(
    pvp_save 12 '[]' ",\"DoneLevel9\":1$(record 2026,12,23 1 1),\"TimeLoadTicket\":\"2026-12-23T09:59:00\""
    step 4; tap HomeState/ButtonPvp; step 3.5
    tap PVP/btnFind; step 3.5; tap GamePlayPVPState/buttonStart; step 2; shot pvp_lose; shotw window_pvp_lose
    tap LosePVP/buttonNext; step 1; shot pvp_no_ticket_popup
    echo '{"cmd":"app","event":"quit"}'
  )"
  # The first visit of a new week: the season reward of the tier held.
  run_pvp 7 "$(
    pvp_save 12 "$strong" ",\"DoneLevel9\":1$(record 2026,12,15 40 6)"
    step 4; tap HomeState/ButtonPvp; step 3.5; shot pvp_season_reward
    echo '{"cmd":"app","event":"quit"}'
  )"
  run() {  # run DATE SCRIPT [options]: one more session in a fresh or given data folder
    local now="$1" lines="$2" dir="$3"
    shift 3
    printf '%s\n' "$lines" | timeout 120 "$game" --headless --driver --seed 7 --now "$now" \
      --data-dir "$dir" "$@" >/dev/null 2>&1 || true
  }
  data3="$(mktemp -d)"
  run 2026-12-23T10:00:00 "$late" "$data3" --no-internet-gate
  rm -rf "$data3"; data3="$(mktemp -d)"
  run 2026-12-23T10:00:00 "$away" "$data3" --no-internet-gate
  run 2026-12-23T13:00:00 "$back" "$data3" --no-internet-gate
  rm -rf "$data3"; data3="$(mktemp -d)"
  run 2026-12-23T10:00:00 "$offline" "$data3"
  rm -rf "$data3"
fi
echo "screenshots: pictures are in $out"
