/*
 * Runs the boot screen: it fills a bar for a fixed time, probes the network meanwhile, then
 * settles the configuration and opens the game scene. awake() supplies the built-in texts and
 * start() launches the probe and the bar. When the bar ends, UpdateMonster() layers built-in,
 * stored and, if the probe succeeded, remote values, and writes the outcome to the saved keys and
 * the unit statistics table. The scene change comes last, so the next scene starts with these
 * values in place.
 */
#include "boot/loading_scene.h"

#include <algorithm>

#include "boot/banner_ads.h"
#include "boot/remote_config_loader.h"
#include "core/data_files.h"
#include "core/game_settings.h"
#include "core/saved_keys.h"
#include "core/static_data.h"
#include "core/unit_stats.h"
#include "engine/engine.h"
#include "engine/json_limits.h"
#include "engine/log.h"

namespace ma {

namespace {

// An unreadable file gives an empty string, so callers cannot tell it from an empty file.
std::string readBuiltIn(const char* fileName) {
    auto text = data_files::readTextFile(data_files::path(fileName));
    return text ? *text : std::string();
}

/// The record from the built-in text, replaced by the stored text when that is non-empty and
/// parses. A text that does not parse is logged and the next source in line is kept.
template <class T>
T loadRecord(const std::string& builtIn, const keys::TextKey& key) {
    // The record starts at its zero defaults, which remain if neither source parses. A stored text
    // replaces the built-in record whole: a member missing from it does not fall back to the
    // built-in value.
    T record{};
    std::string why;
    if (auto parsed = parseRecord<T>(builtIn, &why)) {
        record = std::move(*parsed);
    } else {
        log::error("The built-in " + key.name + " configuration is not valid (" + why +
                   "); its values stay empty.");
    }
    std::string stored = key.get();
    if (!stored.empty()) {
        if (auto parsed = parseRecord<T>(stored, &why)) {
            record = std::move(*parsed);
        } else {
            log::error("The stored " + key.name + " configuration is not valid (" + why +
                       "); using the built-in one.");
        }
    }
    return record;
}

/// A remote text replaces the stored text and the record only when it is non-empty and
/// parses; a bad one is logged and neither is touched.
template <class T>
void mergeRemoteText(const std::string& text, const char* remoteKey, const keys::TextKey& key,
                     T& record) {
    if (text.empty()) return;
    std::string why;
    auto parsed = parseRecord<T>(text, &why);
    if (!parsed) {
        log::error(std::string("The remote value ") + remoteKey + " is not valid (" + why +
                   "); keeping the previous " + key.name + " configuration.");
        return;
    }
    // The raw text is saved, not the parsed record, so the next boot can read it back through
    // loadRecord().
    key.set(text);
    record = std::move(*parsed);
}

}  // namespace

// Texts given beforehand win; only the empty ones are read from the data folder.
void LoadingScene::awake() {
    if (DataMonster.empty()) DataMonster = readBuiltIn("Monster.json");
    if (LogicJson.empty()) LogicJson = readBuiltIn("Logic.json");
    if (heroConfigJson.empty()) heroConfigJson = readBuiltIn("HeroConfig.json");
    if (powerRangeJson.empty()) powerRangeJson = readBuiltIn("PowerRangeRank.json");
}

// The order matters: maxSize has to be known before setBarWidth() places the fill, and the probe
// starts before the bar so that it has the bar's whole time to answer.
void LoadingScene::start() {
    if (progress && progress->parent()) {
        maxSize = progress->parent()->size.x;
    } else {
        log::warning("The loading bar has no fill node; loading without a visible bar.");
    }
    setBarWidth(0);

    if (auto* ads = bannerAds()) ads->ShowBanner();

    StaticData::level = keys::Level.get();

    std::string url = probeUrl.empty() ? gameSettings().probeUrl : probeUrl;
    // The reply can arrive after this scene is gone. The weak pointer is tested before any member
    // is touched, since the captured this does not keep the object alive.
    std::weak_ptr<Behaviour> self = weak_from_this();
    probeRequest_ = http().get(
        url,
        [this, self, url](const HttpResponse& response) {
            if (!self.lock()) return;
            probeRequest_ = 0;
            // UpdateMonster() reads this flag once, when the bar ends; a reply that comes later
            // does not bring the remote values in.
            canConnect = response.ok;
            if (!response.ok)
                log::warning("The boot's network probe to " + url.substr(0, 120) +
                             " failed: " + response.error + " The stored configuration is used.");
        },
        30, /*maxBodyBytes: only the status matters*/ 0);

    barStarted_ = true;
    std::weak_ptr<Behaviour> alive = weak_from_this();
    auto finish = [this, alive] {
        // The flag lets the merge and the scene change run only once, and the weak pointer covers
        // a timer or tween that outlives the scene.
        if (!alive.lock() || barDone_) return;
        barDone_ = true;
        UpdateMonster();
        world()->loadScene("GameScene");
    };
    // Without a fill node there is nothing to tween, so a plain timer of the same length keeps the
    // boot going.
    if (!progress) {
        after(kBarSeconds, finish);
        return;
    }
    // The fill stops 7 short of its parent: in a 700 wide bar it grows to 693. The node is named
    // as the tween's owner, while the callbacks guard themselves with the weak pointer.
    tweens()
        .size(progress, Vec2{maxSize - 7, kBarHeight}, kBarSeconds)
        ->setOwner(node()->shared_from_this())
        ->onUpdate([this, alive] {
            // Interface positions are centre offsets: keep the fill's left edge on the bar's.
            if (alive.lock() && progress) progress->position.x = (progress->size.x - maxSize) / 2;
        })
        ->onComplete(finish);
}

// At width 0 in a 700 wide bar the centre goes to -350, which is the bar's left edge; at 693 it
// goes to -3.5, and the left edge is still at -350.
void LoadingScene::setBarWidth(float width) {
    if (!progress) return;
    progress->size = Vec2{std::max(width, 0.f), kBarHeight};
    // Interface positions are centre offsets: keep the fill's left edge on the bar's.
    progress->position.x = (progress->size.x - maxSize) / 2;
}

// The request number is 0 when no probe is running, so only one still in flight is cancelled.
void LoadingScene::onDestroy() {
    // A probe still running when the scene goes has no one left to tell.
    if (probeRequest_) http().cancel(probeRequest_);
    probeRequest_ = 0;
}

// A cloned scene has to drive its own fill node, not the one of the scene it was copied from.
void LoadingScene::remapReferences(const CloneMap& map) {
    progress = map.map(progress);
}

// Works in two stages: first the four records are settled from their sources, then their numbers
// are spread over the single keys and the statistics table. The transaction is opened before the
// first write and lasts to the end of the function, so new key writes belong inside it.
void LoadingScene::UpdateMonster() {
    // Some sixty keys: one commit, so a kill during the merge never leaves half of one
    // configuration and half of another.
    StoreTransaction merge(store());
    Logic logic = loadRecord<Logic>(LogicJson, keys::Logic);
    Monster monster = loadRecord<Monster>(DataMonster, keys::Monster);
    HeroConfig heroConfig = loadRecord<HeroConfig>(heroConfigJson, keys::HeroConfig);
    PowerRangeRank powerRange = loadRecord<PowerRangeRank>(powerRangeJson, keys::PowerRangeRank);

    // Without a connection the remote values are skipped altogether, and the built-in and stored
    // records go on to the second stage.
    if (canConnect) {
        // A service set on this scene takes precedence over the active one. With neither, texts
        // come back empty and are skipped, while numbers and flags come back as 0 and false and
        // are still handed to their keys.
        auto service = remoteConfig ? remoteConfig : RemoteConfigLoader::ActiveService();
        auto text = [&](const char* key) {
            return service ? service->getString(key) : std::string();
        };
        auto number = [&](const char* key) { return service ? service->getInt(key) : 0; };
        auto flag = [&](const char* key) { return service ? service->getBool(key) : false; };

        std::string monsterText = text("Data_Monster");
        if (!monsterText.empty()) log::debug(monsterText);
        mergeRemoteText(monsterText, "Data_Monster", keys::Monster, monster);
        mergeRemoteText(text("Logic"), "Logic", keys::Logic, logic);
        std::string levels = text("Data_Level");
        if (!levels.empty()) {
            // The catalogue is read at every stage set-up; a text that is not even a JSON
            // object would break every stage, so it never replaces the previous one.
            auto parsed = json_limits::parse<OrderedJson>(levels);
            // Only the outer shape is tested here: any JSON object is accepted, whatever its
            // members hold.
            if (!parsed || !parsed->is_object())
                log::error(
                    "The remote value Data_Level is not a JSON object; keeping the previous level "
                    "catalogue.");
            else
                keys::Data_Level.set(levels);
        }
        keys::LevelShowAds.setChecked(number("LevelShowFullAds"), "The remote LevelShowFullAds");
        keys::DelayTimeFullAds.setChecked(number("TimeDelayShowFullAds"),
                                          "The remote TimeDelayShowFullAds");
        mergeRemoteText(text("HeroConfig"), "HeroConfig", keys::HeroConfig, heroConfig);
        mergeRemoteText(text("PowerRangeRank"), "PowerRangeRank", keys::PowerRangeRank, powerRange);
        // The stored number is the reverse of the remote flag: true is saved as 0 and false as 1.
        keys::CheckInternet.set(flag("CheckInternet") ? 0 : 1);
        keys::isPvPTurnedOn.set(flag("isPvPTurnedOn"));
    }

    // Read back from the key after the remote step, so it picks up a value stored just above, or
    // the saved one when offline.
    StaticData::levelShowFullAds = keys::LevelShowAds.get();

    // Every number of the configuration is checked against its key's range as it is stored:
    // one out of range is logged and its default stored instead.
    const std::string fromLogic = "The Logic configuration";
    // These come from the merged record, so the same lines serve whichever source won, and the
    // keys are rewritten at every boot.
    keys::stage1.setChecked(logic.win.stage1, fromLogic);
    keys::stage6win.setChecked(logic.win.stage6win, fromLogic);
    keys::stage6normal.setChecked(logic.win.stage6normal, fromLogic);
    keys::stage1l.setChecked(logic.lose.stage1, fromLogic);
    keys::stage11l.setChecked(logic.lose.stage11, fromLogic);
    keys::stage21l.setChecked(logic.lose.stage21, fromLogic);
    keys::stage31l.setChecked(logic.lose.stage31, fromLogic);
    keys::pricex.setChecked(logic.price, fromLogic);

    auto& stats = UnitStatsTable::instance();
    // The position in the list decides the unit, and the id matters only for "boss". A boss entry
    // is recognised at any position, even past the table's end, while other entries beyond the
    // table are ignored.
    for (size_t k = 0; k < monster.monster.size(); ++k) {
        const MonsterData& m = monster.monster[k];
        if (m.id == "boss") {
            keys::BossDame.setChecked(m.dame, "The Monster configuration");
        } else if (k < stats.size()) {
            // One bad entry costs only that unit its update; the loop goes on with the next.
            if (auto why = UnitStatsProblem(m)) {
                log::warning("The Monster configuration gives unit " + std::to_string(k) + " (\"" +
                             json_limits::shortPrefix(m.id) + "\") " + *why +
                             "; it keeps the statistics it had.");
                continue;
            }
            stats.GetData(k, m.hp, m.dame, m.fire_rate, m.id);
        }
    }

    const std::string fromHeroes = "The HeroConfig configuration";
    for (size_t i = 0; i < heroConfig.hero.size(); ++i) {
        const Hero& h = heroConfig.hero[i];
        int index = static_cast<int>(i);
        auto price = keys::HeroPrice(index, h.priceBuy);
        if (price.inRange(h.priceBuy))
            price.set(h.priceBuy);
        else
            // Not stored: the shop then uses the price of its own hero list.
            log::warning(fromHeroes + " gives hero " + std::to_string(i) + " the price " +
                         std::to_string(h.priceBuy) + ", outside 0 to " + std::to_string(price.hi) +
                         "; the hero list's own price stays.");
        // Skill number and text are stored even when the price was turned down.
        keys::HeroSkillData(index).setChecked(h.skill, fromHeroes);
        keys::HeroSkillStringData(index, h.skillString).set(h.skillString);
    }
    keys::HeroUpgradePrice.setChecked(heroConfig.priceUpgrade, fromHeroes);
    keys::HeroUpgradeAttack.setChecked(heroConfig.attack, fromHeroes);
    keys::UpgradePriceLimit.setChecked(heroConfig.upgradeLimit, fromHeroes);
    // These keys count from 1, so element 0 goes to InitPrice(1), unlike the rank keys below,
    // which count from 0.
    for (size_t i = 0; i < heroConfig.initPriceUpgrade.size(); ++i)
        keys::InitPrice(static_cast<int>(i) + 1)
            .setChecked(heroConfig.initPriceUpgrade[i], fromHeroes);

    const std::string fromRanks = "The PowerRangeRank configuration";
    for (size_t j = 0; j < powerRange.powerRange.size(); ++j) {
        keys::MinRank(static_cast<int>(j)).setChecked(powerRange.powerRange[j].minPower, fromRanks);
        keys::MaxRank(static_cast<int>(j)).setChecked(powerRange.powerRange[j].maxPower, fromRanks);
    }
}

// Returns the first problem as a phrase that fits into the caller's log sentence, or nullopt when
// the entry can be used. Hit points have to be at least 1, while damage and fire rate may be 0.
std::optional<std::string> LoadingScene::UnitStatsProblem(const MonsterData& m) {
    if (m.hp < 1 || m.hp > kMaxUnitStat)
        return "hit points " + std::to_string(m.hp) + " outside 1 to " +
               std::to_string(kMaxUnitStat);
    if (m.dame < 0 || m.dame > kMaxUnitStat)
        return "damage " + std::to_string(m.dame) + " outside 0 to " + std::to_string(kMaxUnitStat);
    // The test is written as a negated range because comparisons with NaN are false: a NaN rate
    // therefore counts as outside, which two separate "less" and "greater" tests would let
    // through.
    if (!(m.fire_rate >= 0 && m.fire_rate <= kMaxFireRate))
        return "fire rate " + shortestNumberText(m.fire_rate) + " outside 0 to " +
               shortestNumberText(kMaxFireRate);
    return std::nullopt;
}

void LoadingScene::BuildScene(World& world) {
    auto root = Node::create("LoadingScene");
    auto canvas = root->addChild(Node::createUi("Canvas", {1080, 1920}));

    auto background = canvas->addChild(Node::createUi("Background", {1080, 1920}));
    background->visual = Visual::Rect;
    background->color = Color::hex(0x1d2b53);

    auto title = canvas->addChild(Node::createUi("Title", {1000, 200}, {0, -360}));
    title->setText("Merge Arena");
    title->fontSize = 120;
    title->textColor = Color::hex(0xffd34d);

    // The bar's width of 700 is what start() reads as maxSize through the fill's parent, so the
    // fill has to be a direct child of the bar.
    auto bar = canvas->addChild(Node::createUi("Bar", {700, kBarHeight}, {0, 520}));
    bar->visual = Visual::RoundRect;
    bar->cornerRadius = kBarHeight / 2;
    bar->color = Color::hex(0x0b1230);

    auto fill = bar->addChild(Node::createUi("progress", {0, kBarHeight}));
    fill->visual = Visual::RoundRect;
    fill->cornerRadius = kBarHeight / 2;
    fill->color = Color::hex(0x4cd964);

    auto label = canvas->addChild(Node::createUi("Loading", {700, 80}, {0, 620}));
    label->setText("Loading...");
    label->fontSize = 48;

    auto scene = root->addBehaviour<LoadingScene>();
    // The fill is handed over before the tree is spawned, so that start() finds it and does not
    // fall back to the timer.
    scene->progress = fill;
    world.spawn(root);
}

}  // namespace ma
