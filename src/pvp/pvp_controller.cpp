/*
 * Runs the PVP mode around a ladder of generated players: it draws opponents, builds their armies
 * to a power budget, settles matches and keeps tickets, rewards and the leaderboard. At start-up
 * the save is loaded first, then the players join the message bus, then the login check applies a
 * weekly or daily renewal. RestPlayScreen draws an opponent and places the army; ApplyWin or
 * ApplyLose settles the match and clears playerPake, and as long as that is set the same opponent
 * and army come back. Code that changes keys and mode data together goes through Commit, which
 * stores both in one transaction.
 */
#include "pvp/pvp_controller.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

#include "battle/battle_hooks.h"
#include "core/data_files.h"
#include "core/message_manager.h"
#include "core/saved_keys.h"
#include "core/shared_helpers.h"
#include "core/static_data.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/sole_instance.h"
#include "pvp/pvp_drift.h"
#include "pvp/pvp_keys.h"
#include "pvp/pvp_ranks.h"
#include "telemetry/analytics_controller.h"

namespace ma {

namespace {

// Kind ids form two bands: 0 to maxMelee is melee, the ids after it up to maxRange are ranged. A
// negative id or one above maxRange is neither, so callers can't treat "not melee" as ranged.
bool isMelee(int id) {
    return id >= 0 && id <= StaticData::maxMelee;
}
bool isRange(int id) {
    return id > StaticData::maxMelee && id <= StaticData::maxRange;
}

// Without a bus the message is dropped, so callers need no check of their own.
void send(const Message& m) {
    if (auto* bus = MessageManager::Instance()) bus->SendMessage(m);
}

std::string twoDigits(int v) {
    return (v < 10 ? "0" : "") + std::to_string(v);
}

}  // namespace

// Data --------------------------------------------------------------------------------------

bool PVPController::LoadTuning(const std::string& text) {
    // Every new game reads the same file: the last text that parsed, with what it gave, is
    // kept. Only parsing is skipped; everything below runs (and logs) as for a new text.
    struct Parsed {
        std::string text;
        OrderedJson j;
        PvpTuning tuning;
    };
    static std::optional<Parsed> last;
    if (!last || last->text != text) {
        // Emptied before parsing, so a text that fails leaves no half-filled entry behind and is
        // parsed and reported again the next time.
        last.reset();
        OrderedJson j;
        try {
            j = OrderedJson::parse(text);
        } catch (const std::exception& e) {
            log::warning(std::string("The PVP data file is not valid JSON (") + e.what() + ").");
            return false;
        }
        std::string error;
        auto t = parseRecord<PvpTuning>(j.dump(), &error);
        if (!t) {
            log::warning("The PVP tuning could not be read (" + error + ").");
            return false;
        }
        last = Parsed{text, std::move(j), std::move(*t)};
    }
    const OrderedJson& j = last->j;
    // A copy, because it is moved into tuning further down; moving out of the kept entry would
    // leave the next load of the same text with an emptied record.
    std::optional<PvpTuning> t = last->tuning;
    // The last point of failure: up to here neither tuning nor datas has been touched, so a false
    // result leaves the previous data in use.
    if (t->inforRanks.empty()) {
        log::warning("The PVP data file lists no rank tiers.");
        return false;
    }
    for (TypeRank r : kAllRanks)
        if (!ma::GetRank(t->inforRanks, r))
            log::warning("The PVP data file has no entry for the tier " + std::string(RankName(r)) +
                         ": it shows no icon and pays no season gems.");
    // The bus holds the generated players by address: let go of them before they are rebuilt.
    const bool wasRegistered = registered_;
    UnRegisterMessager();
    tuning = std::move(*t);
    datas.clear();
    // A missing or non-array "players" entry is no failure: datas stays empty and the load still
    // succeeds, with nobody to draw as an opponent.
    if (auto it = j.find("players"); it != j.end() && it->is_array()) {
        for (const auto& entry : *it) {
            try {
                PlayerFakeEntry e;
                from_json(entry, e);
                // Compared with the players accepted so far, so the first of two equal ids wins.
                // Ids must be unique because FindPlayer returns the first match.
                bool duplicate = std::any_of(datas.begin(), datas.end(),
                                             [&](const DataPlayerFake& g) { return g.id == e.id; });
                if (duplicate || e.cup < 0)
                    throw std::runtime_error("a repeated id or negative cups");
                DataPlayerFake g;
                g.id = e.id;
                g.namePlayer = e.namePlayer;
                g.country = e.country;
                g.cup = e.cup;
                datas.push_back(std::move(g));
            } catch (const std::exception& e) {
                log::warning("A generated player of the PVP data file is skipped (" +
                             std::string(e.what()) + "): " + entry.dump());
            }
        }
    }
    LinkPlayers();
    for (auto& g : datas) UpdateTier(g, tuning);
    // Subscribes again only if the players were subscribed before; a load ahead of the timed
    // subscription leaves that step to start().
    if (wasRegistered) RegisterMessager();
    return true;
}

bool PVPController::LoadTuningFile() {
    auto text = data_files::readTextFile(data_files::path("pvp.json"));
    return text && LoadTuning(*text);
}

// Gives each player the addresses of this controller's tuning and current opponent, so later
// changes to either are seen without passing them on. Must run again whenever datas is rebuilt,
// since new entries don't have these pointers yet.
void PVPController::LinkPlayers() {
    for (auto& g : datas) {
        g.tuning = &tuning;
        g.currentOpponent = &playerPake;
    }
}

// Lifecycle ---------------------------------------------------------------------------------

void PVPController::awake() {
    if (!claimSoleInstance(Intance, *this)) return;
    // Data loaded before awake is kept; the file is read only when there are no players yet.
    if (datas.empty() && !LoadTuningFile())
        log::warning("PVP: no generated players; opponents cannot be drawn.");
}

void PVPController::start() {
    // A controller that isn't the claimed instance loads nothing and schedules nothing.
    if (Intance != this) return;
    LoadAndPrepare(Now());
    after(0.15f, [this] { RegisterMessager(); });
    after(0.2f, [this] { CheckFirstLogin(Now()); });
}

void PVPController::onEnable() {
    // Back after a deactivation: the players hear the bus again (the first time, the timed
    // subscription after the first frame does it).
    if (checked_) RegisterMessager();
}

void PVPController::onDisable() {
    UnRegisterMessager();
}

// The bus holds the addresses of entries in datas, which die with this object, so they are
// withdrawn first. If onDisable already did so, registered_ is false and the second call returns
// at once.
void PVPController::onDestroy() {
    UnRegisterMessager();
    releaseSoleInstance(Intance, *this);
}

DateTime PVPController::Now() const {
    return calendar().now();
}

// The order matters: the links come before the load, the player's tier is worked out from the
// loaded cups, and the pool of unmet players is built last because it reads the loaded met list.
void PVPController::LoadAndPrepare(DateTime now) {
    LinkPlayers();
    saveLoadPVP.LoadData(now, tuning.flagPlayer, datas);
    SetInforRank(player().cup);
    for (auto& g : datas) UpdateTier(g, tuning);
    // The last id in the met list is the most recent opponent; remembering it keeps RandomPlayer
    // from repeating that opponent after a relaunch once everyone has been met.
    if (!saveLoadPVP.data.idPlayerFake.empty())
        lastOpponent_ = saveLoadPVP.data.idPlayerFake.back();
    SetNamePlayer();
    SetListPlayerFake1();
}

void PVPController::RegisterMessager() {
    auto* bus = MessageManager::Instance();
    // registered_ stays false here, so a later call tries again once there is a bus.
    if (!bus) return;
    for (auto& g : datas) {
        bus->AddSubcriber(TeeMessageType::OnDataPVPChange, &g);
        bus->AddSubcriber(TeeMessageType::OnStartPVP, &g);
    }
    registered_ = true;
}

void PVPController::UnRegisterMessager() {
    if (!registered_) return;
    if (auto* bus = MessageManager::Instance())
        for (auto& g : datas) {
            bus->RemoveSubcriber(TeeMessageType::OnDataPVPChange, &g);
            bus->RemoveSubcriber(TeeMessageType::OnStartPVP, &g);
        }
    // Cleared even when the bus is already gone, since there is then nothing left to withdraw
    // from.
    registered_ = false;
}

// Picks one of three cases: a first launch, a new week, or a return within the week, which may
// also be a new day. Both weekly cases send OnStartPVP with 0 and the weekday; the return sends 1
// and the whole minutes since the last save.
void PVPController::CheckFirstLogin(DateTime now) {
    // The players must hear the start-up message even when the check runs before the timed
    // subscription (the bus ignores a second subscription).
    RegisterMessager();
    checked_ = true;
    const bool first = keys::IsFirstLogin.get();
    SetInforRank(player().cup);
    // Read before the commits below, because each of them saves with the current time and the
    // comparison needs the previous one.
    const DateTime old = saveLoadPVP.SavedTime();
    auto weekly = [&] {
        keys::CountWatchAds.set(kAdTicketsPerDay);
        keys::TimeLoadTicket.set(now);
        saveLoadPVP.Create(now, tuning.flagPlayer);
        keys::RankAchived.set("");
        // The pool was built from last week's met list on the first frame: everyone is
        // unmet again.
        SetListPlayerFake1();
    };
    // Each renewal is stored with the cups it gave the generated players, in one change.
    if (first) {
        // The first launch's renewal is done once: a run killed before its first pause must
        // not hand out a new day's ad tickets and the rank-up rewards again on the next launch.
        Commit([&] {
            weekly();
            keys::IsFirstLogin.set(false);
            send(Message(TeeMessageType::OnStartPVP, {0, now.dayOfWeek()}));
        });
    } else {
        // A season reward not yet claimed waits for the next visit, even across a quit.
        isRewardRank = keys::PVPRewardRankPending.get();
        if (CheckOutNewWeek(old, now)) {
            isRewardRank = true;
            Commit([&] {
                weekly();
                keys::PVPRewardRankPending.set(true);
                send(Message(TeeMessageType::OnStartPVP, {0, now.dayOfWeek()}));
            });
        } else {
            Commit([&] {
                // The old < now test keeps a clock that was set back from granting another day's
                // ad tickets here.
                if (old < now && old.day() != now.day()) {
                    keys::CountWatchAds.set(kAdTicketsPerDay);
                    keys::TimeLoadTicket.set(now);
                    saveLoadPVP.CreateDataInNewDay();
                }
                // Whole minutes, rounded down: 90 seconds away count as 1. A negative span is sent
                // as 0.
                long long minutes = static_cast<long long>(now.secondsSince(old) / 60.0);
                send(Message(TeeMessageType::OnStartPVP,
                             {1, static_cast<double>(std::max<long long>(minutes, 0))}));
            });
        }
    }
    // The integer range excludes its upper end, as its use for list indices shows, so the wait is
    // 30 to 59 whole minutes, or 1800 to 3540 seconds.
    DelaySetUpInDataFake(static_cast<float>(random().range(30, 60) * 60));
}

// Sends the hourly change at once, then arms a named call that runs this method again with a newly
// drawn wait. The argument therefore delays the second message, not the first.
void PVPController::DelaySetUpInDataFake(float firstWait) {
    // Drops a call still waiting, so calling this again restarts the one chain instead of adding a
    // second that would double the changes.
    cancelInvoke("DelaySetUpInDataFake");
    send(Message(TeeMessageType::OnDataPVPChange, {static_cast<int>(TypeRandom::Ahour)}));
    invoke("DelaySetUpInDataFake", firstWait,
           [this] { DelaySetUpInDataFake(static_cast<float>(random().range(30, 60) * 60)); });
}

// Ranks -------------------------------------------------------------------------------------

TypeRank PVPController::GetRank(int cup) {
    return ma::GetRank(cup);
}

const InforRank* PVPController::GetRank(TypeRank type) const {
    return ma::GetRank(tuning.inforRanks, type);
}

int PVPController::MaxCupRank(TypeRank type) {
    return ma::MaxCupRank(type);
}

// Keeps the player's cups, tier and icon in step: cups are held at 0 or more, the tier follows
// from them and the icon from the tier. A tier without an entry in the tuning gives an empty icon
// name. Code that changes the player's cups must come through here, or the tier goes stale.
void PVPController::SetInforRank(int cup) {
    auto& p = player();
    p.cup = std::max(0, cup);
    p.typeRank = GetRank(p.cup);
    const InforRank* info = GetRank(p.typeRank);
    p.flagRank = info ? info->iconRank : std::string();
}

std::string PVPController::TierText(TypeRank type) {
    return "Rank " + std::string(RankName(type));
}

std::string PVPController::CupText(int cup) {
    return std::to_string(cup) + "/" + std::to_string(MaxCupRank(GetRank(cup)));
}

// Naming ------------------------------------------------------------------------------------

std::string PVPController::NamePlayerFor(int id) {
    // Pads to four digits: 42 becomes "Player.0042". The clamp keeps the number within four
    // digits, so 12345 becomes 9999 and a negative id 0000.
    std::string digits = std::to_string(std::clamp(id, 0, 9999));
    return "Player." + std::string(4 - std::min<size_t>(4, digits.size()), '0') + digits;
}

// Gives 1 to 9998, the same ids Rename accepts. It never gives 0, which stands for a player not
// named yet.
int PVPController::DrawNameId() {
    return random().range(1, 9999);
}

void PVPController::SetNamePlayer() {
    auto& p = player();
    // A non-zero id means the player already has a name, so a loaded or chosen one isn't
    // overwritten.
    if (p.id != 0) return;
    p.id = DrawNameId();
    p.namePlayer = NamePlayerFor(p.id);
}

std::string PVPController::CleanName(const std::string& typed) {
    // Whole UTF-8 characters only: control characters (C0, DEL, C1) and broken sequences go.
    std::vector<std::string> chars;
    for (size_t i = 0; i < typed.size();) {
        unsigned char c = static_cast<unsigned char>(typed[i]);
        // The high bits of the first byte give the length of the sequence: 0xC3 >> 5 is 0x6, so
        // two bytes; 0xE2 >> 4 is 0xE, so three. A continuation byte in first place matches no
        // case and gets 0, which marks it broken.
        size_t len = c < 0x80           ? 1
                     : (c >> 5) == 0x6  ? 2
                     : (c >> 4) == 0xE  ? 3
                     : (c >> 3) == 0x1E ? 4
                                        : 0;
        // The length is checked before the following bytes are read, so a sequence cut off at the
        // end of the text is never read past its end.
        bool ok = len > 0 && i + len <= typed.size();
        for (size_t k = 1; ok && k < len; ++k)
            ok = (static_cast<unsigned char>(typed[i + k]) & 0xC0) == 0x80;
        if (!ok) {
            // Skips one byte, not the announced length, so good characters after a broken start
            // survive: in the bytes E2 41 only E2 is dropped and "A" is kept.
            ++i;
            continue;
        }
        std::string ch = typed.substr(i, len);
        i += len;
        // One-byte controls are those below 0x20 and 0x7F; U+0080 to U+009F are encoded as C2 80
        // to C2 9F, hence the test of the second byte.
        bool control = (len == 1 && (c < 0x20 || c == 0x7F)) ||
                       (len == 2 && c == 0xC2 && static_cast<unsigned char>(ch[1]) < 0xA0);
        if (!control) chars.push_back(std::move(ch));
    }
    while (!chars.empty() && chars.front() == " ") chars.erase(chars.begin());
    while (!chars.empty() && chars.back() == " ") chars.pop_back();
    // The limit counts characters, not bytes, so a multi-byte character is never cut in half. The
    // cut can leave a space at the end, which is why trailing spaces are trimmed again afterwards.
    if (chars.size() > kMaxNameLength) chars.resize(kMaxNameLength);
    while (!chars.empty() && chars.back() == " ") chars.pop_back();
    std::string out;
    for (auto& ch : chars) out += ch;
    return out;
}

std::string PVPController::Rename(int id, const std::string& typed) {
    auto& p = player();
    // An id outside 1 to 9998 is ignored and the present one stays; only a player with no id gets
    // a drawn one, so the default name below has a number to use.
    if (id >= 1 && id <= 9998) p.id = id;
    if (p.id == 0) p.id = DrawNameId();
    std::string name = CleanName(typed);
    // A name with nothing left after cleaning falls back to the numbered default, so the saved
    // name is never empty.
    p.namePlayer = name.empty() ? NamePlayerFor(p.id) : name;
    SaveData();
    return p.namePlayer;
}

// Opponents ---------------------------------------------------------------------------------

void PVPController::SetListPlayerFake1() {
    // Rebuilt from scratch as all generated players minus those on the met list, so it must be
    // called again after either of the two changes.
    idPlayerFake1.clear();
    const auto& met = saveLoadPVP.data.idPlayerFake;
    for (const auto& g : datas)
        if (std::find(met.begin(), met.end(), g.id) == met.end()) idPlayerFake1.push_back(g.id);
}

// Marks an opponent as met: the id joins the saved list and leaves the unmet pool in the same
// step, so the two stay complementary without a rebuild.
void PVPController::SetListPlayerFake(int id) {
    saveLoadPVP.data.idPlayerFake.push_back(id);
    idPlayerFake1.erase(std::remove(idPlayerFake1.begin(), idPlayerFake1.end(), id),
                        idPlayerFake1.end());
    lastOpponent_ = id;
    SaveData();
}

// The pointer leads into datas and is for short use only: LoadTuning rebuilds the list, and
// ViewListRank swaps records between slots, after which the same address holds another player.
// Keep the id instead, as playerPake does.
DataPlayerFake* PVPController::FindPlayer(int32_t id) {
    for (auto& g : datas)
        if (g.id == id) return &g;
    return nullptr;
}

DataPlayerFake* PVPController::Opponent() {
    return playerPake ? FindPlayer(*playerPake) : nullptr;
}

// Draws evenly from the players not met this week. Ids that no longer have a record are left out.
DataPlayerFake* PVPController::RandomPlayer() {
    std::vector<int32_t> pool;
    for (int32_t id : idPlayerFake1)
        if (FindPlayer(id)) pool.push_back(id);
    if (pool.empty()) {
        // Everyone was met this week: anyone but the opponent of the last match.
        for (const auto& g : datas)
            if (!lastOpponent_ || g.id != *lastOpponent_ || datas.size() == 1) pool.push_back(g.id);
    }
    // Happens only when datas is empty: a lone player may be drawn again, and with two or more at
    // least one isn't the last opponent.
    if (pool.empty()) return nullptr;
    return FindPlayer(pool[static_cast<size_t>(random().range(0, static_cast<int>(pool.size())))]);
}

// Draws from the power range stored for the player's tier. Each call is a new draw, so the ceiling
// for unit kinds and the two budgets of one match usually differ.
int PVPController::RankPowerDraw() const {
    int i = RankIndex(player().typeRank);
    return random().range(keys::MinRank(i).get(), keys::MaxRank(i).get());
}

// Collects the unit kinds whose power is within the limit, strongest first. Powers 5, 9 and 7
// under a limit of 8 give 7, 5. GetMonter relies on this order, taking the last entry as the
// weakest; the list is empty when no kind fits.
std::vector<InforMonster> PVPController::GetListMonsterForRandom(int power) const {
    std::vector<InforMonster> list;
    const int kinds = Battle().UnitKindCount();
    for (int k = 0; k < kinds; ++k) {
        int p = Battle().GenPowerOfOpponent(k);
        if (p <= power) list.push_back({k, 0, p});
    }
    for (size_t p = 0; p + 1 < list.size(); ++p)
        for (size_t q = p + 1; q < list.size(); ++q)
            if (list[p].power < list[q].power) std::swap(list[p], list[q]);
    return list;
}

// Decides whether kind i joins the army, given the strict budget power1 and the loose budget
// power2. Needs n to be the list's size and at least 1, since entry n - 1 is read. While the
// weakest kind fits the strict budget, any kind that fits it is taken.
std::optional<InforMonster> PVPController::GetMonter(int power1, int power2, int i, int n) {
    const auto& L = listMonsterForRandom;
    const auto& weakest = L[static_cast<size_t>(n - 1)];
    const auto& kind = L[static_cast<size_t>(i)];
    if (weakest.power <= power1) {
        if (kind.power <= power1) return kind;
        return std::nullopt;
    }
    if (weakest.power <= power2 && random().range(0.f, 3.f) == 0.f && kind.power <= power2)
        return kind;
    // Reached when even the weakest kind costs more than the strict budget. A remainder of 1 or
    // more still buys that one unit, so with 5 left and a weakest power of 20 the budget ends at
    // -15.
    if (power1 >= 1 && i == n - 1) return kind;
    return std::nullopt;
}

// Starts the army with one kind, then walks the list once, adding each kind GetMonter accepts.
// With powers 50, 30, 20, budgets 120 and 130 and start 0, 70 and 80 remain; 50 is added, 30 no
// longer fits the 20 left, and 20 does, giving 50, 50, 20. The budgets are members, so what is
// spent here stays spent until the caller sets them again.
std::optional<std::vector<InforMonster>> PVPController::BuildCandidate(int start) {
    const auto& L = listMonsterForRandom;
    const int n = static_cast<int>(L.size());
    std::vector<InforMonster> candidate{L[static_cast<size_t>(start)]};
    powerPecent1 -= L[static_cast<size_t>(start)].power;
    powerPecent2 -= L[static_cast<size_t>(start)].power;
    for (int b = 0; b < n; ++b) {
        // With the loose budget used up, nothing more is added in the rest of the walk.
        if (powerPecent2 <= 0) continue;
        if (auto m = GetMonter(powerPecent1, powerPecent2, b, n)) {
            candidate.push_back(*m);
            powerPecent1 -= m->power;
            powerPecent2 -= m->power;
        }
    }
    int cm = 0, cr = 0;
    for (const auto& e : candidate) {
        cm += isMelee(e.id);
        cr += isRange(e.id);
    }
    // Only an army with both melee and ranged units counts, and at most 15 units, the number of
    // enemy boxes SetUpEnemyWithPos hands out.
    if (cm >= 1 && cr >= 1 && candidate.size() <= 15) return candidate;
    return std::nullopt;
}

// Tries each affordable kind as the starting unit and collects the armies that qualify, first with
// budgets drawn for the player's tier. The result is empty when no attempt qualifies or no kind is
// affordable; the caller handles that case.
std::vector<std::vector<InforMonster>> PVPController::RandomEnemyForOpponent() {
    std::vector<std::vector<InforMonster>> result;
    const int n = static_cast<int>(listMonsterForRandom.size());
    powerPecent1 = RankPowerDraw();
    powerPecent2 = RankPowerDraw();
    for (int i = 0; i < n; ++i)
        if (auto c = BuildCandidate(i)) result.push_back(std::move(*c));
    if (!result.empty()) return result;

    for (int j = 0; j < n; ++j) {
        // The fallback measures the army against the player's own power instead, and sets both
        // budgets afresh for each starting kind.
        std::tie(powerPecent1, powerPecent2) = PlayerStageBudgets();
        if (auto c = BuildCandidate(j)) result.push_back(std::move(*c));
    }
    return result;
}

// Shifts the player's power by a stored percentage: 150 with 5 percent gives 157, as the division
// drops the fraction. From the sixth win in a row the second pair of percentages applies, the same
// pair ApplyWin raises then. The product is formed in long long so that it can't overflow int.
std::pair<int, int> PVPController::PlayerStageBudgets() const {
    const auto& d = saveLoadPVP.data;
    const bool streak = d.continuousVictory > 5;
    const long long strict = streak ? d.pecentPower3 : d.pecentPower1;
    const long long loose = streak ? d.pecentPower4 : d.pecentPower2;
    const long long P = powerPlayer;
    return {static_cast<int>(P + P * strict / 100), static_cast<int>(P + P * loose / 100)};
}

// Finds the cheapest melee and the cheapest ranged kind with a power above 0. Either may be
// missing, so the army has two, one or no units; on equal power the lower id stays.
std::vector<InforMonster> PVPController::SmallestArmy() const {
    std::optional<InforMonster> melee, range;
    const int kinds = Battle().UnitKindCount();
    for (int k = 0; k < kinds; ++k) {
        int p = Battle().GenPowerOfOpponent(k);
        if (p <= 0) continue;
        auto& slot = isMelee(k) ? melee : isRange(k) ? range : melee;
        // Kinds in neither band stop here, before the slot above, which falls back to melee for
        // them, could be written.
        if (!isMelee(k) && !isRange(k)) continue;
        if (!slot || p < slot->power) slot = InforMonster{k, 0, p};
    }
    std::vector<InforMonster> army;
    if (melee) army.push_back(*melee);
    if (range) army.push_back(*range);
    return army;
}

// Sets up the enemy side of a match. The old units are cleared first, because both paths below
// spawn into the boxes again.
void PVPController::RestPlayScreen() {
    Battle().ClearEnemyUnits();
    log::debug("playerPake " + (playerPake ? std::to_string(*playerPake) : std::string("none")));
    // playerPake is still set when the match wasn't settled, or was set again by
    // RetryLastOpponent: the same units return to the same boxes and powerOpponent keeps its
    // value.
    if (playerPake && Opponent()) {
        TryAgainEnenyWithPos();
        return;
    }
    powerFromRank = RankPowerDraw();
    DataPlayerFake* opponent = RandomPlayer();
    if (!opponent) {
        playerPake.reset();
        log::warning("PVP: there is no generated player to draw an opponent from.");
        return;
    }
    playerPake = opponent->id;
    listMonsterForRandom = GetListMonsterForRandom(powerFromRank);
    listMonsters = RandomEnemyForOpponent();
    listMonster.clear();
    powerOpponent = 0;
    // No army qualified, so the opponent mirrors the kinds on the player's board. Those entries
    // carry power 0, and their real power goes straight into powerOpponent.
    if (listMonsters.empty()) {
        for (int kind : Battle().PlayerUnitKinds()) {
            listMonster.push_back({kind, 0, 0});
            powerOpponent += Battle().GenPowerOfOpponent(kind);
        }
        // An empty board mirrored would leave the field without an enemy, and a battle with
        // both sides empty counts as a win: the opponent brings the smallest army instead.
        if (listMonster.empty()) {
            listMonster = SmallestArmy();
            for (const auto& e : listMonster) powerOpponent += e.power;
        }
    } else {
        const auto& chosen = listMonsters[static_cast<size_t>(
            random().range(0, static_cast<int>(listMonsters.size())))];
        for (const auto& e : chosen) {
            listMonster.push_back(e);
            powerOpponent += e.power;
        }
    }
    SetUpEnemyWithPos();
    Battle().OnCreateHero();
}

// Places the army just chosen. Both kinds are counted before any unit is placed, because the
// totals decide how many rows each may use. In listPos1 a free box holds its own index and a taken
// one -1.
void PVPController::SetUpEnemyWithPos() {
    int cm = 0, cr = 0;
    for (const auto& e : listMonster) {
        cm += isMelee(e.id);
        cr += isRange(e.id);
    }
    listPos1.clear();
    for (int k = 0; k < 15; ++k) listPos1.push_back(k);
    listPos2.clear();
    for (auto& e : listMonster) {
        e.pos = SetUpPos(e.id, cm, cr);
        Battle().GenEnemyOpponent(e.id, e.pos);
    }
}

// Up to 10 melee units use boxes 5 to 14, more use all fifteen; up to 5 ranged units use 0 to 4,
// more use 0 to 9. With 3 melee and 7 ranged units the bands overlap in 5 to 9, where the -1 marks
// keep two units from getting the same box.
int PVPController::SetUpPos(int id, int cm, int cr) {
    int first = 0, last = 0;
    if (isMelee(id)) {
        first = cm <= 10 ? 5 : 0;
        last = 14;
    } else if (isRange(id)) {
        first = 0;
        last = cr <= 5 ? 4 : 9;
    } else {
        return pos;
    }
    // The end of the range is exclusive, so the last box needs the + 1.
    SetListPos(first, last + 1);
    // A full band takes any free box of the fifteen.
    if (listPos2.empty()) SetListPos(0, 15);
    if (listPos2.empty()) {
        log::warning("PVP: more opponent units than boxes; one shares the last box.");
        return pos;
    }
    pos = GetIndexList();
    // Takes the box, so later units of this army no longer find it free.
    listPos1[static_cast<size_t>(pos)] = -1;
    return pos;
}

// Fills listPos2 with the free boxes from min up to but not including Max. Both ends must lie
// within the fifteen entries of listPos1.
void PVPController::SetListPos(int min, int Max) {
    listPos2.clear();
    for (int k = min; k < Max; ++k)
        if (listPos1[static_cast<size_t>(k)] != -1)
            listPos2.push_back(listPos1[static_cast<size_t>(k)]);
}

// Picks one free box at random; a single one is taken without a draw. listPos2 must not be empty,
// which SetUpPos checks first.
int PVPController::GetIndexList() {
    size_t k = listPos2.size() > 1
                   ? static_cast<size_t>(random().range(0, static_cast<int>(listPos2.size())))
                   : 0;
    return listPos1[static_cast<size_t>(listPos2[k])];
}

void PVPController::TryAgainEnenyWithPos() {
    // Uses the positions kept in listMonster, with no new draw of boxes.
    for (const auto& e : listMonster) Battle().GenEnemyOpponent(e.id, e.pos);
    Battle().OnCreateHero();
}

void PVPController::ClearEnemy() {
    Battle().ClearEnemyUnits();
    Battle().DestroyEnemyHero();
}

void PVPController::ClearAlly() {
    Battle().ClearAllyUnits();
    Battle().DestroyHero();
}

// Gives a figure near the player's own cups, not the opponent's stored ones: 10 cups give 7 to 12,
// and anything at or below 0 shows as 1. Each call draws again, so a screen that must stay steady
// has to keep the value.
int PVPController::ShownOpponentCup() const {
    int c = random().range(player().cup - 3, player().cup + 3);
    return c <= 0 ? 1 : c;
}

// Tickets -----------------------------------------------------------------------------------

bool PVPController::SpendTicket() {
    auto& p = player();
    if (p.ticket <= 0) return false;
    const DateTime now = Now();
    // Bought tickets can lift the count above the cap. Spending those leaves the reload time
    // alone; it is set when the count stands exactly at the cap.
    Commit([&] {
        // The reload period starts with the first ticket spent below the cap.
        if (p.ticket == kTicketCap) {
            keys::TimeLoadTicket.set(now);
            log::debug("Thời gian đã lưu " + now.toText());
        }
        --p.ticket;
    });
    return true;
}

int PVPController::RefillTicketsOnShow() {
    auto& p = player();
    const DateTime now = Now();
    // At least 1, because the elapsed time is divided by it below.
    const int period = std::max(1, saveLoadPVP.data.timeReloadTicket);
    const DateTime saved = keys::TimeLoadTicket.get();
    // The whole date-time counts, so a period that runs across midnight is not lost; a start
    // in the future (the clock was set back) counts as just now.
    const long long elapsed =
        std::max<long long>(0, static_cast<long long>(std::floor(now.secondsSince(saved))));
    const long long k = elapsed / period;
    log::debug("Số vé đã được hồi: " + std::to_string(k) + "-" + now.toText() + "-" +
               saved.toText() + "-" + std::to_string(elapsed));
    // No full period has passed, so nothing is stored and the remaining seconds are returned: a
    // period of 600 with 250 elapsed leaves 350.
    if (k < 1) return static_cast<int>(period - elapsed);
    if (p.ticket + k >= kTicketCap) {
        if (p.ticket != kTicketCap) Commit([&] { p.ticket = kTicketCap; });
        return 0;
    }
    int time = 0;
    Commit([&] {
        p.ticket += static_cast<int>(k);
        keys::TimeLoadTicket.set(now);
        time = period -
               static_cast<int>(std::fmod(static_cast<float>(elapsed), static_cast<float>(k)));
    });
    return time;
}

// Credits one ticket when the running countdown ends. The start time moves to now even at the cap,
// so the time just waited isn't counted again by RefillTicketsOnShow.
void PVPController::TicketCountdownDone() {
    auto& p = player();
    const DateTime now = Now();
    Commit([&] {
        if (p.ticket < kTicketCap) ++p.ticket;
        keys::TimeLoadTicket.set(now);
    });
}

// 65 seconds give "1:05" with the leading zero and "1:5" without; minutes are never padded and
// negative times count as 0.
std::string PVPController::FormatTicketTime(int T, bool leadingZero) {
    T = std::max(0, T);
    int m = T / 60, s = T % 60;
    return std::to_string(m) + ":" + (s < 10 && leadingZero ? "0" : "") + std::to_string(s);
}

// Refuses before changing anything when the gems don't cover the price. Gems and tickets change in
// one commit, and the analytics and the text refresh follow only after it. The ticket cap doesn't
// limit a purchase.
bool PVPController::BuyTicketsWithGem() {
    int gem = keys::Gem.get();
    if (gem < kGemsPerTicketBuy) return false;
    Commit([&] {
        keys::Gem.set(gem - kGemsPerTicketBuy);
        player().ticket += kTicketsPerGemBuy;
    });
    AnalyticsController::Instance().SpendGem(Spent_gem::Buy_Ticket, kGemsPerTicketBuy);
    send(Message(TeeMessageType::OnChangeText));
    return true;
}

bool PVPController::BuyTicketWithAd() {
    int left = CountWatchAds();
    // The allowance comes from the renewals in CheckFirstLogin; at 0 no ticket is given until the
    // next one.
    if (left <= 0) return false;
    Commit([&] {
        keys::CountWatchAds.set(left - 1);
        player().ticket += 1;
    });
    send(Message(TeeMessageType::OnChangeText));
    return true;
}

int PVPController::CountWatchAds() {
    return keys::CountWatchAds.get();
}

// Leaderboard -------------------------------------------------------------------------------

std::vector<LeaderboardRow> PVPController::ViewListRank() {
    // Sorts by cups, highest first, in datas itself, so the indices in the returned rows are valid
    // only until the list is sorted again or rebuilt.
    for (size_t p = 0; p + 1 < datas.size(); ++p)
        for (size_t q = p + 1; q < datas.size(); ++q)
            if (datas[p].cup < datas[q].cup) {
                // Swap the records, not the objects: the bus holds their addresses.
                std::swap(datas[p], datas[q]);
            }
    const int N = static_cast<int>(datas.size());
    // Counts the generated players with at least the player's cups, so a tie puts the player below
    // them. It is also the player's rank counted from 0.
    int s = 0;
    while (s < N && datas[static_cast<size_t>(s)].cup >= player().cup) ++s;
    player().STTRank = s;

    int from = 0, to = 0;  // generated players [from, s) above the player, [s, to) below
    // Aims at nine generated players around the player. With 20 of them and s at 6 the window is 2
    // to 11, four above and five below; near either end it takes the first or last nine instead.
    if (s < 4) {
        from = 0;
        to = 9;
    } else if (s >= N - 4) {
        from = N - 9;
        to = N;
    } else {
        from = s - 4;
        to = s + 5;
    }
    // With fewer than nine players the window would reach past the list: 5 players and s at 4 give
    // from -4, which becomes 0. Keeping from at or below s and to at or above it also keeps the
    // player's row between the two parts.
    from = std::clamp(from, 0, s);
    to = std::clamp(to, s, N);
    std::vector<LeaderboardRow> rows;
    for (int d = from; d < s; ++d) {
        datas[static_cast<size_t>(d)].STTRank = d;
        rows.push_back({false, d, d + 1});
    }
    // The player isn't in datas, so the row carries index -1. It takes rank s + 1, which moves
    // everyone below down by one: index d is shown there as d + 2.
    rows.push_back({true, -1, s + 1});
    for (int d = s; d < to; ++d) {
        datas[static_cast<size_t>(d)].STTRank = d + 1;
        rows.push_back({false, d, d + 2});
    }
    return rows;
}

// Counts down to the end of the week, where weekday 0 is the last day. On weekday 3 at 22:30:15
// there are 4 days and 5385 seconds left, giving "4 DAY 01:29:45". At midnight exactly the hours
// show 24, not 00.
std::string PVPController::WeeklyCountdownText(DateTime now) {
    int w = now.dayOfWeek();
    int day = w == 0 ? 0 : 7 - w;
    int t = 86400 - (now.hour() * 3600 + now.minute() * 60 + now.second());
    std::string text = std::to_string(day) + " DAY ";
    int h = t / 3600;
    if (h > 0) {
        text += twoDigits(h) + ":";
        t %= 3600;
    } else {
        text += "00:";
    }
    int m = t / 60;
    if (m > 0) {
        text += twoDigits(m) + ":";
        t %= 60;
    } else {
        text += "00:";
    }
    return text + twoDigits(t);
}

// Results -----------------------------------------------------------------------------------

void PVPController::BroadcastEndGame(const DataPlayerFake& opponent) {
    send(Message(TeeMessageType::OnDataPVPChange,
                 {static_cast<int>(TypeRandom::EndGame), opponent.id, opponent.cup}));
}

MatchResult PVPController::ApplyWin(bool playerUnitsLeft) {
    playPVP = 1;
    MatchResult r;
    DataPlayerFake* opponent = Opponent();
    // A match with no opponent army (nothing was spawned) is no win: no cups, no gems.
    if (listMonster.empty() || !opponent) {
        log::warning("PVP: a win without an opponent army is not counted.");
        playerPake.reset();
        return r;
    }
    // These counters change in memory first; the commit further down saves them along with the
    // cups and gems.
    auto& d = saveLoadPVP.data;
    d.continuousVictory += 1;
    d.matchWin += 1;
    // The streak already includes this win, so the sixth in a row is the first to raise the second
    // pair of percentages.
    if (d.continuousVictory >= 6) {
        d.pecentPower3 += 1;
        d.pecentPower4 += 1;
    } else {
        d.pecentPower1 += 1;
        d.pecentPower2 += 1;
    }
    r.gems = 3;
    // A win with no unit left gives 1 cup; with units left it gives 2 against a weaker army and 3
    // against an equal or stronger one.
    r.cups = !playerUnitsLeft ? 1 : powerOpponent < powerPlayer ? 2 : 3;
    r.label = "+" + std::to_string(r.cups);
    const int gem = keys::Gem.get();
    Commit([&] {
        keys::Gem.set(gem + r.gems);
        SetInforRank(player().cup + r.cups);
        // An opponent at least as strong as the player loses 2 cups, a weaker one 1, and neither
        // falls below 0.
        if (powerOpponent >= powerPlayer)
            opponent->cup = std::max(0, opponent->cup - 2);
        else if (opponent->cup > 0)
            opponent->cup -= 1;
        UpdateTier(*opponent, tuning);
        // Sent inside the commit, once the opponent's cups and tier are settled, so changes the
        // other players make on hearing it are saved with the match.
        BroadcastEndGame(*opponent);
    });
    AnalyticsController::Instance().EarnGem(Earn_Gem::Win_PvP, r.gems);
    // Ends the match, so the next RestPlayScreen draws a new opponent.
    playerPake.reset();
    return r;
}

MatchResult PVPController::ApplyLose() {
    playPVP = 1;
    MatchResult r;
    auto& d = saveLoadPVP.data;
    DataPlayerFake* opponent = Opponent();
    // Unlike a win, a loss counts even when the opponent can't be found; the steps that touch the
    // opponent are then skipped.
    Commit([&] {
        d.continuousVictory = 0;
        d.matchLose += 1;
        if (powerPlayer < powerOpponent) {
            if (opponent) opponent->cup += 1;
        } else {
            if (opponent) opponent->cup += 2;
            if (player().cup <= 1) {
                r.cups = player().cup;
                player().cup = 0;
            }
        }
        SetInforRank(player().cup);
        if (opponent) {
            UpdateTier(*opponent, tuning);
            BroadcastEndGame(*opponent);
        }
        d.powerOpponent = powerOpponent;
        d.listMonster = listMonster;
    });
    // Kept before playerPake is cleared, so RetryLastOpponent can bring this opponent back.
    lostTo_ = playerPake;
    playerPake.reset();
    return r;
}

void PVPController::RetryLastOpponent() {
    playPVP = 1;
    // Setting playerPake again makes the next RestPlayScreen respawn the army still held in
    // listMonster. If the opponent has no record any more, playerPake is left as it is.
    if (lostTo_ && FindPlayer(*lostTo_)) playerPake = lostTo_;
}

// RankAchived holds the names of the tiers already reported, joined in one string, and a tier
// found in it is not reported again. The weekly renewal empties the string, so each tier above
// Iron can be reached anew.
std::optional<TypeRank> PVPController::CheckRankUp() {
    TypeRank tier = player().typeRank;
    if (tier == TypeRank::Iron) return std::nullopt;
    std::string achieved = keys::RankAchived.get();
    std::string name(RankName(tier));
    if (achieved.find(name) != std::string::npos) return std::nullopt;
    // Stored when the tier is reported, not when the gems are claimed, so a later check doesn't
    // offer the same tier twice.
    keys::RankAchived.set(achieved + name);
    pendingRankUp_ = tier;
    return tier;
}

int PVPController::ClaimRankUp() {
    // One claim per popup shown, so a second press pays nothing.
    if (!pendingRankUp_) return 0;
    pendingRankUp_.reset();
    int gems = RankUpGem(player().typeRank);
    int balance = keys::Gem.get() + gems;
    Commit([&] { keys::Gem.set(balance); });
    AnalyticsController::Instance().EarnGem(Earn_Gem::Up_Rank, balance);
    return gems;
}

int PVPController::ClaimSeasonReward() {
    if (!isRewardRank) return 0;
    // The reward depends on the tier at the season's end, so it is read before the commit sets the
    // cups to 0. A tier without an entry pays 0 gems, but the season is still closed.
    const InforRank* info = GetRank(player().typeRank);
    int gems = info ? info->rewardGem : 0;
    int gem = keys::Gem.get();
    isRewardRank = false;
    // Gems, the pending flag and the cup reset belong in one change: if the gems were stored
    // without the flag, the next launch would offer the reward again.
    Commit([&] {
        keys::Gem.set(gem + gems);
        keys::PVPRewardRankPending.set(false);
        SetInforRank(0);
    });
    AnalyticsController::Instance().EarnGem(Earn_Gem::End_Session, gems);
    return gems;
}

// Saving ------------------------------------------------------------------------------------

void PVPController::SaveData() {
    saveLoadPVP.SaveData(Now(), datas);
}

void PVPController::Commit(const std::function<void()>& otherKeys) {
    // One change of the mode (a win's cups and gems, tickets bought with gems) reaches the
    // save whole or not at all.
    StoreTransaction change(store());
    // The callback runs first, because SaveData then writes the state it leaves, including the
    // cups and tickets changed in memory. The transaction object lives until the end of this
    // method and so covers both.
    otherKeys();
    SaveData();
}

void PVPController::ClearData() {
    // Deleting all data starts the mode over: a new name, the data file's cups, a first launch.
    const DateTime now = Now();
    saveLoadPVP.data = DataPVP{};
    saveLoadPVP.Create(now, tuning.flagPlayer);
    // A successful load rebuilds the players and links them itself. If the file can't be loaded,
    // the present players stay with their cups and only their links are renewed.
    if (!LoadTuningFile()) LinkPlayers();
    playerPake.reset();
    lostTo_.reset();
    lastOpponent_.reset();
    pendingRankUp_.reset();
    isRewardRank = false;
    playPVP = 0;
    SetInforRank(0);
    SetNamePlayer();
    // Comes last because the pool depends on both the emptied met list and the reloaded players.
    SetListPlayerFake1();
}

// The battle's hook -------------------------------------------------------------------------

namespace {

// Lets the battle code reach the mode without knowing the controller. The mode value is also kept
// here, so it can be set and read while no controller runs; once one does, its own playPVP is what
// is read.
class PvpBattleHook : public IPvp {
public:
    int playPVP() const override {
        auto* c = runningInstance<PVPController>();
        return c ? c->playPVP : mode;
    }
    void setPlayPVP(int value) override {
        mode = value;
        if (auto* c = runningInstance<PVPController>()) c->playPVP = value;
    }
    void SaveData() override {
        if (auto* c = runningInstance<PVPController>()) c->SaveData();
    }
    void ClearData() override {
        if (auto* c = runningInstance<PVPController>()) c->ClearData();
    }
};

}  // namespace

void installPvpBattleHook() {
    // Static because battleHooks() keeps only its address; installing again sets the same object.
    static PvpBattleHook hook;
    battleHooks().pvp = &hook;
}

}  // namespace ma
