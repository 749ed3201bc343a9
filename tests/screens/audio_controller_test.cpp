/*
 * Checks which sounds play, on which track and how loud, using a recording output instead of a
 * speaker, and how two animator behaviours write parameters while a state is entered, held and
 * left. The audio tests put an AudioController on a node of an Engine, call PlayAudio, then read
 * what reached the shared recorder and what the track's source remembers. The animator tests need
 * no engine: they advance the Animator first and step the hook second, so the hook sees the state
 * of that same frame.
 */
#include "screens/audio_controller.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/platform_outputs.h"
#include "screens/animator_state_behaviours.h"

namespace ma {
namespace {

class AudioTest : public ::testing::Test {
protected:
    // The recorder is reached through a global function, so its list outlives the engine of a
    // test. Without clearing it, the size checks would also count plays of earlier tests.
    void SetUp() override { recordingSound().played.clear(); }
    void TearDown() override { recordingSound().played.clear(); }

    std::shared_ptr<AudioController> makePlayer(std::vector<AudioTrack> tracks) {
        auto n = Node::create("AudioController");
        eng.world().spawn(n);
        return n->addBehaviour<AudioController>(std::move(tracks));
    }
    // Each entry gets the kind as both of its values, so the clip a source ends up with can be
    // compared directly with the AudioType that was played.
    static AudioTrack track(std::string name, std::vector<AudioType> kinds) {
        AudioTrack t;
        t.name = std::move(name);
        for (AudioType k : kinds) t.audio.push_back({k, k});
        return t;
    }
    const std::vector<RecordingSoundOutput::Played>& played() { return recordingSound().played; }

    Engine eng;
};

TEST_F(AudioTest, TheSoundSwitchSilencesEverythingButTheMusic) {
    struct Case {
        int sound;
        AudioType kind;
        bool plays;
        bool loop;
    };
    // A stored 0 means sound on and 1 means off. Click therefore plays at 0 and is dropped at 1,
    // while BGM plays at both and is the one kind here that loops.
    for (Case c : {Case{0, AudioType::Click, true, false}, Case{1, AudioType::Click, false, false},
                   Case{1, AudioType::Merge, false, false}, Case{0, AudioType::BGM, true, true},
                   Case{1, AudioType::BGM, true, true}}) {
        // Each case has its own engine, so its store and player carry nothing over from the case
        // before. The recorder is shared and has to be cleared by hand.
        Engine local;
        recordingSound().played.clear();
        local.store().setInt("Sound", c.sound);
        auto n = Node::create("AudioController");
        local.world().spawn(n);
        auto player = n->addBehaviour<AudioController>();
        player->PlayAudio(c.kind, 0.3f);
        ASSERT_EQ(played().size(), c.plays ? 1u : 0u)
            << "Sound " << c.sound << " kind " << static_cast<int>(c.kind);
        if (c.plays) {
            EXPECT_EQ(played()[0].kind, static_cast<int>(c.kind));
            EXPECT_FLOAT_EQ(played()[0].volume, 0.3f);
            EXPECT_EQ(played()[0].loop, c.loop);
        }
    }
}

TEST_F(AudioTest, TheSwitchIsReadOnEveryPlay) {
    auto player = makePlayer(AudioController::DefaultTracks());
    // The key is still unset here, which counts as sound on. The plays then go through, are
    // dropped and go through again, leaving two records; a switch read once at the first play
    // would leave three.
    player->PlayAudio(AudioType::Click, 0.3f);
    eng.store().setInt("Sound", 1);
    player->PlayAudio(AudioType::Click, 0.3f);
    eng.store().setInt("Sound", 0);
    player->PlayAudio(AudioType::Click, 0.3f);
    EXPECT_EQ(played().size(), 2u);
}

TEST_F(AudioTest, AKindOnTwoTracksPlaysOnTheFirstAndKindsShareTheirTrack) {
    auto player = makePlayer({track("A", {AudioType::Click, AudioType::Merge}),
                              track("B", {AudioType::Merge, AudioType::Victory})});
    player->PlayAudio(AudioType::Merge, 0.1f);
    player->PlayAudio(AudioType::Click, 0.3f);
    player->PlayAudio(AudioType::Victory, 0.3f);
    // Merge is listed on both tracks and the table keeps index 0, so the later listing on B does
    // not replace the first one.
    EXPECT_EQ(player->m_AudioTable.at(AudioType::Merge), 0u);
    EXPECT_EQ(player->tracks[0].source.oneShots, 2) << "Merge and Click overlap on track A";
    EXPECT_EQ(player->tracks[1].source.oneShots, 1) << "only Victory on track B";
    // A source remembers its last play: Click at 0.3 has replaced Merge at 0.1, so the order of
    // the calls above matters.
    EXPECT_EQ(player->tracks[0].source.clip, AudioType::Click);
    EXPECT_FLOAT_EQ(player->tracks[0].source.volume, 0.3f);
    EXPECT_EQ(played().size(), 3u);
}

TEST_F(AudioTest, UnlistedKindsAndOddVolumesAreHandledQuietly) {
    auto player = makePlayer({track("A", {AudioType::Click})});
    player->PlayAudio(AudioType::Coin_Fly, 0.1f);
    EXPECT_TRUE(played().empty());
    // Volumes are clamped to the range 0 to 1, so 3 is recorded as 1 and -1 as 0. A play at zero
    // volume still reaches the output, hence two records.
    player->PlayAudio(AudioType::Click, 3.f);
    player->PlayAudio(AudioType::Click, -1.f);
    ASSERT_EQ(played().size(), 2u);
    EXPECT_FLOAT_EQ(played()[0].volume, 1.f);
    EXPECT_FLOAT_EQ(played()[1].volume, 0.f);
}

TEST_F(AudioTest, PauseAndResumeActOnTheKindsTrack) {
    auto player = makePlayer(AudioController::DefaultTracks());
    player->PlayAudio(AudioType::BGM, 0.5f);
    player->PauseAudio(AudioType::BGM);
    // Index 0 relies on DefaultTracks putting BGM on its first track; reordering the defaults
    // would break this check.
    EXPECT_TRUE(player->tracks[0].source.paused);
    player->ResumeAudio(AudioType::BGM);
    EXPECT_FALSE(player->tracks[0].source.paused);
}

TEST_F(AudioTest, TheFirstPlayerIsTheOneEverybodyCalls) {
    auto first = makePlayer(AudioController::DefaultTracks());
    auto second = makePlayer(AudioController::DefaultTracks());
    EXPECT_EQ(AudioController::Instance(), first.get());
    // The second player leaves its table empty, which shows that it gave way to the first.
    EXPECT_TRUE(second->m_AudioTable.empty());
    EXPECT_EQ(first->m_AudioTable.size(), static_cast<size_t>(kAudioTypeCount - 1))
        << "every kind but None";
}

TEST(AnimatorStateBehaviours, ResetTimerCountsFromZeroOnEveryEntry) {
    Animator animator;
    auto timer = std::make_shared<ResetTimer>("AttackTime");
    AnimatorStateHook hook("attack", {timer});
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            // The animator has to move before the hook looks, or the hook would notice each entry
            // and exit one frame late and the sums below would be off by 0.1.
            animator.advance(0.1f);
            hook.step(animator, 0.1f);
        }
    };
    animator.SetBool("IsAttack", true);
    frames(6);  // entered, then five updates
    EXPECT_NEAR(animator.GetFloat("AttackTime"), 0.5f, 1e-5f);
    animator.SetBool("IsAttack", false);
    frames(1);
    // Leaving the state zeroes both the parameter and the timer's own count. The second run
    // therefore reads 0.2 after three frames (the entry at 0, then 2 x 0.1) instead of carrying on
    // from 0.5.
    EXPECT_EQ(animator.GetFloat("AttackTime"), 0.f);
    EXPECT_EQ(timer->time, 0.f);
    animator.SetBool("IsAttack", true);
    frames(3);
    EXPECT_NEAR(animator.GetFloat("AttackTime"), 0.2f, 1e-5f);
}

TEST(AnimatorStateBehaviours, BoolOperator2HoldsTheOppositeOfItsStatusWhileInTheState) {
    Animator animator;
    // The status given is true, so the value written while in the state is false.
    auto op = std::make_shared<BoolOperator2>("IsMove", true);
    AnimatorStateHook hook("death", {op});
    animator.SetBool("IsMove", true);
    animator.SetBool("IsDeath", true);
    animator.advance(0.1f);
    hook.step(animator, 0.1f);
    EXPECT_FALSE(animator.GetBool("IsMove"));
    animator.SetBool("IsMove", true);  // someone else sets it back; the next update wins
    animator.advance(0.1f);
    hook.step(animator, 0.1f);
    EXPECT_FALSE(animator.GetBool("IsMove"));
    animator.SetBool("IsDeath", false);
    animator.advance(0.1f);
    hook.step(animator, 0.1f);
    // Written after the step that saw the state end, so a further step that still held the
    // parameter would turn it false again.
    animator.SetBool("IsMove", true);
    hook.step(animator, 0.1f);
    EXPECT_TRUE(animator.GetBool("IsMove")) << "left alone once the state is over";
}

}  // namespace
}  // namespace ma
