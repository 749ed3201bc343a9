/*
 * Runs the guided lessons for level values 0 and 1. TutorialState sets up a visit on each
 * activation, choosing buttons, overlay and hint from the level and the saved done flags.
 * TutorialControl's methods then carry the lesson from the buy hint to the drag hint and on to the
 * Fight button. The hints of both go through the motion slot in TutorialParts, so a running hint
 * is stopped before another is stored there. The state reaches the control's lock through the
 * static instance pointer.
 */
#include "screens/tutorial.h"

#include <cmath>

#include "core/static_data.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/sole_instance.h"

namespace ma {

namespace {
// Only a stored 1 counts as set; a missing key reads as 0 and so as not done.
bool flag(const char* key) {
    return store().getInt(key, 0) == 1;
}
// Skips a null node, so a lesson still runs when some of its parts are not wired.
void show(const Node::Ptr& n, bool on) {
    if (n) n->setActive(on);
}
}  // namespace

// --- TutorialParts ----------------------------------------------------------------------------

void TutorialParts::SizeOverlay() {
    if (!BlackScreen || !ButtonFight) return;
    // Cover everything above the Fight button's centre so the band of buttons stays free.
    const float fightFromBottom = 1920.f - ButtonFight->canvasCenter().y;
    // The height equals the button centre's y. With that centre at y 1600, 320 pixels stay free, h
    // is 1600 and the position becomes -160 from the canvas centre, so the overlay spans y 0 to
    // 1600.
    const float h = 1920.f - fightFromBottom;
    BlackScreen->size = {1080, h};
    BlackScreen->position = {0, -960.f + h / 2, 0};
}

void TutorialParts::PulseFight() {
    // Stop before storing: overwriting the slot would lose the handle needed to stop the earlier
    // hint.
    StopSeq();
    if (ButtonFight) *seq = motion::pulse(ButtonFight, {1.4f, 1.4f, 1}, {1.3f, 1.3f, 1}, 0.5f);
}

// Converts a canvas point into a position relative to the parent's centre: with the centre at
// (540, 960), the point (600, 900) becomes (60, -60). Without a parent the canvas centre is
// assumed.
void TutorialParts::PlaceHand(Vec2 canvasPoint) {
    if (!Hand) return;
    Node* p = Hand->parent();
    Vec2 pc = p ? p->canvasCenter() : Vec2{540, 960};
    Hand->position = {canvasPoint.x - pc.x, canvasPoint.y - pc.y, 1};
}

Vec2 TutorialParts::HandCanvas() const {
    return Hand ? Hand->canvasCenter() : Vec2{};
}

void TutorialParts::PulseHandAt(const Node::Ptr& button) {
    if (!Hand || !button) return;
    // Just off the button's centre, toward its upper right, so the fingertip rests on it.
    PlaceHand(button->canvasCenter() + Vec2{60, -30});
    Hand->setActive(true);
    Hand->color = Color::white();
    StopSeq();
    *seq = motion::pulse(Hand, {1.2f, 1.2f, 1}, {1, 1, 1}, 0.5f);
}

void TutorialParts::ClickBuyLevel2() {
    if (game) game->SetPause(false);
    show(BlackScreen, false);
    show(ButtonBuy[1], false);
    show(Hand, true);
    AnimHand();
}

// Loops the hand from the third unit to the first, in creation order. With fewer than three units,
// or when either position is empty, it returns before touching the running hint.
void TutorialParts::AnimHand() {
    if (!game || game->PlayerUnitCount() < 3 || !Hand || !Arrow) return;
    auto from3 = game->PlayerUnitPosition(2);
    auto to3 = game->PlayerUnitPosition(0);
    if (!from3 || !to3) return;
    StopSeq();
    const Vec2 from = WorldToCanvas(*from3);
    const Vec2 target = WorldToCanvas(*to3);
    PlaceHand(from);
    Arrow->setActive(true);
    Arrow->position = Hand->position;
    const Vec2 a = Arrow->canvasCenter();
    // The factor turns radians into degrees. As y grows downward, a target 100 right and 100 below
    // gives 45.
    Arrow->rotation.z = std::atan2(target.y - a.y, target.x - a.x) * 57.29578f;
    const Vec2 h = HandCanvas();
    // Sets the arrow's final length: 300 pixels with ratioSCL 1 stretch it to 350.
    const float dist = std::hypot(h.x - target.x, h.y - target.y);
    Node::Ptr hand = Hand, arrow = Arrow;
    // The loop shares ownership of hand and arrow but keeps a raw pointer to these parts, so the
    // parts must outlive it.
    TutorialParts* self = this;
    Node* handParent = Hand->parent();
    const Vec2 pc = handParent ? handParent->canvasCenter() : Vec2{540, 960};
    *seq = motion::loopMove(
        Hand,
        [self, hand, arrow, from] {
            hand->color = Color::white();
            arrow->size = {88.144f, 69};
            self->PlaceHand(from);
        },
        {target.x - pc.x, target.y - pc.y, 1}, 1,
        tweens().size(Arrow, {dist / ratioSCL + 50, 69}, 1));
}

// --- TutorialControl --------------------------------------------------------------------------

void TutorialControl::awake() {
    becomeInstance(Intance, *this);
    parts.SizeOverlay();
}

void TutorialControl::onDestroy() {
    leaveInstance(Intance, *this);
}

void TutorialControl::ShowNormal() {
    show(parts.ButtonFight, true);
    show(parts.ButtonBuy[0], true);
    show(parts.ButtonBuy[1], true);
    isLock = false;
}

// The first lesson's drag hint, drawn between fixed cells 2 and 12 instead of units. The game is
// resumed and the lock lifted before the null checks, so play goes on even when the hint cannot be
// drawn. The arrow's length comes from the vertical distance only: 400 pixels with ratioSCL 1 give
// 450.
void TutorialControl::ClickBuyLevel1() {
    parts.StopSeq();
    if (parts.game) parts.game->SetPause(false);
    isLock = false;
    show(parts.BlackScreen, false);
    show(parts.ButtonBuy[0], false);
    if (!parts.Hand || !parts.Arrow || !parts.game) return;
    const Vec2 cell2 = WorldToCanvas(parts.game->PlayerCellPosition(2));
    const Vec2 target = WorldToCanvas(parts.game->PlayerCellPosition(12));
    parts.PlaceHand(cell2);
    parts.Hand->setActive(true);
    parts.Arrow->setActive(true);
    parts.Arrow->position = parts.Hand->position;
    // Points from the hand's cell to the target cell, as the merge lesson's arrow does.
    const Vec2 a = parts.Arrow->canvasCenter();
    parts.Arrow->rotation.z = std::atan2(target.y - a.y, target.x - a.x) * 57.29578f;
    Node* hp = parts.Hand->parent();
    const Vec2 pc = hp ? hp->canvasCenter() : Vec2{540, 960};
    Node::Ptr hand = parts.Hand, arrow = parts.Arrow;
    TutorialParts* p = &parts;
    *parts.seq = motion::loopMove(
        parts.Hand,
        [p, hand, arrow, cell2] {
            p->PlaceHand(cell2);
            hand->color = Color::white();
            arrow->size = {88.144f, 69};
        },
        {target.x - pc.x, target.y - pc.y, 1}, 1,
        tweens().size(parts.Arrow,
                      {std::fabs(parts.HandCanvas().y - target.y) / parts.ratioSCL + 50, 69}, 1));
}

void TutorialControl::StopTutLevel() {
    if (parts.canvas) parts.canvas->changeState(0);
    show(parts.Hand, false);
    show(parts.Arrow, false);
    show(parts.ButtonFight, true);
    // Comes after the state change, so a hint started by that change is stopped as well. Only
    // level 1 then gets the Fight pulse.
    parts.StopSeq();
    if (StaticData::level == 1) parts.PulseFight();
}

void TutorialControl::StopButtonFight() {
    parts.StopSeq();
    // A pulse can be stopped at any size up to 1.4, so the button is put back to its resting
    // scale.
    if (parts.ButtonFight) parts.ButtonFight->scale = {1.3f, 1.3f, 1};
}

void TutorialControl::ListNodePaths(NodePathList& out) const {
    out.push_back({"TutorialControl/BlackScreen", parts.BlackScreen});
    out.push_back({"TutorialControl/Hand", parts.Hand});
    out.push_back({"TutorialControl/Arrow", parts.Arrow});
    out.push_back({"TutorialControl/ButtonFight", parts.ButtonFight});
    for (size_t i = 0; i < parts.ButtonBuy.size(); ++i)
        out.push_back({"TutorialControl/ButtonBuy[" + std::to_string(i) + "]", parts.ButtonBuy[i]});
}

// --- TutorialState ----------------------------------------------------------------------------

void TutorialState::SetLock(bool lock) {
    // Without a live control the request is dropped.
    if (TutorialControl::Intance) TutorialControl::Intance->isLock = lock;
}

void TutorialState::start() {
    parts.SizeOverlay();
}

void TutorialState::onEnable() {
    TutorialLevel();
}

void TutorialState::TutorialLevel() {
    const int level = StaticData::level;
    ScreenGame* game = parts.game;
    if (level == 0 && !flag("DoneTutLv1")) {
        if (game) game->GenChar(0, 2);
        // The game scene's first frame starts the stage twice (the home screen's activation
        // and the controller's own start); both belong to the first visit.
        const int64_t frame = world() ? world()->frameCount() : -1;
        // The counters are static and outlive this object. If the first activation is in frame 0,
        // another in frame 0 repeats this branch, while one in frame 500 goes on to the buy
        // lesson. Without a world the frame is -1 each time, so every visit counts as the first.
        if (count == 0 || frame == firstVisitFrame) {
            SetLock(true);
            show(parts.ButtonBuy[0], false);
            show(parts.ButtonBuy[1], false);
            count = 1;
            firstVisitFrame = frame;
            parts.PulseFight();
            if (parts.canvas) parts.canvas->changeState(0);
        } else {
            show(parts.ButtonFight, false);
            SetLock(true);
            show(parts.BlackScreen, true);
            show(parts.ButtonBuy[0], true);
            show(parts.ButtonBuy[1], false);
            parts.PulseHandAt(parts.ButtonBuy[0]);
        }
    } else if (level == 0) {
        SetLock(true);
        show(parts.ButtonBuy[0], false);
        show(parts.ButtonBuy[1], false);
    } else if (level == 1 && !flag("DoneTutLv2")) {
        // AnimHand needs three units, so with that many the buy hint is skipped and the drag hint
        // comes next.
        if (game && game->PlayerUnitCount() > 2) {
            StartLessonStep(0.1f, [this] { ClickBuyLevel2(); });
            return;
        }
        show(parts.ButtonFight, false);
        SetLock(false);
        show(parts.ButtonBuy[0], false);
        show(parts.ButtonBuy[1], true);
        // Overlay and hand wait inside the step, so they do not go up over a popup that is still
        // open.
        StartLessonStep(0, [this] {
            show(parts.BlackScreen, true);
            parts.PulseHandAt(parts.ButtonBuy[1]);
        });
    } else if (level == 1) {
        show(parts.ButtonFight, true);
        show(parts.ButtonBuy[0], false);
        show(parts.ButtonBuy[1], false);
        SetLock(false);
        parts.PulseFight();
    }
}

void TutorialState::StartLessonStep(float delay, std::function<void()> step) {
    // One step waits at a time: a visit set up again replaces the one still waiting.
    if (lessonStep_) stopRoutine(lessonStep_);
    lessonStep_ = startRoutine(LessonStepWhenClear(delay, std::move(step)));
}

// The step is taken by value so that it lives in the coroutine frame across the waits; a reference
// could dangle by then.
Routine TutorialState::LessonStepWhenClear(float delay, std::function<void()> step) {
    // Even a zero delay gives up one frame, so popups opened later in the current frame are seen
    // by the check below.
    if (delay > 0)
        co_await waitSeconds(delay);
    else
        co_await nextFrame();
    ScreenGame* game = parts.game;
    if (game && game->AnyPopupOpen()) {
        auto clear = waitUntil([game] { return !game->AnyPopupOpen(); });
        co_await std::move(clear);
    }
    // Cleared before the step runs, so a step that starts another one does not stop the routine it
    // is running in.
    lessonStep_ = 0;
    step();
}

}  // namespace ma
