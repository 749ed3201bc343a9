#pragma once
// The guided first two stages: a darkened screen, a pointing hand and an arrow. TutorialState
// sets each visit up; TutorialControl reacts to the purchases, drops and merges the board
// reports.
#include <array>
#include <functional>
#include <memory>

#include "engine/behaviour.h"
#include "engine/node.h"
#include "screens/screen_machine.h"
#include "screens/screen_motion.h"
#include "screens/screen_seams.h"
#include "screens/screen_widgets.h"

namespace ma {

/// The objects both tutorial components drive, and the hints they share.
struct TutorialParts {
    Node::Ptr BlackScreen, Hand, Arrow, ButtonFight;
    std::array<Node::Ptr, 2> ButtonBuy;  ///< 0 range, 1 melee
    ScreenMachine* canvas = nullptr;
    float ratioSCL = 1;
    ScreenGame* game = nullptr;
    /// The running hint (pulse or hand loop); one at a time for both components.
    std::shared_ptr<MotionPtr> seq = std::make_shared<MotionPtr>();

    void StopSeq() { motion::stop(*seq); }
    void SizeOverlay();
    void PulseFight();
    void PulseHandAt(const Node::Ptr& button);
    void PlaceHand(Vec2 canvasPoint);
    Vec2 HandCanvas() const;
    void ClickBuyLevel2();
    void AnimHand();
};

class TutorialControl : public CloneableBehaviour<TutorialControl> {
public:
    static inline TutorialControl* Intance = nullptr;
    TutorialParts parts;
    bool isLock = false;

    void awake() override;
    void onDestroy() override;
    void ShowNormal();
    void ClickBuyLevel1();
    void ClickBuyLevel2() { parts.ClickBuyLevel2(); }
    void AnimHand() { parts.AnimHand(); }
    void StopTutLevel();
    void StopButtonFight();

    void ListNodePaths(NodePathList& out) const;
};

/// The screen state "Tutorial": sets up each visit of the first two stages.
class TutorialState : public CloneableBehaviour<TutorialState> {
public:
    TutorialParts parts;
    /// Visits that set up the first lesson in this run of the program.
    static inline int count = 0;
    /// Frame of the first visit: a second activation in that frame is the same visit.
    static inline int64_t firstVisitFrame = -1;

    void start() override;
    void onEnable() override;
    void TutorialLevel();
    void ClickBuyLevel2() { parts.ClickBuyLevel2(); }
    void AnimHand() { parts.AnimHand(); }

private:
    static void SetLock(bool lock);
    /// Runs `step` of the lesson `delay` seconds from now, and not before the popups open
    /// at that moment are closed (the welcome back opens after this set-up, on the scene's
    /// first frame). Routines stop with the state, so a lesson left meanwhile shows nothing.
    Routine LessonStepWhenClear(float delay, std::function<void()> step);
    void StartLessonStep(float delay, std::function<void()> step);
    RoutineId lessonStep_ = 0;
};

}  // namespace ma
