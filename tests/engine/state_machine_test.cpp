/*
 * Exercises a behaviour that treats the children of its node as states and keeps the chosen one
 * active. Each test builds the tree first and then spawns it, which wakes the machine and applies
 * its initial state; changes by name, by index or from within a state follow. Probes on the states
 * add their enables and disables to one shared list, so the order across states can be checked.
 * That list is usually cleared after the spawn, leaving just the change under test.
 */
#include "engine/state_machine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"

namespace ma {
namespace {

using Events = std::vector<std::string>;

// Writes its node's name with each enable and disable. The events pointer is used unchecked, so it
// has to be set before the node is spawned.
struct StateProbe : CloneableBehaviour<StateProbe> {
    Events* events = nullptr;
    std::function<void(StateProbe&)> whenEnabled;
    void onEnable() override {
        events->push_back(node()->name + ":enable");
        // Runs after the enable has been noted, so events caused by a change of state made in here
        // come later in the list.
        if (whenEnabled) whenEnabled(*this);
    }
    void onDisable() override { events->push_back(node()->name + ":disable"); }
};

// Keeps expected complaints off stderr for the length of a scope. Clearing the recent lines as
// well means that logged() cannot match a message from before the scope.
struct QuietLog {
    QuietLog() {
        log::setStderrEnabled(false);
        log::clearRecent();
    }
    ~QuietLog() { log::setStderrEnabled(true); }
};

bool logged(const std::string& part) {
    for (auto& l : log::recentLines())
        if (l.find(part) != std::string::npos) return true;
    return false;
}

/// A machine node "canvas" with the given states, each carrying a probe.
struct Screens {
    Events events;  // before the engine: states report onDisable while it shuts down
    Engine engine;
    Node::Ptr canvas = Node::create("canvas");
    std::shared_ptr<StateMachine> machine;

    // The machine is attached before its states exist, which works because the canvas is not in
    // the world yet and the machine looks at its children when it wakes. An initial index of -1
    // means no initial state.
    explicit Screens(std::vector<std::string> states, int initial = 0, bool reentry = false) {
        machine = canvas->addBehaviour<StateMachine>("MainCanvas", initial, reentry);
        for (auto& s : states)
            canvas->addChild(s, NodeKind::Ui)->addBehaviour<StateProbe>()->events = &events;
    }
    void spawn() { engine.world().spawn(canvas); }
    Node* state(const std::string& n) const { return canvas->find(n).get(); }
    // Gives one flag per child in child order, so position i belongs to the state with index i.
    std::vector<bool> actives() const {
        std::vector<bool> a;
        for (auto& c : canvas->children()) a.push_back(c->activeSelf());
        return a;
    }
};

TEST(StateMachine, InitialStateIsAppliedOnAwakeAndOnlyItsBehavioursWake) {
    Screens s({"HomeState", "GamePlayState", "NoState"});
    EXPECT_EQ(s.machine->currentState(), nullptr) << "a template has no state until it wakes";
    s.spawn();
    EXPECT_EQ(s.actives(), (std::vector<bool>{true, false, false}));
    // The other states are switched off before their behaviours are enabled, so they leave no
    // enable and disable pair behind.
    EXPECT_EQ(s.events, (Events{"HomeState:enable"}));
    EXPECT_EQ(s.machine->currentStateName(), "HomeState");
    EXPECT_EQ(s.machine->currentIndex(), 0);
    EXPECT_EQ(s.machine->previousState(), nullptr);
}

TEST(StateMachine, WithoutAnInitialStateTheChildrenStayAsBuilt) {
    Screens s({"a", "b"}, -1);
    s.spawn();
    EXPECT_EQ(s.actives(), (std::vector<bool>{true, true}));
    EXPECT_EQ(s.machine->currentIndex(), -1);
    EXPECT_EQ(s.machine->currentStateName(), "");
    s.machine->changeState("b");
    // There was no previous state to switch off, so the first change has to hide every other
    // child: "a" goes dark although it was never current.
    EXPECT_EQ(s.actives(), (std::vector<bool>{false, true}));
}

TEST(StateMachine, ChangesByNameAndIndexSwapWhichStateIsActive) {
    Screens s({"HomeState", "GamePlayState", "NoState", "PVP", "GamePlayPVPState"});
    s.spawn();
    std::vector<std::pair<std::string, std::string>> changes;
    s.machine->onStateChanged = [&](Node* from, Node* to) {
        // Either node may be null, and "-" then takes the place of its name.
        changes.emplace_back(from ? from->name : "-", to ? to->name : "-");
    };
    s.events.clear();
    EXPECT_TRUE(s.machine->changeState("GamePlayState"));
    // The old state is disabled before the new one is enabled, so the two are not enabled together
    // during a change.
    EXPECT_EQ(s.events, (Events{"HomeState:disable", "GamePlayState:enable"}));
    EXPECT_EQ(s.machine->previousStateName(), "HomeState");
    EXPECT_TRUE(s.machine->changeState(4));
    EXPECT_EQ(s.actives(), (std::vector<bool>{false, false, false, false, true}));
    EXPECT_EQ(s.machine->currentStateName(), "GamePlayPVPState");
    EXPECT_TRUE(s.machine->changeState(0));
    EXPECT_EQ(s.machine->currentIndex(), 0);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"HomeState", "GamePlayState"},
        {"GamePlayState", "GamePlayPVPState"},
        {"GamePlayPVPState", "HomeState"}};
    EXPECT_EQ(changes, expected);
}

TEST(StateMachine, UnknownNamesAndIndicesAreLoggedAndChangeNothing) {
    QuietLog quiet;
    Screens s({"HomeState", "NoState"});
    s.spawn();
    s.events.clear();
    EXPECT_FALSE(s.machine->changeState("Tutorial"));
    EXPECT_TRUE(logged("MainCanvas has no state named \"Tutorial\""));
    // Index 2 is one past the end of two states, and -1 is refused here although it is accepted as
    // an initial index.
    for (int bad : {2, -1, 99}) {
        // Cleared on each round so that the message for one index cannot pass for the next.
        log::clearRecent();
        EXPECT_FALSE(s.machine->changeState(bad));
        EXPECT_TRUE(logged("has no state at index " + std::to_string(bad))) << bad;
    }
    EXPECT_EQ(s.actives(), (std::vector<bool>{true, false}));
    EXPECT_EQ(s.machine->currentStateName(), "HomeState");
    EXPECT_TRUE(s.events.empty());
}

TEST(StateMachine, ReentryDoesNothingUnlessAllowedThenRestartsTheState) {
    for (bool reentry : {false, true}) {
        SCOPED_TRACE(reentry);
        Screens s({"HomeState", "NoState"}, 0, reentry);
        s.spawn();
        s.events.clear();
        // Asking for the current state succeeds in both modes; only the events tell whether it was
        // restarted.
        EXPECT_TRUE(s.machine->changeState("HomeState"));
        EXPECT_TRUE(s.state("HomeState")->activeSelf());
        if (reentry)
            EXPECT_EQ(s.events, (Events{"HomeState:disable", "HomeState:enable"}));
        else
            EXPECT_TRUE(s.events.empty());
    }
}

TEST(StateMachine, AStateMayAskItsOwnMachineForAnotherStateWhenItShows) {
    Screens s({"HomeState", "Loading", "GamePlayState"});
    // Set before the spawn, yet not run by it: Loading is switched off when the machine wakes and
    // is first enabled by the change below.
    s.state("Loading")->getBehaviour<StateProbe>()->whenEnabled = [](StateProbe& p) {
        EXPECT_TRUE(StateMachine::changeFromState(p.node(), "GamePlayState"));
    };
    s.spawn();
    int reported = 0;
    s.machine->onStateChanged = [&](Node*, Node* to) {
        // The change to GamePlayState runs nested inside the one to Loading. The outer change
        // finds itself overtaken when control returns and stays silent, so the count ends at 1 and
        // not 2.
        ++reported;
        EXPECT_EQ(to->name, "GamePlayState") << "only the change that won is reported";
    };
    s.events.clear();
    s.machine->changeState("Loading");
    EXPECT_EQ(s.actives(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(s.machine->currentStateName(), "GamePlayState");
    EXPECT_EQ(s.events, (Events{"HomeState:disable", "Loading:enable", "Loading:disable",
                                "GamePlayState:enable"}));
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(StateMachine::of(s.state("HomeState")), s.machine.get());

    QuietLog quiet;
    // The canvas carries the machine but is not one of its states, so the request is refused and
    // logged.
    EXPECT_FALSE(StateMachine::changeFromState(s.canvas.get(), "HomeState"));
    EXPECT_TRUE(logged("is not a state of a state machine"));
}

/// A screen that picks its background state whenever it shows.
struct PicksBackground : CloneableBehaviour<PicksBackground> {
    std::shared_ptr<StateMachine> background;
    void onEnable() override { background->changeState("PVPInfor"); }
};

TEST(StateMachine, AStateChosenBeforeTheMachineWakesIsKept) {
    Engine engine;
    auto screen = Node::create("PVP");
    auto bg = screen->addChild("bg", NodeKind::Ui);
    // The initial index 0 is Lobby, so ending on PVPInfor proves that waking did not replace the
    // earlier choice.
    auto machine = bg->addBehaviour<StateMachine>("bg", 0);
    bg->addChild("Lobby", NodeKind::Ui);
    bg->addChild("PVPInfor", NodeKind::Ui);
    screen->addBehaviour<PicksBackground>()->background = machine;
    // Hidden before the spawn, so that neither the screen's onEnable nor the machine's waking
    // happens until the screen is shown.
    screen->setActive(false);
    engine.world().spawn(screen);
    EXPECT_EQ(StateMachine::find("bg"), nullptr) << "a machine in a hidden screen has not woken";
    screen->setActive(true);  // the screen's onEnable runs before its children wake
    EXPECT_EQ(StateMachine::find("bg"), machine.get());
    EXPECT_EQ(machine->currentStateName(), "PVPInfor");
    EXPECT_EQ(bg->child(0)->activeSelf(), false);
    EXPECT_EQ(bg->child(1)->activeSelf(), true);
}

TEST(StateMachine, UnnamedStatesAreReportedByIndexAndUnnamedMachinesByNode) {
    Engine engine;
    auto pvp = Node::create("bg");
    auto m = pvp->addBehaviour<StateMachine>();
    pvp->addChild("PVPInfor", NodeKind::Ui);
    pvp->addChild("", NodeKind::Ui);
    engine.world().spawn(pvp);
    m->changeState(1);
    EXPECT_EQ(m->machineName(), "bg");
    // The second child has an empty name, so its index stands in for it.
    EXPECT_EQ(m->currentStateName(), "1");
}

TEST(StateMachine, TheRegistryListsLiveMachinesOnly) {
    Engine engine;
    auto templ = Node::create("template");
    templ->addBehaviour<StateMachine>("PopupMachine", 0);
    templ->addChild("Open", NodeKind::Ui);
    templ->addChild("Closed", NodeKind::Ui);
    EXPECT_EQ(StateMachine::find("PopupMachine"), nullptr)
        << "templates outside the world are not live";

    // Only the copy enters the world; the template stays outside, so the one machine found must be
    // the copy's.
    auto copy = engine.world().spawn(templ->clone());
    auto* live = StateMachine::find("PopupMachine");
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->node(), copy.get());
    EXPECT_EQ(live->currentState(), copy->child(0).get()) << "the copy's state is its own child";
    auto all = StateMachine::all();
    EXPECT_NE(std::find(all.begin(), all.end(), live), all.end());

    copy->destroy();
    // The lookup follows a whole tick after destroy(), so the test does not promise that the
    // machine is gone any sooner.
    engine.tick(1 / 60.f);
    EXPECT_EQ(StateMachine::find("PopupMachine"), nullptr);
}

}  // namespace
}  // namespace ma
