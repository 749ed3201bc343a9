#pragma once
// The victory and defeat popups: the stage's coins, a Claim button paying the multiplier of
// the segment under a sweeping arrow after a rewarded video, and Continue.
#include <memory>

#include "engine/behaviour.h"
#include "engine/node.h"
#include "screens/screen_motion.h"
#include "screens/screen_seams.h"
#include "screens/screen_widgets.h"

namespace ma {

/// The two looks of one multiplier segment of the result bar.
class Bar : public CloneableBehaviour<Bar> {
public:
    Picture SprActive, SprDeActive;
};

class ResultPopup;

/// The arrow's sensor: reports each segment it enters to its popup.
class ArrowCircle : public CloneableBehaviour<ArrowCircle> {
public:
    ResultPopup* popup = nullptr;
    int num = 1;
    void update(float dt) override;
    /// The segment the arrow stands on now (or null), found by the rects' overlap.
    Node* SegmentUnderArrow() const;

private:
    /// SegmentUnderArrow() for a caller that knows the segment the arrow was last in.
    Node* segmentUnder(const Node* known) const;
    /// The segment the arrow was last in while it still exists, else null. Asked in every
    /// frame of the popup: a look at the count, without taking and dropping a reference.
    const Node* knownInside() const { return inside_.expired() ? nullptr : insideNode_; }

    std::weak_ptr<Node> inside_;
    const Node* insideNode_ = nullptr;  ///< what inside_ points to, read only while it lives
};

class ResultPopup : public CloneableBehaviour<ResultPopup> {
public:
    Node::Ptr Arrow, Bar, TextCoin, TextCoinClaim, ButtonContinue, ButtonClaim, EffectCoin, TextX10;
    bool isLose = false;
    double coin = 0;
    int ratio = 1;
    MotionPtr seq;
    ScreenGame* game = nullptr;

    void onEnable() override;
    void Show(double coinLevel, bool xCoin);
    void OnClickClaim();
    void UpdateCoinClaim(int num, Node* bar);
    void ShowButtonNext();
    /// The sweep's two ends: the arrow-space x of the bar's children 0 and 6.
    float SegmentX(size_t child) const;

    void ListNodePaths(const std::string& owner, NodePathList& out) const;

private:
    void StartSweep();
    Color claimColor_ = Color::white();
    bool claimColorKnown_ = false;
};

}  // namespace ma
