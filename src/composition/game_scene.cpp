/*
 * Builds the game scene and joins modules that know each other only through interfaces: small
 * adapters receive the calls of the battle, the screens and the shops and pass them to the live
 * component. The adapters sit in one SceneLinks object owned by the game context, so the addresses
 * registered there outlast a scene. Some adapters look their target up at each call; others hold
 * pointers that buildGameScene sets once the screens exist. A call without a target is mostly
 * dropped or given a neutral answer. buildGameScene registers the services first, then builds the
 * battle, the gate, the screens, the shops and the PVP pages, since later steps take nodes from
 * earlier ones.
 */
#include "composition/game_scene.h"

#include <memory>

#include "ads/ads_controller.h"
#include "battle/battle_hooks.h"
#include "battle/battle_scene.h"
#include "battle/box.h"
#include "battle/character.h"
#include "battle/game_controller.h"
#include "battle/table_control.h"
#include "battle/world_pointer.h"
#include "composition/back_key.h"
#include "composition/driver_board.h"
#include "composition/pvp_screens_link.h"
#include "core/check_internet.h"
#include "core/game_settings.h"
#include "core/saved_keys.h"
#include "core/static_data.h"
#include "engine/driver_hooks.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/node_paths.h"
#include "engine/pointer_input.h"
#include "engine/sole_instance.h"
#include "pvp/pvp_controller.h"
#include "pvp/pvp_driver_state.h"
#include "screens/audio_controller.h"
#include "screens/game_screens.h"
#include "shop/hero_list.h"
#include "shop/shop_screens.h"
#include "telemetry/analytics_controller.h"
#include "telemetry/telvo_api_controller.h"

namespace ma {

namespace {

// Asked anew at each use and not cached, because the adapters outlive a scene: they reach the
// controller of the current one, or get null when none is running. Callers must test the result.
GameController* controller() {
    return runningInstance<GameController>();
}

/// The battle controller as the screens use it.
class ControllerScreenGame : public ScreenGame {
public:
    void StartGameLevel() override {
        if (auto* g = controller()) g->StartGameLevel();
    }
    void StartGame() override {
        if (auto* g = controller()) g->StartGame();
    }
    void ResetLevel() override {
        if (auto* g = controller()) g->ResetLevel();
    }
    // Without a controller the game counts as not paused.
    bool IsPause() const override { return controller() && controller()->isPause; }
    void SetPause(bool pause) override {
        if (auto* g = controller()) g->isPause = pause;
    }
    void AddCoin(double coinAdd) override {
        if (auto* g = controller()) g->AddCoin(coinAdd);
    }
    void AddCoinRewardAds(double ratio, bool lose) override {
        if (auto* g = controller()) g->AddCoinRewardAds(ratio, lose);
    }
    void GenChar(int ID, int pos) override {
        if (auto* g = controller()) g->GenChar(ID, pos);
    }
    void ClickBuyMelee(bool IsEnemy) override {
        if (auto* g = controller()) g->ClickBuyMelee(IsEnemy);
    }
    void ClickBuyRange(bool IsEnemy) override {
        if (auto* g = controller()) g->ClickBuyRange(IsEnemy);
    }
    // Counts list entries, including ones that PlayerUnitPosition answers with nothing, so a loop
    // up to this count must accept gaps.
    int PlayerUnitCount() const override {
        return controller() ? static_cast<int>(controller()->listChar.size()) : 0;
    }
    std::optional<Vec3> PlayerUnitPosition(int index) const override {
        auto* g = controller();
        // The sign is tested before the cast to size_t, where -1 would turn into a huge index.
        // With three units, 0 to 2 pass and 3 gives nothing.
        if (!g || index < 0 || index >= static_cast<int>(g->listChar.size())) return std::nullopt;
        const auto& unit = g->listChar[static_cast<size_t>(index)];
        if (!alive(unit)) return std::nullopt;
        return unit->node()->worldPosition();
    }
    // Has no way to answer "nothing", unlike PlayerUnitPosition: a missing table or cell gives a
    // default Vec3.
    Vec3 PlayerCellPosition(int cell) const override {
        if (auto* t = runningInstance<TableControl>())
            if (auto box = t->GetBoxWithID(cell, false)) return box->node()->worldPosition();
        return {};
    }
    void ShowBox() override {
        if (auto* t = runningInstance<TableControl>()) t->ShowBox();
    }
    void HideBox() override {
        if (auto* t = runningInstance<TableControl>()) t->HideBox();
    }
    void HideHintHand() override {
        if (auto* g = controller()) g->StopCheck();
    }
    void CheckInternet() override {
        if (auto* g = controller()) g->CheckInternet(nullptr);
    }
    // The id is an index into the ListMonster templates, not the place of a unit on the board, so
    // the card shows the template's figures and not those of a fielded unit. An id out of range,
    // an empty slot or a template without a Character gives nothing.
    std::optional<UnitCard> UnitTemplate(int id) const override {
        auto* g = controller();
        if (!g || id < 0 || id >= static_cast<int>(g->ListMonster.size())) return std::nullopt;
        const auto& tpl = g->ListMonster[static_cast<size_t>(id)];
        if (!tpl) return std::nullopt;
        auto c = tpl->getBehaviour<Character>();
        if (!c) return std::nullopt;
        // A template without a display name is shown under its node's name.
        return UnitCard{c->displayName.empty() ? tpl->name : c->displayName, c->IdStr,
                        static_cast<float>(c->MaxHP), static_cast<float>(c->Dame)};
    }
    int countPVP() const override { return controller() ? controller()->countPVP : 0; }
    void setCountPVP(int value) override {
        if (auto* g = controller()) g->countPVP = value;
    }
    // Goes to the PVP state rather than the battle controller, so unlike setCountPVP it takes
    // effect without a controller too.
    void setPlayPVP(int value) override { pvp().setPlayPVP(value); }
    bool AnyPopupOpen() const override { return backKeyPopups().anyOpen(); }
};

/// The battle controller as the shops use it.
class ControllerShopGame : public ShopGame {
public:
    void OnCreateHero() override {
        if (auto* g = controller()) g->OnCreateHero();
    }
    void SetShopIsOpen(bool open) override {
        if (auto* g = controller()) g->shopIsOpen = open;
    }
    bool ShopIsOpen() const override { return controller() && controller()->shopIsOpen; }
    void HideHintHand() override {
        if (auto* g = controller()) g->StopCheck();
    }
};

/// The HUD calls of the battle, answered by the battle screen's controller.
class ScreensHud : public IHud {
public:
    // Weak, since this adapter outlives the screens: once the UI controller is gone, the battle's
    // HUD calls are dropped instead of reaching a dead object.
    std::weak_ptr<UIController> ui;
    void UpdateEnemyHP(float c, float m) override {
        if (auto u = ui.lock()) u->UpdateEnemyHP(c, m);
    }
    void UpdateYourHP(float c, float m) override {
        if (auto u = ui.lock()) u->UpdateYourHP(c, m);
    }
    void DeActiveBuy() override {
        if (auto u = ui.lock()) u->DeActiveBuy();
    }
    void ActiveBuy() override {
        if (auto u = ui.lock()) u->ActiveBuy();
    }
    void ButtonScale() override {
        if (auto u = ui.lock()) u->ButtonScale();
    }
    void ButtonNormal() override {
        if (auto u = ui.lock()) u->ButtonNormal();
    }
    void ShowDame(double dame, Vec3 pos) override {
        auto u = ui.lock();
        auto* g = controller();
        // The controller's Base node goes along with the position; without a controller the number
        // is still requested, with a null node.
        if (u) u->ShowDame(dame, g ? g->Base : nullptr, pos);
    }
    void CheckShowNewMap() override {
        if (auto u = ui.lock()) u->CheckShowNewMap();
    }
    void ShowNewChar(int id) override {
        if (auto u = ui.lock()) u->ShowNewChar(id);
    }
    void GameWinEvent(double coinLevel, bool xCoin) override {
        if (auto u = ui.lock()) u->GameWinEvent(coinLevel, xCoin);
    }
    void GameLoseEvent(double coinLevel) override {
        if (auto u = ui.lock()) u->GameLoseEvent(coinLevel);
    }
    void OnClickNextResult(bool earn) override {
        if (auto u = ui.lock()) u->OnClickNextResult(earn);
    }
    void OnClickReplayResult(bool earn) override {
        if (auto u = ui.lock()) u->OnClickReplayResult(earn);
    }
    bool AnyPopupOpen() const override { return backKeyPopups().anyOpen(); }
};

/// The battle's screen changes, made on the real screen state machines.
class ScreensMachines : public IScreens {
public:
    // Plain pointers with no lifetime test of their own: they hold good only while the machines of
    // the latest build exist, so each build has to set them again. While they are null, state
    // changes are ignored and the state names read as empty.
    ScreenMachine* main = nullptr;
    ScreenMachine* sub = nullptr;
    void ChangeMainState(const std::string& name) override {
        if (main) main->changeState(name);
    }
    std::string MainState() const override { return main ? main->currentStateName() : ""; }
    void ChangeSubState(const std::string& name) override {
        if (sub) sub->changeState(name);
    }
    std::string SubState() const override { return sub ? sub->currentStateName() : ""; }
};

// Passes the battle's tutorial calls to the tutorial control of the current scene. Without one,
// isLock answers false, so a missing tutorial never holds the battle locked.
class ScreensTutorial : public ITutorial {
public:
    std::weak_ptr<TutorialControl> control;
    bool isLock() const override {
        auto c = control.lock();
        return c && c->isLock;
    }
    void SetLock(bool lock) override {
        if (auto c = control.lock()) c->isLock = lock;
    }
    void ShowNormal() override {
        if (auto c = control.lock()) c->ShowNormal();
    }
    void ClickBuyLevel1() override {
        if (auto c = control.lock()) c->ClickBuyLevel1();
    }
    void ClickBuyLevel2() override {
        if (auto c = control.lock()) c->ClickBuyLevel2();
    }
    void AnimHand() override {
        if (auto c = control.lock()) c->AnimHand();
    }
    void StopTutLevel() override {
        if (auto c = control.lock()) c->StopTutLevel();
    }
};

class ScreensDragon : public IDragon {
public:
    std::weak_ptr<Dragon> dragon;
    void Reset() override {
        if (auto d = dragon.lock()) d->Reset();
    }
    void Move() override {
        if (auto d = dragon.lock()) d->Move();
    }
};

class ServiceAds : public IAds {
public:
    void LoadInterstitial() override {
        if (auto* a = AdsController::Instance()) a->LoadInterstitial();
    }
    void ShowVideoAds(std::function<void()> earned, std::function<void()> closed) override {
        // Without an ads controller only closed runs: the caller still learns that the video is
        // over and can go on, but no reward is given.
        if (auto* a = AdsController::Instance())
            a->ShowVideoAds(std::move(earned), std::move(closed));
        else if (closed)
            closed();
    }
};

class ServiceAnalytics : public IAnalytics {
public:
    void LogEvent(const std::string& name, const AnalyticsParams& params) override {
        // The battle hands over its own parameter type; the entries are rebuilt as the telemetry
        // module's Parameter, in the order in which they are iterated.
        std::vector<Parameter> list;
        for (auto& [k, v] : params) list.emplace_back(k, v);
        AnalyticsController::Instance().LogEvent(name, list);
    }
    void SetUserProperty(const std::string& name, const std::string& value) override {
        AnalyticsController::Instance().SetUserProperty(name, value);
    }
    void EarnCoin(const std::string& value) override {
        AnalyticsController::Instance().EarnCoin(value);
    }
};

class ServiceTracking : public ITracking {
public:
    void TrackEvent(const std::string& name, const std::string& value) override {
        if (auto* t = TelvoAPIController::Ensure()) t->TrackEvent(name, value);
    }
};

class ServiceAudio : public IAudio {
public:
    void PlayAudio(AudioType type, float volume) override {
        if (auto* a = AudioController::Instance())
            a->PlayAudio(type, volume);
        else
            IAudio::PlayAudio(type, volume);
    }
};

/// Presses that reach the world go to the unit under the pointer.
class BoardPointer : public WorldPointerHandler {
public:
    // The router has just tested the point against the interface: its answer is passed on
    // while it still holds.
    bool pointerDown(Vec2 canvas) override {
        WorldPointer::Press(canvas, pointer().freshHit());
        // Pressed is read after Press, so the answer tells whether this press has a unit under it;
        // a press on an empty spot is reported as not taken.
        return WorldPointer::Pressed() != nullptr;
    }
    void pointerMove(Vec2 canvas) override { WorldPointer::Drag(canvas, pointer().freshHit()); }
    void pointerUp(Vec2 canvas) override { WorldPointer::Release(canvas, pointer().freshHit()); }
};

// The values follow the field order of DriverBoard::Unit. Hit points, maximum and damage are all
// int, so a swap there would still compile. The cell is the box's place among its siblings: the
// first child gives 0, and a unit without a box gives -1.
DriverBoard::Unit unitView(const Character& c) {
    return {c.ID,   c.IdStr, c.BoxTarget ? c.BoxTarget->node()->siblingIndex() : -1, c.HP, c.MaxHP,
            c.Dame, c.IsDead};
}

nlohmann::ordered_json unitJson(const Character& c) {
    // Built from the same view that fills the typed battle snapshot, so both report the same
    // figures for a unit.
    const DriverBoard::Unit u = unitView(c);
    nlohmann::ordered_json j;
    j["ID"] = u.id;
    j["IdStr"] = u.idStr;
    j["cell"] = u.cell;
    j["HP"] = u.hp;
    j["MaxHP"] = u.maxHp;
    j["Dame"] = u.damage;
    j["IsDead"] = u.dead;
    return j;
}

nlohmann::ordered_json heroJson(const std::shared_ptr<Character>& h) {
    // Gives a JSON null, so the snapshot keeps its "hero" and "heroEnemy" keys even when there is
    // no hero.
    if (!alive(h)) return nullptr;
    nlohmann::ordered_json j;
    j["ID"] = h->ID;
    j["Dame"] = h->Dame;
    j["HP"] = h->HP;
    return j;
}

/// Everything the links hold, alive as long as the game scene.
struct SceneLinks {
    ControllerScreenGame screenGame;
    ControllerShopGame shopGame;
    ScreensHud hud;
    ScreensMachines machines;
    ScreensTutorial tutorial;
    ScreensDragon dragon;
    ServiceAds ads;
    ServiceAnalytics analytics;
    ServiceTracking tracking;
    ServiceAudio audio;
    // Shared, unlike the other adapters, because it is handed to the pointer router as a shared
    // pointer; the others are passed on by address or reference.
    std::shared_ptr<BoardPointer> pointer = std::make_shared<BoardPointer>();
    // Here and in stateToken, 0 means that nothing is registered yet; a rebuild uses the stored
    // value to remove the earlier registration.
    PointerRouter::HandlerId pointerId = 0;
    DriverStateProviders::Token stateToken = 0;
};

/// One set per game: a fresh engine starts with fresh links.
SceneLinks& links() {
    // The context and the screens are given addresses of members of this object, so it must be
    // created once and reused in place, never copied or replaced while the game runs.
    auto& context = gameContext();
    if (auto* l = context.find<SceneLinks>()) return *l;
    return context.own<SceneLinks>();
}

/// The popups built once that the back key closes (by the button named here) or leaves open.
void registerBackKeyPopups(const GameScreens& screens, const ShopScreens& shops) {
    auto& popups = backKeyPopups();
    // The registry belongs to the context and survives a rebuild; without clearing, the entries of
    // the previous scene's popups would pile up in it.
    popups.clear();
    const UIController& ui = *screens.uiController;
    // Finds a button at any depth below the popup. A null root is then skipped by add, while a
    // popup whose button is not found is still registered and holds Esc back like a blocking one.
    auto button = [](const Node::Ptr& root, const char* name) {
        return root ? root->findDeep(name) : nullptr;
    };
    popups.add(ui.PopupSetting, button(ui.PopupSetting, "ButtonX"));
    popups.add(ui.PopupInfo, button(ui.PopupInfo, "ButtonX"));
    // The announcements' one button is their close: nothing is decided there.
    popups.add(ui.PopupNewChar, button(ui.PopupNewChar, "ButtonOk"));
    popups.add(ui.PopupNewMap, button(ui.PopupNewMap, "ButtonOk"));
    // Esc on the welcome-back popup takes the plain offer: an Esc never throws the time away's
    // coins out, and never starts the doubling video.
    if (auto& om = screens.offlineManager)
        popups.add(om->OfflinePopup, button(om->OfflinePopup, "ButtonCollect"));
    if (auto& d = screens.dragon) popups.add(d->PopupExtraCash, d->ButtonX);
    if (auto& gem = shops.shopGem) {
        // The info popup and the shop page each have an entry. The order of entries does not
        // decide which closes first: closeTopPopup walks the draw order from the top.
        popups.add(gem->PopUpInfo, button(gem->PopUpInfo, "closeBtn"));
        popups.add(gem->node()->shared_from_this(), gem->BackButton);
    }
    if (auto& hero = shops.shop) popups.add(hero->node()->shared_from_this(), hero->BackButton);
    // Works only if the gate already exists, which is why buildGameScene adds it to the
    // controller's node before calling this.
    if (auto* gate = CheckInternet::Current()) popups.addBlocking(gate->CheckInternetPopup);
}

// Installs the board queries, the battle part of the state snapshot and the "back" command. The
// callbacks look up the table and the controller when they are called, so they stay usable across
// scene changes. A repeated call reuses the board and replaces its callbacks.
void installDriverBoard() {
    auto& hooks = driverHooks();
    auto& board = gameContext().find<DriverBoard>() ? *gameContext().find<DriverBoard>()
                                                    : gameContext().own<DriverBoard>();
    board.cellPosition = [](int cell) -> std::optional<Vec2> {
        auto* t = runningInstance<TableControl>();
        // The range test comes before the lookup, so -1 or kCellsPerSide answers nothing without
        // asking the table.
        if (!t || cell < 0 || cell >= TableControl::kCellsPerSide) return std::nullopt;
        auto box = t->GetBoxWithID(cell, false);
        if (!box) return std::nullopt;
        auto p = mainCamera().worldToScreen(box->node()->worldPosition());
        if (!p) return std::nullopt;
        return Vec2{p->x, p->y};
    };
    board.unitOnCell = [](int cell) {
        auto* t = runningInstance<TableControl>();
        // A cell outside the range, or one without a box, counts as having no unit.
        if (!t || cell < 0 || cell >= TableControl::kCellsPerSide) return false;
        auto box = t->GetBoxWithID(cell, false);
        return box && !box->IsFree();
    };
    board.battle = [](DriverBoard::Battle& out) {
        auto* g = controller();
        // out is left untouched here, so a reused Battle still shows the previous figures; callers
        // must check the result before reading it.
        if (!g) return false;
        out.coin = g->coin;
        out.gameDone = g->gameDone;
        out.isLose = g->isLose;
        // Null entries are skipped, so a unit's position in the output need not match its position
        // in the controller's list.
        auto list = [](const CharacterList& l, std::vector<DriverBoard::Unit>& to) {
            // Asked several times a stage by every bot, mostly into a fresh snapshot: one
            // allocation for the list instead of one each time it grows.
            to.clear();
            to.reserve(l.size());
            for (auto& c : l)
                if (c) to.push_back(unitView(*c));
        };
        list(g->listChar, out.units);
        list(g->listEnemy, out.enemies);
        return true;
    };
    // A rebuilt scene takes its earlier provider out first; otherwise each build would add one
    // more, all writing the same keys into every snapshot.
    if (links().stateToken) hooks.state.remove(links().stateToken);
    links().stateToken = hooks.state.add([](nlohmann::ordered_json& s) {
        auto* g = controller();
        // Written before the controller is tested, so "start" is reported even when the battle
        // fields are absent.
        s["start"] = store().getInt("Start", 0);
        if (!g) return;
        s["coin"] = g->coin;
        s["coinLevel"] = g->coinLevel;
        s["gameDone"] = g->gameDone;
        s["isPause"] = g->isPause;
        s["isLose"] = g->isLose;
        s["shopIsOpen"] = g->shopIsOpen;
        s["playPVP"] = pvp().playPVP();
        s["countPVP"] = g->countPVP;
        auto list = [](const CharacterList& l) {
            nlohmann::ordered_json a = nlohmann::ordered_json::array();
            for (auto& c : l)
                if (c) a.push_back(unitJson(*c));
            return a;
        };
        s["listChar"] = list(g->listChar);
        s["listEnemy"] = list(g->listEnemy);
        s["hero"] = heroJson(g->hero);
        s["heroEnemy"] = heroJson(g->heroEnemy);
        s["charHP"] = g->charHP;
        s["enemyHP"] = g->enemyHP;
        s["enemyHPPVP"] = g->enemyHPPVP;
        s["pvp"] = PvpDriverState();
    });
    // The back key, as Esc on the desktop.
    hooks.commands["back"] = [](const nlohmann::json& request, nlohmann::ordered_json& reply,
                                std::string& error) {
        // One field is allowed, the one that names the command: a request of size 1 passes, and
        // size 2 is refused.
        if (request.size() > 1) {
            error = "back takes no arguments.";
            return false;
        }
        // Closing nothing is not an error: the command succeeds, and "closed" is false when no
        // popup is open, the topmost one blocks, or its button cannot be pressed.
        reply["closed"] = closeTopPopup(world());
        return true;
    };
}

}  // namespace

void buildGameScene(World& world) {
    // The player asked to play without the connectivity gate: the boot's merge has just
    // written "CheckInternet" from the configuration, so switch the gate off after it.
    if (store().getInt(kSkipInternetGateKey, 0) == 1) store().setInt("CheckInternet", 1);

    // The same set of adapters serves every build in this engine; only what they point to changes.
    auto& l = links();
    auto& context = gameContext();
    // The services are registered before buildBattleScene, so code that runs while the battle is
    // being built can find them. In a first build the HUD, screen, tutorial and dragon adapters
    // have no targets until the end of this function, and calls made before then are dropped or
    // get a neutral answer.
    context.set<IAds>(&l.ads);
    context.set<IAnalytics>(&l.analytics);
    context.set<ITracking>(&l.tracking);
    context.set<IAudio>(&l.audio);
    context.set<IHud>(&l.hud);
    context.set<IScreens>(&l.machines);
    context.set<ITutorial>(&l.tutorial);
    context.set<IDragon>(&l.dragon);
    installPvpBattleHook();

    // The PVP controller outlives the scene: a rebuilt scene's copy removes itself.
    auto pvpNode = Node::create("PVPController");
    world.spawn(pvpNode);
    pvpNode->addBehaviour<PVPController>();

    buildBattleScene(world);

    // The connectivity gate sits with the battle controller and pauses it.
    if (auto* g = controller()) {
        auto gate = g->node()->addBehaviour<CheckInternet>();
        // Looks the controller up at call time instead of capturing g, which could be gone by the
        // time the gate changes the pause.
        gate->setPause = [](bool p) {
            if (auto* gc = controller()) gc->isPause = p;
        };
        // Scripts address the gate's popup by its owner and field, as every other screen.
        if (gate->CheckInternetPopup)
            NodePaths::add("CheckInternet/CheckInternetPopup", gate->CheckInternetPopup);
        if (gate->buttonTryAgain)
            NodePaths::add("CheckInternet/buttonTryAgain", gate->buttonTryAgain);
    }
    // The gate is looked up at each check. Without one, the action runs at once, so a button
    // behind the check still works; an empty action is skipped in that case.
    context.get<InternetGate>().check = [](std::function<void()> action) {
        if (auto* gate = CheckInternet::Current())
            gate->CheckInternetDevice(std::move(action));
        else if (action)
            action();
    };

    GameScreens screens = BuildGameScreens(world, l.screenGame);
    for (auto& [path, node] : GameScreensNodePaths(screens)) NodePaths::add(path, node);
    // The shops come first: the PVP screens' ticket popup sends a player short of gems there.
    ShopScreens shops =
        BuildShopScreens(world, l.shopGame, BuiltInHeroList(), screens.homeState->btnShop);
    for (auto& [path, node] : ShopScreensNodePaths(shops)) NodePaths::add(path, node);
    // node() gives a plain pointer; shared_from_this turns it into the owning kind that both
    // screens store. It is set before installPvpScreens, which receives the finished screens.
    Node::Ptr gemShopNode = shops.shopGem->node()->shared_from_this();
    screens.homeState->shopGem = gemShopNode;
    screens.uiController->shopGem = gemShopNode;
    installPvpScreens(world, screens);
    registerBackKeyPopups(screens, shops);
    // From here on the battle's calls reach the new screens. These links are weak or plain
    // pointers and screens is a local, so they do not keep the screens alive.
    l.hud.ui = screens.uiController;
    l.machines.main = screens.MainCanvas;
    l.machines.sub = screens.subCanvas;
    l.tutorial.control = screens.tutorialControl;
    l.dragon.dragon = screens.dragon;

    // Removes the handler of the previous build first, so that one press is not delivered to the
    // board twice.
    if (l.pointerId) pointer().removeWorldHandler(l.pointerId);
    l.pointerId = pointer().addWorldHandler(l.pointer, WorldHandlerOptions{0, true});
    installDriverBoard();
}

}  // namespace ma
