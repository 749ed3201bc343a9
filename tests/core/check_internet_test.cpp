/*
 * Exercises the gate that probes for a connection before it runs a guarded action. An answer runs
 * that probe's action and also drives the popup and the pause: failure shows and pauses, success
 * hides and resumes. Tests in the Gate fixture start with FakeProbes as the sender, which queues
 * the callbacks so that the test picks when and in which order they are answered. Others leave or
 * set sendProbe empty, so that the engine's HTTP client is used. After an answer the tests tick
 * some frames before they look at the result.
 */
#include "core/check_internet.h"

#include <gtest/gtest.h>

#include <deque>
#include <thread>

#include "core/game_settings.h"
#include "core/saved_keys.h"
#include "engine/engine.h"
#include "engine/ui_hit_test.h"
#include "support/local_http_server.h"

namespace ma {
namespace {

/// Probes the test answers by hand, in any order.
struct FakeProbes {
    // Callbacks not answered yet, oldest at the front. Both answer methods need at least one
    // entry, as front() and back() on an empty deque are undefined.
    std::deque<CheckInternet::ProbeDone> waiting;
    int sent = 0;
    // The returned function captures this, so the object must stay where it is for as long as a
    // gate may send probes through it.
    CheckInternet::ProbeSender sender() {
        return [this](const std::string&, CheckInternet::ProbeDone done) {
            ++sent;
            waiting.push_back(std::move(done));
        };
    }
    // The callback leaves the queue before it runs, so a new probe sent from inside it cannot
    // disturb the entry being answered.
    void answerOldest(bool ok) {
        auto done = std::move(waiting.front());
        waiting.pop_front();
        done(ok);
    }
    void answerNewest(bool ok) {
        auto done = std::move(waiting.back());
        waiting.pop_back();
        done(ok);
    }
};

struct Gate : ::testing::Test {
    Engine eng;
    bool isPause = false;
    int actions = 0;
    FakeProbes probes;
    std::shared_ptr<CheckInternet> gate;

    // setPause and sendProbe are set before the gate's first frame. After this one tick the popup
    // exists and the gate is the current one, which the first test checks without ticking further.
    void SetUp() override {
        auto n = Node::create("GameController");
        gate = n->addBehaviour<CheckInternet>();
        gate->setPause = [this](bool p) { isPause = p; };
        gate->sendProbe = probes.sender();
        eng.world().spawn(n);
        eng.tick(1 / 60.f);
    }
    void frames(int n = 2) {
        for (int i = 0; i < n; ++i) eng.tick(1 / 60.f);
    }
    std::function<void()> action() {
        return [this] { ++actions; };
    }
};

TEST_F(Gate, BuildsAHiddenBlockingPopup) {
    ASSERT_TRUE(gate->CheckInternetPopup);
    EXPECT_FALSE(gate->popupShown());
    // A hidden popup must already be a raycast target of full canvas size, since these two are
    // what make it swallow touches once it is shown.
    EXPECT_TRUE(gate->CheckInternetPopup->raycastTarget);
    EXPECT_EQ(gate->CheckInternetPopup->size, Vec2(1080, 1920));
    EXPECT_GE(gate->CheckInternetPopup->sortOrder, CheckInternet::kPopupSortOrder);
    EXPECT_EQ(gate->CheckInternetPopup->find("Panel/Text")->text, CheckInternet::kPopupText);
    // It says what happened and what to do, with the way to play without internet.
    EXPECT_EQ(gate->CheckInternetPopup->find("Panel/Title")->text, "NO INTERNET");
    EXPECT_NE(std::string(CheckInternet::kPopupText).find("Try again"), std::string::npos);
    EXPECT_NE(gate->CheckInternetPopup->find("Panel/Hint")->text.find("--no-internet-gate"),
              std::string::npos);
    EXPECT_GE(gate->CheckInternetPopup->find("Panel/Text")->fontSize, 44.f) << "readable";
    EXPECT_GE(gate->CheckInternetPopup->color.a, 0.9f) << "the game behind it is dimmed out";
    ASSERT_TRUE(gate->buttonTryAgain);
    EXPECT_EQ(gate->buttonTryAgain->text, "Try again");
    EXPECT_EQ(CheckInternet::Current(), gate.get());
}

TEST_F(Gate, OnlineProbeRunsTheActionAndKeepsThePopupHidden) {
    CheckInternet::Gate(action());
    ASSERT_EQ(probes.sent, 1);
    frames();
    EXPECT_EQ(actions, 0) << "the action waits for the probe";
    probes.answerOldest(true);
    frames();
    EXPECT_EQ(actions, 1);
    EXPECT_FALSE(gate->popupShown());
    EXPECT_FALSE(isPause);
}

TEST_F(Gate, OfflineShowsThePopupPausesAndStillRunsTheAction) {
    // Holds isPause as it was while the action ran. Checking isPause afterwards could not tell
    // whether the pause came before or after the action.
    bool sawPause = false;
    CheckInternet::Gate([&] {
        sawPause = isPause;
        ++actions;
    });
    probes.answerOldest(false);
    frames();
    EXPECT_TRUE(gate->popupShown());
    EXPECT_TRUE(isPause);
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(sawPause) << "a guarded action sees the pause and can stop";
    // The backdrop takes touches anywhere on the canvas.
    EXPECT_EQ(uiHitTest(eng.world(), {20, 20}), gate->CheckInternetPopup.get());
}

TEST_F(Gate, ASecondFailingProbeWithThePopupShownOnlyRunsItsAction) {
    CheckInternet::Gate(action());
    probes.answerOldest(false);
    frames();
    ASSERT_TRUE(gate->popupShown());
    // The counting setPause is installed after the first failure, so it sees just what the second
    // one does. Zero writes mean that a gate already showing its popup does not pause again.
    int pauseWrites = 0;
    gate->setPause = [&](bool p) {
        isPause = p;
        ++pauseWrites;
    };
    CheckInternet::Gate(action());
    probes.answerOldest(false);
    frames();
    EXPECT_EQ(pauseWrites, 0);
    EXPECT_TRUE(gate->popupShown());
    EXPECT_EQ(actions, 2);
}

// The order of the answers decides, not the order of sending: the newer probe fails first and
// shows the popup, then the older one succeeds and hides it. Each answer runs its own action, so
// the count goes 1, then 2.
TEST_F(Gate, ProbesCompleteInAnyOrderEachOnItsOwn) {
    CheckInternet::Gate(action());
    CheckInternet::Gate(action());
    EXPECT_EQ(gate->probesRunning(), 2u);
    probes.answerNewest(false);
    frames();
    EXPECT_TRUE(gate->popupShown());
    EXPECT_EQ(actions, 1);
    probes.answerOldest(true);
    frames();
    EXPECT_FALSE(gate->popupShown()) << "any successful probe hides the popup";
    EXPECT_FALSE(isPause);
    EXPECT_EQ(actions, 2);
}

TEST_F(Gate, TryAgainOfflineKeepsThePopupOnlineHidesItAndDropsPendingActions) {
    CheckInternet::Gate(action());
    probes.answerOldest(false);
    frames();
    ASSERT_TRUE(gate->popupShown());
    CheckInternet::Gate(action());  // still waiting when the player retries
    ASSERT_EQ(actions, 1);

    // The fake now holds two callbacks, the dropped one at the front and the retry at the back,
    // while the gate counts just the retry. That is why the retry is answered with answerNewest
    // and the dropped one is left for the end.
    gate->TryAgain();
    EXPECT_EQ(gate->probesRunning(), 1u) << "the waiting probe was dropped";
    probes.answerNewest(false);
    frames();
    EXPECT_TRUE(gate->popupShown());
    EXPECT_TRUE(isPause);

    // The retry button is reachable through the same hit test a touch uses.
    UiPointer pointer;
    Vec2 at = gate->buttonTryAgain->canvasCenter();
    // Press and release at the same point make a click on the button. The click has to send a
    // fresh probe, as the earlier retry was already answered and the next answerNewest needs one
    // to succeed.
    pointer.press(eng.world(), at);
    EXPECT_EQ(pointer.release(eng.world(), at), gate->buttonTryAgain.get());
    probes.answerNewest(true);
    frames();
    EXPECT_FALSE(gate->popupShown());
    EXPECT_FALSE(isPause);

    // The dropped probe's answer arrives late: its action never runs.
    probes.answerOldest(true);
    frames();
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(probes.waiting.empty());
}

TEST_F(Gate, GateOffRunsTheActionAtOnceWithoutARequest) {
    // The value 1 turns the gate off, so the action runs inside the call to Gate(), before any
    // frame.
    keys::CheckInternet.set(1);
    gate->sendProbe = nullptr;  // the real HTTP path: nothing may be queued on it
    CheckInternet::Gate(action());
    EXPECT_EQ(actions, 1);
    // pending() is read before the frames and sentCount() after them, so a request is noticed
    // whether it is still queued or already sent.
    EXPECT_EQ(eng.http().pending(), 0u);
    frames();
    EXPECT_EQ(eng.http().sentCount(), 0u);
    EXPECT_EQ(probes.sent, 0);
    EXPECT_EQ(gate->probesRunning(), 0u);
}

TEST_F(Gate, OfflineSwitchFailsTheRealProbe) {
    gate->sendProbe = nullptr;
    eng.http().setOffline(true);
    // A loopback address, so even a request that did go out would stay on this machine.
    gate->probeUrl = "http://127.0.0.1:9/";
    CheckInternet::Gate(action());
    // The failure may take a few frames to arrive. The loop stops as soon as the action has run
    // and gives up after 10, so a lost answer fails the test instead of hanging it.
    for (int i = 0; i < 10 && actions == 0; ++i) frames(1);
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(gate->popupShown());
    EXPECT_TRUE(isPause);
    EXPECT_EQ(eng.http().sentCount(), 0u);
}

TEST(GateWithServer, RealProbeAgainstALocalServer) {
    Engine eng;
    testing_support::LocalHttpServer local;
    local.server.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok", "text/plain");
    });
    ASSERT_TRUE(local.start());

    auto n = Node::create("GameController");
    auto gate = n->addBehaviour<CheckInternet>();
    // Starts as true, so the final check passes only if a successful probe calls setPause(false),
    // even though the popup was never shown.
    bool isPause = true;
    gate->setPause = [&](bool p) { isPause = p; };
    gate->probeUrl = local.url("/");
    eng.world().spawn(n);
    int actions = 0;
    CheckInternet::Gate([&] { ++actions; });
    // The request needs real time, not just game frames, so each idle pass sleeps 1 ms. With 2000
    // passes the server gets at least two seconds before the checks fail.
    for (int i = 0; i < 2000 && actions == 0; ++i) {
        eng.tick(1 / 60.f);
        if (actions == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GT(eng.http().sentCount(), 0u) << "the HTTP client sent nothing";
    EXPECT_EQ(actions, 1);
    EXPECT_FALSE(gate->popupShown());
    EXPECT_FALSE(isPause);
}

}  // namespace
}  // namespace ma
