/*
 * Pays coins outside battles in two ways, a flying creature's offer and a reward for time away,
 * and animates the coins that fly to a counter. Both offers keep their amount in coin from the
 * moment the popup's text is set, pause the game while the popup is open, and unpause it on
 * closing. Where a video is involved, its first callback records that the reward was earned and
 * the second pays only if it was. The coin burst runs in two steps joined by a timer: Reset
 * spreads the coins and Done sends them off.
 */
#include "screens/bonus_coins.h"

#include <charconv>
#include <cmath>

#include "ads/offline_time.h"
#include "core/amounts.h"
#include "core/saved_keys.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/platform_outputs.h"

namespace ma {

namespace {
/// Local offset of a canvas point inside `parent`.
Vec3 localOf(const Node* parent, Vec2 canvas) {
    // Local offsets start at the parent's centre; without a parent, the centre of the 1080 x 1920
    // canvas stands in. With the parent centred at (540, 960), the canvas point (270, 110) becomes
    // (-270, -850).
    Vec2 pc = parent ? parent->canvasCenter() : Vec2{540, 960};
    return {canvas.x - pc.x, canvas.y - pc.y, 0};
}
}  // namespace

// --- Dragon -----------------------------------------------------------------------------------

double Dragon::Offer() {
    return 2 * CheaperPrice();
}

void Dragon::onEnable() {
    Reset();
}

// The mirroring works on the absolute scale, so repeated calls for the same side do not flip the
// creature back.
void Dragon::Face(bool right) {
    if (!node()) return;
    node()->rotation = {0, right ? 90.f : -90.f, 0};
    node()->scale.x = right ? std::fabs(node()->scale.x) : -std::fabs(node()->scale.x);
    flyTrigger = right ? "Fly1" : "Fly2";
}

// Parks the creature out of sight, facing right. A width of 260 gives startX = 540 + 130 + 20 =
// 690, so it waits at x = -730. Move reads startX, so this has to run before it; onEnable does
// that.
void Dragon::Reset() {
    if (!node()) return;
    // Just beyond the right edge of the canvas, by half the creature's width.
    startX = 540.f + node()->size.x / 2 + 20.f;
    Face(true);
    node()->position.x = -40.f - startX;
    motion::stop(seq);
}

void Dragon::Move() {
    if (!node()) return;
    // An earlier flight is stopped first, or two would move the same node. With startX at 690 the
    // new one goes from -690 to 690 in 8 seconds, turns, and takes 8 more back to -725.
    motion::stop(seq);
    Face(true);
    node()->position.x = -startX;
    Node::Ptr self = node()->shared_from_this();
    auto flight = tweens().sequence();
    flight->append(tweens().moveX(self, startX, 8)->setEase(Ease::Linear))
        ->appendCallback([this] { Face(false); })
        ->append(tweens().moveX(self, -35.f - startX, 8)->setEase(Ease::Linear))
        ->appendCallback([this] { Face(true); })
        ->setOwner(self);
    seq = motion::once(flight);
}

void Dragon::OnClickDragon() {
    if (ButtonX) ButtonX->setActive(false);
    if (seq) seq->pause();
    if (game) game->SetPause(true);
    if (PopupExtraCash) PopupExtraCash->setActive(true);
    // The amount is fixed at the tap: OnClickCollect pays this stored value, not a fresh offer.
    coin = Offer();
    if (TextCoin) TextCoin->setText(CoinText(coin));
    // The way out without a video appears three seconds after the tap.
    after(3, [this] {
        if (ButtonX) ButtonX->setActive(true);
    });
}

void Dragon::OnClickCollect() {
    PlayAudio(AudioType::Click, 0.3f);
    // The flag is shared because both callbacks run on it and may do so after this function has
    // returned.
    auto earned = std::make_shared<bool>(false);
    screenAds().ShowVideoAds(
        [this, earned] {
            *earned = true;
            if (node()) {
                node()->position.x = -startX;
                node()->position.z = 0;
            }
            screen_analytics::EarnCoin("ExtraCash");
        },
        [this, earned] {
            // A video that ends without its reward changes nothing: the popup stays open and the
            // game stays paused.
            if (!*earned) return;
            if (game) game->AddCoin(coin);
            if (PopupExtraCash) PopupExtraCash->setActive(false);
            if (game) game->SetPause(false);
        });
}

void Dragon::OnClickX() {
    PlayAudio(AudioType::Click, 0.3f);
    if (seq) seq->play();
    if (game) game->SetPause(false);
    if (PopupExtraCash) PopupExtraCash->setActive(false);
}

void Dragon::ListNodePaths(NodePathList& out) const {
    if (node()) out.push_back({"Dragon", node()->shared_from_this()});
    out.push_back({"Dragon/PopupExtraCash", PopupExtraCash});
    out.push_back({"Dragon/TextCoin", TextCoin});
    out.push_back({"Dragon/ButtonX", ButtonX});
    if (PopupExtraCash)
        if (auto b = PopupExtraCash->findDeep("ButtonCollect"))
            out.push_back({"Dragon/ButtonCollect", b});
}

// --- OfflineManager ---------------------------------------------------------------------------

void OfflineManager::start() {
    CheckTimeOffline();
}

std::optional<double> OfflineManager::OfflineCoins(double price, float elapsed) {
    // Written as a negation so that NaN is turned away too, along with the negative time a clock
    // set back would give.
    if (!(elapsed >= 3600.f)) return std::nullopt;
    // An hour away earns 30 percent of the price. At a price of 160 the rate is about 0.0133 a
    // second, so 4000 seconds give 53 coins, and from 12 hours on the amount stays near 576.
    const float rate = static_cast<float>(price / 100) * 30.f / 3600.f;
    double c = std::floor(static_cast<double>(rate * elapsed));
    const float cap = rate * 12.f * 3600.f;
    if (c > cap) c = std::floor(static_cast<double>(cap));
    return amounts::clamp(c);
}

std::optional<DateTime> OfflineManager::StoredQuitTime() {
    const std::string text = keys::OfflineTime.get();
    if (text.empty()) return std::nullopt;
    int64_t packed = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), packed);
    // The whole text has to be one number that fits 64 bits: "12x" leaves p short of the end, and
    // a number too large sets ec.
    if (ec != std::errc() || p != text.data() + text.size()) {
        log::warning("OfflineTime '" + text + "' is not a packed date; no offline earnings");
        return std::nullopt;
    }
    // The top two bits carry the time-zone kind; the rest is the tick count.
    const int64_t ticks = packed & 0x3FFFFFFFFFFFFFFFLL;
    return DateTime{ticks};
}

void OfflineManager::CheckTimeOffline() {
    auto quit = StoredQuitTime();
    if (!quit) return;
    const float elapsed = static_cast<float>(calendar().now().secondsSince(*quit));
    auto offer = OfflineCoins(CheaperPrice(), elapsed);
    if (!offer) return;
    coin = *offer;
    if (TextCoin) TextCoin->setText(CoinText(coin));
    // The first stage of a new map announces it as the game starts: the player reads that
    // first, and the welcome back follows instead of opening over it.
    if (BehindAnnouncement())
        startRoutine(ShowWhenAnnouncementsClose());
    else
        ShowPopup();
}

bool OfflineManager::BehindAnnouncement() const {
    for (const auto& n : waitBehind)
        if (n && n->activeInHierarchy()) return true;
    return false;
}

void OfflineManager::ShowPopup() {
    if (game) game->SetPause(true);
    if (UIHome) UIHome->setActive(false);
    if (OfflinePopup) OfflinePopup->setActive(true);
}

Routine OfflineManager::ShowWhenAnnouncementsClose() {
    auto closed = waitUntil([this] { return !BehindAnnouncement(); });
    co_await std::move(closed);
    ShowPopup();
}

void OfflineManager::TakeOffer(double amount) {
    // The payment and the new start of the absence: one commit, so a restart after a kill
    // cannot pay the same absence again.
    StoreTransaction taken(store());
    if (game) game->AddCoin(amount);
    keys::OfflineTime.set(OfflineTimeText(calendar().now()));
}

void OfflineManager::OnClickCollect() {
    PlayAudio(AudioType::Click, 0.3f);
    TakeOffer(coin);
    OnClickXOffline();
}

void OfflineManager::OnClickX2Collect() {
    PlayAudio(AudioType::Click, 0.3f);
    auto earned = std::make_shared<bool>(false);
    screenAds().ShowVideoAds(
        [earned] {
            *earned = true;
            screen_analytics::EarnCoin("MultipleCoin");
        },
        [this, earned] {
            if (!*earned) return;
            TakeOffer(amounts::multiply(coin, 2));
            OnClickXOffline();
        });
}

// Both collect paths end here after paying. Called on its own it pays nothing and leaves
// "OfflineTime" as it was.
void OfflineManager::OnClickXOffline() {
    PlayAudio(AudioType::Click, 0.3f);
    if (game) game->SetPause(false);
    if (UIHome) UIHome->setActive(true);
    if (OfflinePopup) OfflinePopup->setActive(false);
}

void OfflineManager::ListNodePaths(NodePathList& out) const {
    out.push_back({"OfflineManager/OfflinePopup", OfflinePopup});
    out.push_back({"OfflineManager/TextCoin", TextCoin});
    if (OfflinePopup) {
        for (const char* b : {"ButtonCollect", "ButtonX2Collect", "ButtonXOffline"})
            if (auto n = OfflinePopup->findDeep(b))
                out.push_back({std::string("OfflineManager/") + b, n});
    }
}

// --- EffectCoin -------------------------------------------------------------------------------

void EffectCoin::Reset() {
    if (!node()) return;
    animationEnabled = true;
    arrived_ = false;
    if (TextCoinResult)
        node()->position = localOf(node()->parent(), TextCoinResult->canvasCenter());
    // Spread the coins into a burst around the start.
    const size_t n = node()->childCount();
    // Eight coins would stand 45 degrees apart, each 120 from the centre.
    for (size_t i = 0; i < n; ++i) {
        const float a = static_cast<float>(i) * 6.2831853f / static_cast<float>(n ? n : 1);
        node()->child(i)->position = {std::cos(a) * 120.f, std::sin(a) * 120.f, 0};
        node()->child(i)->setActive(true);
    }
    after(0.6f, [this] { Done(); });
}

void EffectCoin::Done() {
    animationEnabled = false;
    if (!node() || !TextCoin) return;
    // The coins are children of this node, so the counter's place is converted into this node's
    // own space. That depends on where Reset has put the node.
    const Vec3 target = localOf(node(), TextCoin->canvasCenter());
    for (auto& c : node()->children()) {
        motion::moveTo(c, target, 1, [this] {
            if (keys::Vibration.get() == 0) hapticsOutput().vibrate(20);
            PlayAudio(AudioType::Coin_Fly, 0.1f);
            if (node()) node()->setActive(false);
        });
    }
}

}  // namespace ma
