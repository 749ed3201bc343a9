/*
 * Feeds JSON command lines to a Driver over a small fake game and checks the one-line JSON replies
 * together with the state of the app behind them. The fixture tests call handleLine directly
 * through send, ok and refused, while the DriverRun tests pass whole input streams to run and read
 * the output stream back. The game is installed only when the first step command arrives, so tests
 * that need nodes step a frame before anything else. Board, screenshot, snapshot and extra-command
 * behaviour is plugged in through engine hooks, and the tests check the refusals given without
 * them too. The node paths, event journal and recent log are shared by the whole process, so they
 * are cleared where leftovers could change a result.
 */
#include "app/driver.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "composition/driver_board.h"
#include "core/event_journal.h"
#include "engine/log.h"
#include "engine/node_paths.h"
#include "engine/state_machine.h"

namespace ma::app {
namespace {

using nlohmann::json;

/// A stand-in game: a canvas with a button, a label, a hidden panel and an overlay switch,
/// registered under the paths components would use.
struct PlaceholderGame {
    int clicks = 0;
    int installs = 0;
    // Starts at -1 because the installer reads a missing "Level" as 0, so -1 can only mean that
    // the installer has not run.
    int32_t levelSeenAtInstall = -1;
    // Null until the scene callback runs inside the installer, so a test must step at least once
    // before it touches them.
    Node::Ptr button, overlay, label, hidden;

    // The returned function and the scene callback inside it capture this, so the game object has
    // to outlive the GameApp that holds them.
    GameApp::Installer installer() {
        return [this](Engine& eng, const AppOptions&) {
            ++installs;
            levelSeenAtInstall = eng.store().getInt("Level", 0);
            eng.world().registerScene("GameScene", [this](World& w) {
                auto canvas = w.spawn(Node::createUi("Canvas", {1080, 1920}));
                button = canvas->addChild(Node::createUi("ButtonStart", {300, 120}, {0, 600}));
                button->raycastTarget = true;
                button->visual = Visual::RoundRect;
                button->color = Color(0.2f, 0.6f, 1.f, 1.f);
                button->onClick = [this] { ++clicks; };
                // Only the button and the overlay are made raycast targets here. The tap on Canvas
                // relies on that to find nothing under its point.
                label = canvas->addChild(Node::createUi("TextStage", {400, 80}, {0, -700}));
                label->setText("Stage: 1");
                label->textColor = Color(1, 1, 0, 1);
                label->scale = {1.15f, 1.15f, 1};
                hidden = canvas->addChild(Node::createUi("PopupSetting", {800, 800}));
                hidden->setActive(false);
                // Added last and as large as the canvas, so once active it covers the button and
                // takes its touches. It has no NodePaths entry, which is why replies call it plain
                // "Overlay" instead of giving a registered path.
                overlay = canvas->addChild(Node::createUi("Overlay", {1080, 1920}));
                overlay->raycastTarget = true;
                overlay->setActive(false);
                // The registered path need not match the tree: the button's parent is Canvas, yet
                // commands find it under UIController.
                NodePaths::add("UIController/ButtonStart", button);
                NodePaths::add("HomeState/TextStage", label);
                NodePaths::add("UIController/PopupSetting", hidden);
            });
            eng.world().loadSceneNow("GameScene");
        };
    }
};

// Gives each test a fresh app and driver with a fixed calendar date, and helpers that send one
// line and check whether it was accepted. The streams stay empty here, because handleLine returns
// its reply as a string.
class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        NodePaths::clear();
        EventJournal::instance().clear();
        log::setStderrEnabled(false);
        AppOptions o;
        // A fixed start date lets the tests compare "now" as exact text.
        o.now = DateTime::fromCivil(2026, 12, 23, 10, 0, 0);
        app = std::make_unique<GameApp>(o, game.installer());
        driver = std::make_unique<Driver>(*app, in, out);
    }
    void TearDown() override {
        // The driver was built on a reference to the app, so it goes first. The paths are cleared
        // after both, so that no node of this game stays registered for the next test.
        driver.reset();
        app.reset();
        NodePaths::clear();
        log::setStderrEnabled(true);
    }
    // Parsing throws on malformed text, so a broken reply fails the test at once. The raw text is
    // kept in lastText because nlohmann::json sorts its keys and would hide the order in which the
    // driver wrote them.
    json send(const std::string& line) {
        std::string text = driver->handleLine(line);
        lastText = text;
        EXPECT_EQ(text.find('\n'), std::string::npos) << "a reply is one line";
        return json::parse(text);
    }
    json ok(const std::string& line) {
        json r = send(line);
        EXPECT_EQ(r["ok"], true) << line << " -> " << r.dump();
        return r;
    }
    // Returns the message so that callers can check its wording. A refusal must carry a non-empty
    // string, not just a false "ok".
    std::string refused(const std::string& line) {
        json r = send(line);
        EXPECT_EQ(r["ok"], false) << line;
        EXPECT_TRUE(r["error"].is_string() && !r["error"].get<std::string>().empty()) << line;
        return r.value("error", "");
    }

    // Declared before app and driver because members are destroyed in reverse order, so the game,
    // whose address the installer captured, is still there when the app goes.
    PlaceholderGame game;
    std::string lastText;
    std::istringstream in;
    std::ostringstream out;
    std::unique_ptr<GameApp> app;
    std::unique_ptr<Driver> driver;
};

TEST_F(DriverTest, EveryCommandRepliesWithItsFields) {
    // Boots the game first; without it the node and tap cases below would have no scene to look
    // in.
    ok(R"({"cmd":"step","frames":1})");
    struct Case {
        const char* line;
        // Keys that must be present; a reply may hold more. The last case also shows that
        // "command" is accepted in place of "cmd".
        std::vector<const char*> keys;
    } cases[] = {
        {R"({"cmd":"step","frames":2})", {"time", "frames"}},
        {R"({"cmd":"state"})", {"time", "now", "scene", "level", "maxLevel", "machines"}},
        {R"({"cmd":"node","path":"HomeState/TextStage"})",
         {"exists", "active", "text", "scale", "position", "color", "sprite", "children"}},
        {R"({"cmd":"tap","node":"UIController/ButtonStart"})", {"hit", "time"}},
        {R"({"cmd":"pointer","action":"move","x":10,"y":20})", {"overUi", "time"}},
        {R"({"cmd":"prefs","get":["Level"]})", {"values"}},
        {R"({"cmd":"network","online":false})", {"online"}},
        {R"({"cmd":"events"})", {"analytics", "properties", "tracking", "debug_log"}},
        {R"({"cmd":"clock","advance":60})", {"now"}},
        {R"({"command":"app","event":"pause"})", {"event", "paused"}},
    };
    // The cases share one app and run in order, so effects add up. One boot frame, two stepped and
    // two from the tap make 5 frames, about 0.08 s, so after the 60 s advance the clock still
    // prints 10:01:00.
    for (auto& c : cases) {
        json r = ok(c.line);
        // rfind with position 0 can match only at the start of the text, which makes it a prefix
        // test.
        EXPECT_EQ(lastText.rfind("{\"ok\":true,", 0), 0u) << "ok comes first: " << lastText;
        for (const char* k : c.keys) EXPECT_TRUE(r.contains(k)) << c.line << " lacks " << k;
    }
    json s = ok(R"({"cmd":"state"})");
    EXPECT_EQ(s["scene"], "GameScene");
    EXPECT_EQ(s["now"], "2026-12-23T10:01:00");
    EXPECT_TRUE(s["machines"].is_object());
}

TEST_F(DriverTest, RefusedLinesChangeNothing) {
    ok(R"({"cmd":"prefs","set":{"Coin":"100"}})");
    // Six frames at 60 per second give the 0.1 s checked at the end; a refused line that ran a
    // frame would shift it.
    ok(R"({"cmd":"step","frames":6})");
    // Several prefs lines pair a valid Coin with a bad Gem, so a driver that wrote entries while
    // still checking them would leave Coin at 5. The numeric ones sit just outside their type:
    // 2147483648 is one above the largest 32-bit int, and 1e39 is beyond the float range.
    const char* bad[] = {
        "",
        "not json",
        "{\"cmd\":\"step\",\"frames\":1",
        "[1,2]",
        R"({"frames":1})",
        R"({"cmd":7})",
        R"({"cmd":"fly"})",
        R"({"cmd":"step","command":"state"})",
        R"({"cmd":"step"})",
        R"({"cmd":"step","frames":-1})",
        R"({"cmd":"step","frames":1.5})",
        R"({"cmd":"step","frames":"3"})",
        R"({"cmd":"step","seconds":1,"frames":60})",
        R"({"cmd":"step","seconds":1e300})",
        R"({"cmd":"step","frames":1,"speed":2})",
        R"({"cmd":"clock","set":"2026-02-30T00:00:00"})",
        R"({"cmd":"clock","advance":"10"})",
        R"({"cmd":"clock","set":"2026-12-24T00:00:00","advance":1})",
        R"({"cmd":"network","online":"no"})",
        R"({"cmd":"network"})",
        R"({"cmd":"prefs","set":{"Coin":"5","Gem":{"a":1}}})",
        R"({"cmd":"prefs","set":{"Coin":"5","Gem":[1]}})",
        R"({"cmd":"prefs","set":{"Coin":"5","Gem":true}})",
        R"({"cmd":"prefs","set":{"Coin":"5","Gem":null}})",
        R"({"cmd":"prefs","set":{"Coin":"5","Gem":2147483648}})",
        R"({"cmd":"prefs","set":{"Coin":"5","Gem":1e39}})",
        R"({"cmd":"prefs","set":{"Coin":"5"},"get":"Coin"})",
        R"({"cmd":"prefs","get":[1]})",
        R"({"cmd":"prefs"})",
        R"({"cmd":"events","clear":1})",
        R"({"cmd":"app","event":"sleep"})",
        R"({"cmd":"node"})",
        R"({"cmd":"tap","node":"Nowhere"})",
        R"({"cmd":"tap","node":"UIController/PopupSetting"})",
        R"({"cmd":"pointer","action":"press","x":1,"y":1})",
        R"({"cmd":"pointer","action":"down","x":1})",
        R"({"cmd":"pointer","action":"down","x":1,"y":1,"cell":2})",
        R"({"cmd":"screenshot","file":""})",
    };
    // Gives the refused "clear":1 line something it could wrongly erase; the journal must still
    // hold this one entry afterwards.
    EventJournal::instance().analytics.push_back({"level_start", {{"level", "1"}}});
    for (const char* line : bad) refused(line);
    json s = ok(R"({"cmd":"state"})");
    EXPECT_DOUBLE_EQ(s["time"].get<double>(), 0.1);
    EXPECT_EQ(s["now"], "2026-12-23T10:00:00");
    EXPECT_EQ(s["paused"], false);
    EXPECT_EQ(app->engine().store().getString("Coin"), "100");
    EXPECT_FALSE(app->engine().store().hasKey("Gem"));
    EXPECT_FALSE(app->engine().http().offline());
    EXPECT_EQ(EventJournal::instance().analytics.size(), 1u);
    // The two refused taps must not have reached the button either.
    EXPECT_EQ(game.clicks, 0);
}

TEST_F(DriverTest, ErrorsNameTheProblem) {
    EXPECT_NE(refused(R"({"cmd":"fly"})").find("unknown command \"fly\""), std::string::npos);
    EXPECT_NE(refused(R"({"cmd":"step","frames":1,"speed":2})").find("\"speed\""),
              std::string::npos);
    EXPECT_NE(refused(R"({"cmd":"prefs","set":{"Gem":{"a":1}}})").find("nested"),
              std::string::npos);
    // The fixture has no DriverBoard, so commands that name cells are refused before any position
    // is worked out.
    EXPECT_EQ(refused(R"({"cmd":"pointer","action":"down","cell":3})"), "no board yet.");
    EXPECT_EQ(refused(R"({"cmd":"drag","from":0,"to":1})"), "no board yet.");
    EXPECT_EQ(refused(R"({"cmd":"screenshot","file":"a.png"})"),
              "screenshots are not available in this build.");
    // "ads" exists only when a hook registers it; a later test adds that hook and gets an answer
    // from the same command.
    EXPECT_NE(refused(R"({"cmd":"ads","rewarded":"earn"})").find("not available"),
              std::string::npos);
}

TEST_F(DriverTest, PrefsKeepTheJsonTypes) {
    // One request may both set and get. The set is applied first, so the values read back are the
    // ones just written.
    json r = ok(
        R"({"cmd":"prefs","set":{"Name":"Ann","Level":3,"Min":-2147483648,"Ratio":1.15,"Two":2.0},
                   "get":["Name","Level","Min","Ratio","Two","Missing"]})");
    auto& v = r["values"];
    EXPECT_EQ(v["Name"], "Ann");
    EXPECT_TRUE(v["Level"].is_number_integer());
    EXPECT_EQ(v["Level"], 3);
    // The LL suffix keeps the literal 64 bits wide, since 2147483648 does not fit an int before
    // the minus is applied.
    EXPECT_EQ(v["Min"], -2147483648LL);
    EXPECT_TRUE(v["Ratio"].is_number_float());
    // The store holds 1.15 as a float, whose nearest value is about 1.14999998. Widening it to
    // double unchanged would print those digits, so the reply has to use the short decimal form.
    EXPECT_EQ(r.dump().find("1.149999"), std::string::npos) << "floats read back as written";
    EXPECT_DOUBLE_EQ(v["Ratio"].get<double>(), 1.15);
    EXPECT_TRUE(v["Two"].is_number_float()) << "2.0 is a float, not an int";
    // A key that is not stored reads as null and does not make the request fail.
    EXPECT_TRUE(v["Missing"].is_null());
    auto& store = app->engine().store();
    EXPECT_EQ(store.getInt("Level"), 3);
    EXPECT_FLOAT_EQ(store.getFloat("Ratio"), 1.15f);
    EXPECT_TRUE(std::holds_alternative<float>(*store.get("Two")));
    EXPECT_EQ(store.getString("Name"), "Ann");
}

// The installer reads prefs while the game boots, so a script can prepare a save by sending prefs
// before its first step.
TEST_F(DriverTest, NoFrameRunsBeforeTheFirstStepSoPrefsAreWhatTheBootReads) {
    ok(R"({"cmd":"prefs","set":{"Level":7}})");
    EXPECT_EQ(game.installs, 0);
    EXPECT_EQ(ok(R"({"cmd":"state"})")["scene"], "");
    // A step of zero frames is enough to boot: the installer runs, but game time stays at 0.
    EXPECT_EQ(ok(R"({"cmd":"step","frames":0})")["time"], 0.0);
    EXPECT_EQ(game.installs, 1);
    EXPECT_EQ(game.levelSeenAtInstall, 7);
    ok(R"({"cmd":"step","frames":1})");
    EXPECT_EQ(game.installs, 1);
}

// Seconds are turned into the nearest whole number of 1/60 s frames: 0.01 s is 0.6 of a frame and
// runs one, while 0.005 s is 0.3 and runs none.
TEST_F(DriverTest, StepRunsWholeFramesAndMovesTheCalendarWithGameTime) {
    struct Case {
        const char* line;
        int frames;
    } cases[] = {
        {R"({"cmd":"step","frames":3})", 3},     {R"({"cmd":"step","seconds":0.5})", 30},
        {R"({"cmd":"step","seconds":0.01})", 1}, {R"({"cmd":"step","seconds":0.005})", 0},
        {R"({"cmd":"step","seconds":2})", 120},
    };
    int total = 0;
    for (auto& c : cases) {
        json r = ok(c.line);
        total += c.frames;
        EXPECT_EQ(r["frames"], c.frames) << c.line;
        EXPECT_EQ(app->frameCount(), total) << c.line;
        EXPECT_NEAR(r["time"].get<double>(), total / 60.0, 1e-5) << c.line;
    }
    // The cases add up to 3 + 30 + 1 + 0 + 120 = 154 frames, or 2.57 s. The clock shows 02, so the
    // fraction is cut off and not rounded up.
    EXPECT_EQ(ok(R"({"cmd":"state"})")["now"], "2026-12-23T10:00:02");
}

TEST_F(DriverTest, ClockMovesTheDateOnlyAndNetworkSwitchesRequests) {
    EXPECT_EQ(ok(R"({"cmd":"clock","set":"2027-01-03T23:59:30"})")["now"], "2027-01-03T23:59:30");
    // 23:59:30 plus 45 s crosses midnight, so the date has to roll over as well. The next line
    // goes back exactly one day with a negative advance.
    EXPECT_EQ(ok(R"({"cmd":"clock","advance":45})")["now"], "2027-01-04T00:00:15");
    EXPECT_EQ(ok(R"({"cmd":"clock","advance":-86400})")["now"], "2027-01-03T00:00:15");
    EXPECT_EQ(app->time(), 0.0) << "the clock is not game time";

    EXPECT_EQ(ok(R"({"cmd":"network","online":false})")["online"], false);
    EXPECT_TRUE(app->engine().http().offline());
    EXPECT_EQ(ok(R"({"cmd":"network","online":true})")["online"], true);
    EXPECT_FALSE(app->engine().http().offline());
}

TEST_F(DriverTest, EventsReportTheJournalAndClearAfterReplying) {
    auto& j = EventJournal::instance();
    j.analytics.push_back({"level_start", {{"level", "1"}, {"mode", "normal"}}});
    j.properties["rank"] = "Iron";
    j.trackingBodies.push_back(R"({"event":"open","value":"1"})");
    log::debug("a line the game wrote");
    // The reply is built before the clear takes effect, so this answer still carries the entries
    // and only the next one is empty.
    json r = ok(R"({"cmd":"events","clear":true})");
    // Parameters come back as a list of pairs, which keeps their order; an object would not
    // promise that.
    EXPECT_EQ(
        r["analytics"],
        json::parse(R"([{"name":"level_start","params":[["level","1"],["mode","normal"]]}])"));
    EXPECT_EQ(r["properties"], json::parse(R"({"rank":"Iron"})"));
    // The tracking body was stored as text but is reported as a parsed JSON object.
    EXPECT_EQ(r["tracking"], json::parse(R"([{"event":"open","value":"1"}])"));
    // Searched rather than compared whole, since other log lines may have been recorded as well.
    auto lines = r["debug_log"].get<std::vector<std::string>>();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "a line the game wrote"), lines.end());
    json after = ok(R"({"cmd":"events"})");
    EXPECT_TRUE(after["analytics"].empty());
    EXPECT_TRUE(after["properties"].empty());
    EXPECT_TRUE(after["tracking"].empty());
    EXPECT_TRUE(after["debug_log"].empty());
}

TEST_F(DriverTest, TapGoesThroughTheHitTest) {
    ok(R"({"cmd":"step","frames":1})");
    json r = ok(R"({"cmd":"tap","node":"UIController/ButtonStart"})");
    EXPECT_EQ(r["hit"], "UIController/ButtonStart");
    EXPECT_EQ(r["clicked"], true);
    EXPECT_EQ(game.clicks, 1);
    // One frame from the boot step plus two from the tap.
    EXPECT_EQ(app->frameCount(), 3) << "press, a frame, release, a frame";

    game.overlay->setActive(true);
    // A tap that lands on another node is still an accepted command, so "clicked" and not "ok"
    // tells whether the button ran.
    r = ok(R"({"cmd":"tap","node":"UIController/ButtonStart"})");
    EXPECT_EQ(r["hit"], "Overlay") << "the overlay on top takes the touch";
    EXPECT_EQ(r["clicked"], false);
    EXPECT_EQ(game.clicks, 1) << "a covered button does not run";

    game.button->setActive(false);
    EXPECT_NE(refused(R"({"cmd":"tap","node":"UIController/ButtonStart"})").find("not shown"),
              std::string::npos);
    // With both raycast targets inactive the tap on Canvas is accepted but hits nothing, which is
    // reported as a null hit.
    game.overlay->setActive(false);
    r = ok(R"({"cmd":"tap","node":"Canvas"})");
    EXPECT_TRUE(r["hit"].is_null()) << "nothing that takes touches is there";
}

// Runs each tap twice, first as a JSON line and then through the typed method, and requires the
// same outcome, clicks and frames. This keeps the two ways in from drifting apart.
TEST_F(DriverTest, TypedOperationsAnswerAsTheirCommandsDo) {
    ok(R"({"cmd":"step","frames":1})");
    struct Case {
        const char* what;
        const char* path;
        bool overlay;
        bool buttonShown;
    };
    const Case cases[] = {
        {"a press on the button", "UIController/ButtonStart", false, true},
        {"the overlay on top takes it", "UIController/ButtonStart", true, true},
        {"nothing that takes touches", "Canvas", false, true},
        {"a hidden node is refused", "UIController/ButtonStart", false, false},
        {"a missing node is refused", "UIController/Nothing", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game.overlay->setActive(c.overlay);
        game.button->setActive(c.buttonShown);
        const int clicksBefore = game.clicks;
        const int64_t framesBefore = app->frameCount();
        json viaJson = send(std::string(R"({"cmd":"tap","node":")") + c.path + R"("})");
        // The counters only grow, so each call is measured by difference. For the plain button
        // press the JSON tap adds 1 click, and the total less the start less that 1 must again be
        // 1 for the typed call.
        const int jsonClicks = game.clicks - clicksBefore;
        const int64_t jsonFrames = app->frameCount() - framesBefore;

        Driver::TapResult r;
        std::string error;
        const bool typedOk = driver->tap(c.path, r, error);
        EXPECT_EQ(typedOk, viaJson["ok"].get<bool>());
        EXPECT_EQ(game.clicks - clicksBefore - jsonClicks, jsonClicks) << "the same click";
        EXPECT_EQ(app->frameCount() - framesBefore - jsonFrames, jsonFrames) << "the same frames";
        if (!typedOk) {
            EXPECT_EQ(error, viaJson["error"].get<std::string>());
            // After a refusal only the error text is compared; the fields of r are not read.
            continue;
        }
        EXPECT_EQ(r.hit ? json(*r.hit) : json(nullptr), viaJson["hit"]);
        EXPECT_EQ(r.clicked, viaJson["clicked"].get<bool>());
        // True only when the node hit is the one asked for. Under the overlay there is a hit but
        // not the target, and on Canvas there is no hit at all.
        EXPECT_EQ(r.hitTarget, viaJson["hit"] == c.path);
        // A step of zero frames reports the current time without advancing it, so it can be used
        // to compare clocks.
        EXPECT_EQ(driver->replyTime(), ok(R"({"cmd":"step","frames":0})")["time"].get<double>());
    }
    game.overlay->setActive(false);
    game.button->setActive(true);

    EXPECT_EQ(driver->node("HomeState/TextStage"), game.label);
    EXPECT_EQ(driver->node("UIController/Nothing"), nullptr);
    const double t = driver->stepFrames(3);
    EXPECT_EQ(t, ok(R"({"cmd":"step","frames":0})")["time"].get<double>());

    std::string error;
    EXPECT_FALSE(driver->drag(0, 1, 10, error));
    EXPECT_EQ(error, refused(R"({"cmd":"drag","from":0,"to":1})")) << "no board: the same refusal";
}

TEST_F(DriverTest, MachineStateIsWhatTheSnapshotListsForTheName) {
    ok(R"({"cmd":"step","frames":1})");
    EXPECT_EQ(driver->machineState("MainCanvas"), "") << "no such machine";
    // Built before they join the world, so each wakes into its initial state.
    auto first = Node::create("first");
    // The number picks the starting child by index: 0 gives HomeState here, and 1 gives Shop in
    // the second machine. Different starting states show which machine an answer came from.
    auto m1 = first->addBehaviour<StateMachine>("MainCanvas", 0);
    first->addChild("HomeState", NodeKind::Ui);
    first->addChild("GamePlay", NodeKind::Ui);
    auto second = Node::create("second");
    auto m2 = second->addBehaviour<StateMachine>("MainCanvas", 1);
    second->addChild("Loading", NodeKind::Ui);
    second->addChild("Shop", NodeKind::Ui);
    app->engine().world().spawn(first);
    app->engine().world().spawn(second);
    // Both machines write under the same "MainCanvas" key, so the later one in all() overwrites
    // the earlier. machineState has to follow the same rule to agree with the snapshot.
    app->engine().driverHooks().state.add([](nlohmann::ordered_json& snapshot) {
        for (StateMachine* m : StateMachine::all())
            snapshot["machines"][m->machineName()] = m->currentStateName();
    });
    ASSERT_EQ(StateMachine::all().size(), 2u);
    EXPECT_EQ(driver->machineState("MainCanvas"), "Shop") << "the later machine of a name wins";
    EXPECT_EQ(driver->machineState("MainCanvas"),
              ok(R"({"cmd":"state"})")["machines"]["MainCanvas"]);
    m2->changeState("Loading");
    EXPECT_EQ(driver->machineState("MainCanvas"), "Loading");
    // Changing the second machine must leave the first alone, although they share a name.
    EXPECT_EQ(m1->currentStateName(), "HomeState");
}

TEST_F(DriverTest, NodeReportsItsFields) {
    ok(R"({"cmd":"step","frames":1})");
    json n = ok(R"({"cmd":"node","path":"HomeState/TextStage"})");
    EXPECT_EQ(n["exists"], true);
    EXPECT_EQ(n["active"], true);
    EXPECT_EQ(n["text"], "Stage: 1");
    // The values are stored as floats but must equal the decimal 1.15, so they go through the same
    // short form as prefs.
    EXPECT_EQ(n["scale"], json::parse("[1.15,1.15,1.0]"));
    EXPECT_EQ(n["position"], json::parse("[0.0,-700.0,0.0]"));
    EXPECT_EQ(n["color"], json::parse("[1.0,1.0,0.0,1.0]")) << "a label shows its text colour";
    EXPECT_TRUE(n["sprite"].is_null());
    EXPECT_EQ(n["children"], 0);

    json b = ok(R"({"cmd":"node","path":"UIController/ButtonStart"})");
    EXPECT_TRUE(b["text"].is_null());
    EXPECT_EQ(b["color"], json::parse("[0.2,0.6,1.0,1.0]"));
    EXPECT_EQ(ok(R"({"cmd":"node","path":"UIController/PopupSetting"})")["active"], false);
    // Inactive children count too: the hidden panel and the overlay are both switched off at this
    // point.
    EXPECT_EQ(ok(R"({"cmd":"node","path":"Canvas"})")["children"], 4);
    // Asking about an unknown node is a valid question, answered with "exists" false, whereas
    // tapping one is refused.
    json missing = ok(R"({"cmd":"node","path":"UIController/Nothing"})");
    EXPECT_EQ(missing, json::parse(R"({"ok":true,"exists":false})"));
}

// Records the positions it is given, so the tests can compare the exact path of a press. Returning
// true from pointerDown claims the press, which the reply shows as "world": true.
struct CellHandler : WorldPointerHandler {
    std::vector<Vec2> downs, moves, ups;
    bool pointerDown(Vec2 p) override {
        downs.push_back(p);
        return true;
    }
    void pointerMove(Vec2 p) override { moves.push_back(p); }
    void pointerUp(Vec2 p) override { ups.push_back(p); }
};

TEST_F(DriverTest, PointerAndDragUseTheBoardHooks) {
    ok(R"({"cmd":"step","frames":1})");
    auto handler = std::make_shared<CellHandler>();
    auto& eng = app->engine();
    eng.pointer().addWorldHandler(handler);
    // Cells 100 px apart along the bottom of the canvas; cell 14 is off screen.
    auto& board = eng.context().own<DriverBoard>();
    board.cellPosition = [](int cell) -> std::optional<Vec2> {
        if (cell == 14) return std::nullopt;
        return Vec2{100.f + 100.f * static_cast<float>(cell), 1800.f};
    };
    EXPECT_EQ(refused(R"({"cmd":"drag","from":0,"to":1})"), "no board yet.")
        << "a drag also needs to know where units stand";
    // Only cell 2 holds a unit, so it is the only valid start for a drag in this test.
    board.unitOnCell = [](int cell) { return cell == 2; };

    // Cell 3 becomes x = 100 + 3 * 100 = 400, the position the handler must receive. The release
    // uses plain x and y, showing that both forms reach the same handler.
    json p = ok(R"({"cmd":"pointer","action":"down","cell":3})");
    EXPECT_TRUE(p["hit"].is_null());
    EXPECT_EQ(p["world"], true);
    ok(R"({"cmd":"pointer","action":"up","x":5,"y":6})");
    ASSERT_EQ(handler->downs.size(), 1u);
    EXPECT_EQ(handler->downs[0], (Vec2{400, 1800}));
    EXPECT_EQ(handler->ups.back(), (Vec2{5, 6}));

    EXPECT_NE(refused(R"({"cmd":"drag","from":5,"to":1})").find("no unit stands on player cell 5"),
              std::string::npos);
    // The position hook would return a point for cell 15, so that refusal comes from the driver
    // itself, while cell 14 fails because the hook gives no position. A drag of zero moving frames
    // is refused as well.
    refused(R"({"cmd":"drag","from":2,"to":15})");
    refused(R"({"cmd":"drag","from":2,"to":14})");
    refused(R"({"cmd":"drag","from":2,"to":4,"frames":0})");
    EXPECT_EQ(handler->downs.size(), 1u) << "refused drags press nothing";

    int64_t before = app->frameCount();
    ok(R"({"cmd":"drag","from":2,"to":4,"frames":4})");
    EXPECT_EQ(app->frameCount() - before, 6) << "press frame, four moving frames, release frame";
    EXPECT_EQ(handler->downs.back(), (Vec2{300, 1800}));
    // Going from x 300 to 500 in four frames moves 50 px a frame: 350, 400, 450, 500. So the
    // second move is at 400 and the last one is already on the target before the release.
    ASSERT_EQ(handler->moves.size(), 4u);
    EXPECT_EQ(handler->moves[1], (Vec2{400, 1800}));
    EXPECT_EQ(handler->moves.back(), (Vec2{500, 1800}));
    EXPECT_EQ(handler->ups.back(), (Vec2{500, 1800}));
}

TEST_F(DriverTest, ScreenshotComesFromTheRendererHook) {
    auto& hooks = app->engine().driverHooks();
    std::string written;
    // The hook returns its size through w and h, and a failure through err with a false result.
    // The driver passes that message on unchanged as the refusal.
    hooks.screenshot = [&](const std::string& file, int& w, int& h, std::string& err) {
        if (file == "/no/such/dir/a.png") {
            err = "could not write /no/such/dir/a.png.";
            return false;
        }
        written = file;
        w = 1080;
        h = 1920;
        return true;
    };
    json s = ok(R"({"cmd":"screenshot","file":"shot.png"})");
    EXPECT_EQ(s, json::parse(R"({"ok":true,"file":"shot.png","width":1080,"height":1920})"));
    EXPECT_EQ(written, "shot.png");
    EXPECT_EQ(refused(R"({"cmd":"screenshot","file":"/no/such/dir/a.png"})"),
              "could not write /no/such/dir/a.png.");
}

TEST_F(DriverTest, AScreenshotMayBeDrawnAsAWindowOfAGivenSize) {
    auto& hooks = app->engine().driverHooks();
    // Starts at -1 so that a hook that was never called can be told from one called with 0, which
    // stands for no requested size.
    int askedW = -1, askedH = -1;
    hooks.screenshot = [&](const std::string&, int& w, int& h, std::string&) {
        askedW = w;
        askedH = h;
        return true;
    };
    ok(R"({"cmd":"screenshot","file":"a.png"})");
    EXPECT_EQ(askedW, 0) << "no size: the reference canvas";
    EXPECT_EQ(askedH, 0);
    ok(R"({"cmd":"screenshot","file":"a.png","width":540,"height":960})");
    EXPECT_EQ(askedW, 540);
    EXPECT_EQ(askedH, 960);
    // Put back to -1 so that the check after the loop shows whether any bad request reached the
    // hook.
    askedW = -1;
    for (const char* bad : {R"({"cmd":"screenshot","file":"a.png","width":540})",
                            R"({"cmd":"screenshot","file":"a.png","width":540,"height":10})",
                            R"({"cmd":"screenshot","file":"a.png","width":"540","height":960})"})
        EXPECT_FALSE(refused(bad).empty()) << bad;
    EXPECT_EQ(askedW, -1) << "a refused command draws nothing";
}

TEST_F(DriverTest, StateAndExtraCommandsComeFromHooks) {
    auto& hooks = app->engine().driverHooks();

    // The hook edits the finished snapshot, so it can fill in "machines" and add keys of its own.
    // The token is the handle for removing it, after which "coin" must be gone from the next
    // reply.
    auto token = hooks.state.add([](nlohmann::ordered_json& snap) {
        snap["machines"]["MainCanvas"] = "HomeState";
        snap["coin"] = 160.0;
    });
    json st = ok(R"({"cmd":"state"})");
    EXPECT_EQ(st["machines"]["MainCanvas"], "HomeState");
    EXPECT_EQ(st["coin"], 160.0);
    hooks.state.remove(token);
    EXPECT_FALSE(ok(R"({"cmd":"state"})").contains("coin"));

    int rewarded = 0;
    // The map key is the command name. The hook gets the request, fills the reply on success, or
    // sets err and returns false to refuse; the counter moves only after the request has been
    // checked.
    hooks.commands["ads"] = [&](const json& req, nlohmann::ordered_json& reply, std::string& err) {
        if (req.value("rewarded", "earn") == "bogus") {
            err = "\"rewarded\" must be earn, close or fail.";
            return false;
        }
        ++rewarded;
        reply["rewarded_requests"] = rewarded;
        return true;
    };
    EXPECT_EQ(ok(R"({"cmd":"ads","rewarded":"close"})")["rewarded_requests"], 1);
    EXPECT_EQ(refused(R"({"cmd":"ads","rewarded":"bogus"})"),
              "\"rewarded\" must be earn, close or fail.");
}

TEST_F(DriverTest, PauseAndResumeReachSubscribers) {
    std::vector<bool> seen;
    app->engine().appEvents().onPause([&](bool p) { seen.push_back(p); });
    EXPECT_EQ(ok(R"({"cmd":"app","event":"pause"})")["paused"], true);
    EXPECT_EQ(ok(R"({"cmd":"app","event":"resume"})")["paused"], false);
    // Each event must reach the subscriber exactly once and in the order sent.
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(DriverTest, HostileLinesAreRefusedBrieflyAndTheDriverGoesOn) {
    // Nested far past the limit: refused before anything walks it recursively.
    const std::string deep = std::string(174000, '[') + std::string(174000, ']');
    EXPECT_NE(refused(deep).find("deeper than 256"), std::string::npos);
    // A second brace straight after the first is already a syntax error, yet the reply must name
    // the depth, so nesting is judged before the syntax.
    const std::string deepArgument =
        "{\"cmd\":\"state\",\"command\":" + std::string(100000, '{') + "}";
    EXPECT_NE(refused(deepArgument).find("deeper than 256"), std::string::npos);
    // Bad input is echoed only as a short prefix, in the reply and in the log.
    log::clearRecent();
    const std::string longName(10000, 'q');
    const std::string error = refused("{\"cmd\":\"" + longName + "\"}");
    EXPECT_LT(error.size(), 400u) << error.substr(0, 100);
    const std::string longKey(20000, 'k');
    EXPECT_LT(refused("{\"cmd\":\"state\",\"" + longKey + "\":1}").size(), 400u);
    size_t logged = 0;
    // The two refused lines carry 30000 characters between them, so a total under 2000 shows that
    // neither was logged whole.
    for (const auto& line : log::recentLines()) logged += line.size();
    EXPECT_LT(logged, 2000u);
    ok("{\"cmd\":\"state\"}");
}

TEST_F(DriverTest, TheClockCannotBeMovedPastTheYears1To9999) {
    // Repeated advances of a century would overflow the tick count after a few hundred.
    std::string last;
    int refusals = 0;
    // Each advance is just under 100 years, so starting from 2026 the clock reaches the 9900s
    // after 79 of them and the 80th is refused. The limit of 200 only stops the loop if no refusal
    // ever comes.
    for (int i = 0; i < 200 && refusals == 0; ++i) {
        json r = send("{\"cmd\":\"clock\",\"advance\":3155000000}");
        if (r["ok"] == true)
            last = r["now"];
        else
            ++refusals;
    }
    EXPECT_EQ(refusals, 1);
    EXPECT_NE(lastText.find("9999"), std::string::npos) << lastText;
    EXPECT_EQ(last.substr(0, 2), "99") << last;
    // The year is the same as after the last accepted advance, so the refused one did not move the
    // clock.
    json now = ok("{\"cmd\":\"clock\",\"advance\":1}");
    EXPECT_EQ(now["now"].get<std::string>().substr(0, 4), "99" + last.substr(2, 2));
    // Ten seconds into year 1, going back 11 would land one second before the calendar starts.
    ok("{\"cmd\":\"clock\",\"set\":\"0001-01-01T00:00:10\"}");
    EXPECT_NE(refused("{\"cmd\":\"clock\",\"advance\":-11}").find("year 1"), std::string::npos);
}

TEST(DriverRun, ALineLongerThanTheCapIsDroppedWithAClearErrorAndBoundedMemory) {
    NodePaths::clear();
    log::setStderrEnabled(false);
    log::clearRecent();
    // Without an installer there is no scene, which is enough for tests of line reading alone.
    GameApp app(AppOptions{}, nullptr);
    const std::string huge = "{\"cmd\":\"prefs\",\"set\":{\"x\":\"" +
                             std::string(Driver::kMaxLineBytes + 10, 'a') + "\"}}";
    // Three lines: one over the cap, a valid one, and 300 bytes that end without a newline. The
    // second must still run, so the reader has to skip exactly to the end of the long line.
    std::istringstream in(huge + "\n{\"cmd\":\"state\"}\n" + std::string(300, 'b'));
    std::ostringstream out;
    Driver d(app, in, out);
    EXPECT_EQ(d.run(), 0);
    std::istringstream replies(out.str());
    std::vector<json> lines;
    for (std::string l; std::getline(replies, l);) lines.push_back(json::parse(l));
    ASSERT_EQ(lines.size(), 3u) << "a last line without a newline still gets its reply";
    EXPECT_EQ(lines[0]["ok"], false);
    EXPECT_NE(lines[0]["error"].get<std::string>().find("longer than 1048576 bytes"),
              std::string::npos);
    EXPECT_EQ(lines[1]["ok"], true);
    EXPECT_FALSE(app.engine().store().hasKey("x")) << "nothing of the long line ran";
    size_t logged = 0;
    for (const auto& line : log::recentLines()) logged += line.size();
    EXPECT_LT(logged, 2000u) << "the log holds a prefix, not the line";
    // There is no fixture to restore this, so the test switches it back itself.
    log::setStderrEnabled(true);
}

TEST(DriverRun, EndOfInputQuitsOnceAndEveryLineGetsOneReply) {
    NodePaths::clear();
    GameApp app(AppOptions{}, nullptr);
    int quits = 0;
    app.engine().appEvents().onQuit([&] { ++quits; });
    // Covers a good line, a broken one ending in a carriage return, a blank one and another good
    // one. The blank line is refused but still answered, so a client can match replies to lines by
    // counting; the final newline adds no fifth reply.
    std::istringstream in("{\"cmd\":\"step\",\"frames\":2}\nbroken\r\n\n{\"cmd\":\"state\"}\n");
    std::ostringstream out;
    Driver d(app, in, out);
    EXPECT_EQ(d.run(), 0);
    EXPECT_EQ(quits, 1);
    std::istringstream replies(out.str());
    std::vector<json> lines;
    for (std::string l; std::getline(replies, l);) lines.push_back(json::parse(l));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["ok"], true);
    EXPECT_EQ(lines[1]["ok"], false);
    EXPECT_EQ(lines[2]["ok"], false);
    EXPECT_EQ(lines[3]["ok"], true);
    // The end of input already quit the app, so a second quit must not call the handlers again.
    app.quit();
    EXPECT_EQ(quits, 1);
}

TEST(DriverRun, AppQuitRepliesAfterTheHandlersAndStopsReading) {
    GameApp app(AppOptions{}, nullptr);
    int quits = 0;
    app.engine().appEvents().onQuit([&] { ++quits; });
    // The step after quit is there to be ignored: run must stop reading, leaving the frame count
    // at 0 and a single reply in the output.
    std::istringstream in(
        "{\"cmd\":\"app\",\"event\":\"quit\"}\n{\"cmd\":\"step\",\"frames\":5}\n");
    std::ostringstream out;
    Driver d(app, in, out);
    EXPECT_EQ(d.run(), 0);
    // Stopping after a quit command must not count as a second quit, even though run then ends as
    // it does at the end of input.
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(out.str(), "{\"ok\":true,\"event\":\"quit\",\"paused\":false}\n");
    EXPECT_EQ(app.frameCount(), 0) << "nothing after quit runs";
    EXPECT_TRUE(d.quitRequested());
}

}  // namespace
}  // namespace ma::app
