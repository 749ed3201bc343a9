#include "screens/result_popup.h"

#include <charconv>
#include <cmath>

#include "core/saved_keys.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace ma {

// --- ArrowCircle ------------------------------------------------------------------------------

Node* ArrowCircle::SegmentUnderArrow() const {
    return segmentUnder(knownInside());
}

Node* ArrowCircle::segmentUnder(const Node* known) const {
    if (!popup || !popup->Bar || !node()) return nullptr;
    const Node& arrow = *node();
    const Node& bar = *popup->Bar;
    // Runs every frame of the result popup. The arrow and the bar sit side by side in the
    // popup: the climb to their shared parent is made once for both, which gives the same
    // bits as each one's own (a bar of scale one has its parent's world scale exactly).
    // Then the bar's part of the segments' centres once, and the look-up of a child's
    // segment behaviour only for the child under the arrow.
    Vec2 a;
    Node::ChildCanvasFrame frame;
    const Node* shared = arrow.parent();
    if (shared && shared == bar.parent() && shared->kind == NodeKind::Ui &&
        bar.kind == NodeKind::Ui && Node::unitScale(bar.scale)) {
        const Node::ChildCanvasFrame parent = shared->childCanvasFrame();
        a = parent.of(arrow);
        frame = {parent.of(bar), parent.scale, true};
    } else {
        a = arrow.canvasCenter();
        frame = bar.childCanvasFrame();
    }
    // Most frames the arrow is still on the segment it was on: that node is known to have
    // its segment behaviour (a node keeps its behaviours for life).
    for (auto& c : bar.children()) {
        if (!c->activeInHierarchy()) continue;
        const Vec2 cc = frame.of(*c);
        const Vec2 s = frame.sizeOf(*c);
        if (a.x >= cc.x - s.x / 2 && a.x < cc.x + s.x / 2 &&
            (c.get() == known || c->getBehaviour<ma::Bar>()))
            return c.get();
    }
    return nullptr;
}

void ArrowCircle::update(float) {
    const Node* inside = knownInside();
    Node* seg = segmentUnder(inside);
    if (seg == inside) return;
    inside_ = seg ? seg->weak_from_this() : std::weak_ptr<Node>();
    insideNode_ = seg;
    if (!seg) return;
    int value = 0;
    const std::string& name = seg->name;
    auto [p, ec] = std::from_chars(name.data(), name.data() + name.size(), value);
    if (ec != std::errc() || p != name.data() + name.size() || value <= 0) {
        log::warning("Result bar segment '" + name + "' is not a multiplier; ignored");
        return;
    }
    num = value;
    if (popup) popup->UpdateCoinClaim(num, seg);
}

// --- ResultPopup ------------------------------------------------------------------------------

float ResultPopup::SegmentX(size_t child) const {
    if (!Bar || !Arrow || Bar->childCount() == 0) return Arrow ? Arrow->position.x : 0;
    Node::Ptr c = Bar->child(std::min(child, Bar->childCount() - 1));
    Node* ap = Arrow->parent();
    const float parentX = ap ? ap->canvasCenter().x : 540.f;
    const float scale = ap ? ap->worldScale().x : 1.f;
    return (c->canvasCenter().x - parentX) / (scale != 0 ? scale : 1.f);
}

void ResultPopup::StartSweep() {
    motion::stop(seq);
    if (!Arrow || !Bar) return;
    if (Bar->childCount() < 7)
        log::warning("Result bar has fewer than seven children; the arrow sweeps what there is");
    const float from = SegmentX(0);
    const float to = SegmentX(6);
    Arrow->position.x = from;
    seq = motion::sweepX(Arrow, from, to, 0.85f);
}

void ResultPopup::onEnable() {
    // The sweep waits while the popup is closed; the arrow's sensor may look at it this frame.
    if (seq) seq->catchUp();
}

void ResultPopup::Show(double coinLevel, bool xCoin) {
    if (TextX10) TextX10->setActive(false);
    if (ButtonContinue) ButtonContinue->setActive(true);
    if (ButtonClaim) {
        ButtonClaim->setActive(true);
        // A claim greys nothing out, but it must not be paid twice on one popup.
        ButtonClaim->interactable = true;
        if (!claimColorKnown_) {
            claimColor_ = ButtonClaim->color;
            claimColorKnown_ = true;
        }
        ButtonClaim->color = claimColor_;
    }
    coin = std::isfinite(coinLevel) ? std::trunc(coinLevel) : 0;
    if (!std::isfinite(coinLevel))
        log::warning("Result popup got a coin amount that is not a number");
    StartSweep();
    if (TextCoin) TextCoin->setText("+" + CoinText(coin));
    if (TextCoinClaim) TextCoinClaim->setText(CoinText(coin * ratio));
    cancelInvoke("ShowButtonNext");
    invoke("ShowButtonNext", 3, [this] { ShowButtonNext(); });
    if (ButtonContinue) ButtonContinue->scale = {0, 0, 0};
    if (xCoin && TextX10) TextX10->setActive(true);
}

void ResultPopup::ShowButtonNext() {
    if (ButtonContinue) motion::scaleTo(ButtonContinue, {1, 1, 1}, 0.5f);
}

void ResultPopup::UpdateCoinClaim(int num, Node* bar) {
    ratio = num;
    // The claim's label and the lit segment only show (the reward is worked out from the
    // ratio, the segments keep their sizes): a game that draws nothing leaves them.
    if (nothingDrawn()) return;
    if (TextCoinClaim) TextCoinClaim->setText(CoinText(coin * num));
    if (!Bar || Bar->childCount() == 0) return;
    for (size_t i = 0; i + 1 < Bar->childCount(); ++i) {
        Node& c = *Bar->child(i);
        auto look = c.getBehaviour<ma::Bar>();
        if (!look) continue;
        ui::applyPicture(c, &c == bar ? look->SprActive : look->SprDeActive);
    }
}

void ResultPopup::OnClickClaim() {
    motion::stop(seq);
    // The arrow may have moved into another segment this frame after its sensor looked:
    // pay the segment the player sees under it now.
    if (Arrow)
        if (auto sensor = Arrow->getBehaviour<ArrowCircle>()) sensor->update(0);
    PlayAudio(AudioType::Click, 0.3f);
    auto earned = std::make_shared<bool>(false);
    std::weak_ptr<Behaviour> self = weak_from_this();
    screenAds().ShowVideoAds(
        [earned] {
            *earned = true;
            screen_analytics::EarnCoin("MultipleCoin");
        },
        [this, earned, self] {
            if (!*earned || self.expired()) return;
            // The multiplied reward and the faster prices it brings: one commit.
            StoreTransaction claim(store());
            cancelInvoke("ShowButtonNext");
            if (TextCoin && TextCoinClaim) TextCoin->setText("+" + TextCoinClaim->text);
            if (game) game->AddCoinRewardAds(ratio, isLose);
            if (ButtonContinue) {
                // Continue may be growing in already: stop that too, or it would come back.
                tweens().killOf(ButtonContinue);
                ButtonContinue->scale = {0, 0, 0};
            }
            if (ButtonClaim) {
                // Full white: the claimed look.
                ButtonClaim->color = Color::white();
                ButtonClaim->interactable = false;
            }
            if (node() && node()->name == "Victory") keys::MulCoin.set(true);
            if (EffectCoin) EffectCoin->setActive(true);
        });
}

void ResultPopup::ListNodePaths(const std::string& owner, NodePathList& out) const {
    out.push_back({owner + "/ButtonClaim", ButtonClaim});
    out.push_back({owner + "/ButtonContinue", ButtonContinue});
    out.push_back({owner + "/TextCoin", TextCoin});
    out.push_back({owner + "/TextCoinClaim", TextCoinClaim});
    out.push_back({owner + "/TextX10", TextX10});
    out.push_back({owner + "/Arrow", Arrow});
    out.push_back({owner + "/Bar", Bar});
}

}  // namespace ma
