/*
 * Checks sound from synthesis to playback. Clips made as floats by synthesiseClip pass through
 * halveRate and then toPcm16 or encodeWav, and loadClipFile reads WAV files back; the last test
 * joins both ends by comparing stored files with freshly made clips. Mixing is tested on plain
 * Voice values without a device, while ClipSoundOutput is opened on an SDL driver chosen through
 * the environment. Its music may still be in the making when asked for, so some tests call
 * prepareNext until nothing is pending. The driver variable and the recent log lines outlive a
 * single test, so tests set or clear them first.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

#include "core/data_files.h"
#include "engine/log.h"
#include "make_assets/synth.h"
#include "support/folder_test.h"

namespace ma::desktop {
namespace {

TEST(SynthAudio, EveryKindHasAShortCleanClipOfItsOwn) {
    std::vector<std::vector<float>> clips;
    for (int k = 1; k < kAudioTypeCount; ++k) {
        auto clip = synthesiseClip(static_cast<AudioType>(k));
        ASSERT_FALSE(clip.empty()) << k;
        float peak = 0;
        // Summed squares, divided by the length below, give the mean square. The limit of 1e-4 is
        // an RMS level of 0.01, so a clip with one loud click in a long silence can still fail
        // although its peak is high.
        double energy = 0;
        for (float v : clip) {
            ASSERT_TRUE(std::isfinite(v)) << k;
            peak = std::max(peak, std::fabs(v));
            energy += v * v;
        }
        EXPECT_LE(peak, 0.8f + 1e-4f) << k << " leaves headroom";
        EXPECT_GT(energy / static_cast<double>(clip.size()), 1e-4) << k << " is audible";
        float seconds = static_cast<float>(clip.size()) / kSynthRate;
        if (k == static_cast<int>(AudioType::BGM))
            EXPECT_GT(seconds, 8) << "a loop long enough not to nag";
        else
            EXPECT_LT(seconds, 2) << k;
        // Clips end in silence so nothing clicks when they stop.
        EXPECT_LT(std::fabs(clip.back()), 0.02f) << k;
        // Vectors differ if their length or a single sample differs, so this catches exact copies,
        // not clips that merely resemble each other. It must run before the move below empties the
        // clip.
        for (auto& other : clips) EXPECT_NE(other, clip) << k << " sounds like another kind";
        clips.push_back(std::move(clip));
    }
    EXPECT_TRUE(synthesiseClip(AudioType::None).empty());
}

// Halving the rate also halves the highest tone the samples can hold. Anything above that limit
// must be filtered out first, or it would fold back as a false lower tone; hence the low tones
// keep their amplitude and the two highest must all but vanish.
TEST(SynthAudio, HalvingTheRateKeepsTheTonesTheSoundsUseAndRemovesWhatWouldAlias) {
    struct Case {
        float hz;
        float low, high;  // the amplitude left of a full-scale sine
    };
    const Case cases[] = {
        {110, 0.98f, 1.02f}, {1000, 0.98f, 1.02f}, {5000, 0.97f, 1.03f},
        {8000, 0.9f, 1.05f}, {14000, 0, 0.01f},    {20000, 0, 0.01f},
    };
    for (const Case& c : cases) {
        std::vector<float> in(4411);  // an odd count: the last sample still gets its output
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = std::sin(6.2831853f * c.hz * static_cast<float>(i) / kSynthRate);
        auto out = halveRate(in);
        // Half the count, rounded up: (4411 + 1) / 2 = 2206.
        ASSERT_EQ(out.size(), 2206u) << c.hz;
        float peak = 0;
        // Leaves out 100 samples at both ends, where the tone starts and stops abruptly and the
        // filter has not settled. Indices 100 to 2105 remain and show the steady amplitude.
        for (size_t i = 100; i + 100 < out.size(); ++i) peak = std::max(peak, std::fabs(out[i]));
        EXPECT_GE(peak, c.low) << c.hz << " Hz";
        EXPECT_LE(peak, c.high) << c.hz << " Hz";
    }
    EXPECT_TRUE(halveRate({}).empty());
}

TEST(SynthAudio, WavHeaderDescribesMono16BitPcm) {
    auto wav = encodeWav({0.f, 1.f, -1.f, 0.5f});
    // The header takes 44 bytes and the four samples two bytes each.
    ASSERT_EQ(wav.size(), 44u + 8u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 12), "WAVE");
    EXPECT_EQ(wav[22], 1);   // channels
    EXPECT_EQ(wav[34], 16);  // bits
    // Sample n starts at byte 44 + 2n, low byte first, so the full-scale 1 is at 46 and the -1 at
    // 48. Both scale by 32767, which keeps the range symmetric and leaves -32768 unused.
    EXPECT_EQ(static_cast<int16_t>(wav[46] | (wav[47] << 8)), 32767);
    EXPECT_EQ(static_cast<int16_t>(wav[48] | (wav[49] << 8)), -32767);
    // Reassembles the sample rate from header bytes 24 to 27, lowest byte first, so the result
    // does not depend on the machine's byte order.
    auto rateOf = [](const std::vector<uint8_t>& w) {
        return w[24] | (w[25] << 8) | (w[26] << 16) | (w[27] << 24);
    };
    EXPECT_EQ(rateOf(wav), kSynthRate);
    EXPECT_EQ(rateOf(encodeWav({0.f}, kPlaybackRate)), kPlaybackRate);
}

TEST(SynthAudio, MixingAddsTheVoicesAtTheirVolumesClipsAndEndsOrLoopsThem) {
    std::vector<int16_t> ramp{1000, 2000, 3000}, loud{30000, 30000, 30000, 30000};
    // Starts with 7s so that a mixer which adds to the old contents, or leaves the tail unwritten,
    // fails even the case with no voice.
    std::vector<int16_t> out(5, 7);
    struct Case {
        const char* what;
        std::vector<Voice> voices;
        std::vector<int16_t> expected;
        std::vector<bool> freeAfter;  // per voice: the channel was given back
    };
    // Volume 128 is full, so 64 turns 1000 into 1000 * 64 / 128 = 500. The loop starts at position
    // 1, plays 2000 and 3000, then wraps to 1000. In the last case the third sample sums to 3000 +
    // 30000 = 33000 and is held at 32767 instead of wrapping to a negative value; the fourth is
    // the longer clip alone.
    const Case cases[] = {
        {"silence with no voice", {Voice{}}, {0, 0, 0, 0, 0}, {true}},
        {"a one-shot plays once and frees its channel",
         {Voice{&ramp, 0, false, false, 128, 3}},
         {1000, 2000, 3000, 0, 0},
         {true}},
        {"half volume", {Voice{&ramp, 0, false, false, 64, 3}}, {500, 1000, 1500, 0, 0}, {true}},
        {"a loop starts again and keeps its channel",
         {Voice{&ramp, 1, true, false, 128, 1}},
         {2000, 3000, 1000, 2000, 3000},
         {false}},
        {"a paused voice is silent and keeps its place",
         {Voice{&ramp, 0, false, true, 128, 3}},
         {0, 0, 0, 0, 0},
         {false}},
        {"two voices add and clip at full scale",
         {Voice{&ramp, 0, false, false, 128, 3}, Voice{&loud, 0, false, false, 128, 4}},
         {31000, 32000, 32767, 30000, 0},
         {true, true}},
    };
    for (const Case& c : cases) {
        // Works on a copy because mixing changes the voices: it moves their positions and clears
        // the clip pointer of one that has ended.
        std::vector<Voice> voices = c.voices;
        mixVoices(voices.data(), static_cast<int>(voices.size()), out.data(), 5);
        EXPECT_EQ(out, c.expected) << c.what;
        for (size_t v = 0; v < voices.size(); ++v)
            EXPECT_EQ(voices[v].clip == nullptr, c.freeAfter[v]) << c.what << ", voice " << v;
    }
    // The table shows that a paused voice keeps its clip; this one is kept outside it so that its
    // position can be read after mixing.
    Voice held{&ramp, 0, false, true, 128, 3};
    mixVoices(&held, 1, out.data(), 5);
    EXPECT_EQ(held.position, 0u) << "pausing holds the place";
}

TEST(ClipSoundOutput, PlaysPausesAndResumesOnTheDummyDevice) {
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 0);  // never a real sound card in tests
    ClipSoundOutput out;
    ASSERT_TRUE(out.open());
    out.play(static_cast<int>(AudioType::BGM), 0.5f, true);
    out.play(static_cast<int>(AudioType::BGM), 0.3f, true);  // the same track, not a second one
    out.play(static_cast<int>(AudioType::Merge), 0.1f, false);
    EXPECT_EQ(out.playing(), 2);
    // Values just outside both ends of the valid kinds, plus a negative one, must be turned away
    // before they can select a clip.
    out.play(0, 1, false);
    out.play(kAudioTypeCount, 1, false);
    out.play(-3, 1, false);
    EXPECT_EQ(out.playing(), 2) << "unknown kinds play nothing";

    // The paused count runs 1, 2, 1, 0: the game's pause of the music, the app's pause adding the
    // merge sound, the app's resume releasing that sound alone, and the game's resume releasing
    // the music.
    out.pause(static_cast<int>(AudioType::BGM));
    EXPECT_EQ(out.paused(), 1);
    // The app's pause and resume bring back only what was audible.
    out.pauseAll();
    EXPECT_EQ(out.paused(), 2);
    out.resumeAll();
    EXPECT_EQ(out.paused(), 1) << "the background track the game paused stays paused";
    out.resume(static_cast<int>(AudioType::BGM));
    EXPECT_EQ(out.paused(), 0);
}

// The music loop is made on a worker while the game runs: asked for early, it waits with the
// state the game and the app gave it, and plays on once made.
TEST(ClipSoundOutput, MusicAskedForBeforeItsLoopIsMadeStartsWithTheStateItWasGiven) {
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 0);
    const int bgm = static_cast<int>(AudioType::BGM);
    // Calls prepareNext until it reports nothing left to make, sleeping a millisecond between
    // calls so the worker gets time. The 5000 rounds bound the wait, and the last call tells a
    // finished run from one that gave up.
    auto warmUp = [](ClipSoundOutput& out) {
        for (int i = 0; i < 5000 && out.prepareNext(); ++i) SDL_Delay(1);
        return !out.prepareNext();
    };
    {
        ClipSoundOutput out;
        ASSERT_TRUE(out.open());
        out.play(bgm, 0.5f, true);
        out.pause(bgm);
        out.pauseAll();
        out.resumeAll();
        EXPECT_EQ(out.paused(), 1) << "the game's pause holds while the loop is made";
        ASSERT_TRUE(warmUp(out));
        EXPECT_EQ(out.playing(), 1);
        EXPECT_EQ(out.paused(), 1);
        out.resume(bgm);
        EXPECT_EQ(out.paused(), 0);
        // Asking again for music that is already there must not add a second voice, now that the
        // loop is made just as before.
        out.play(bgm, 0.2f, true);
        EXPECT_EQ(out.playing(), 1) << "still one background track";
    }
    {
        ClipSoundOutput out;
        ASSERT_TRUE(out.open());
        out.play(bgm, 0.5f, true);
        out.pauseAll();  // the window lost focus before the loop was ready
        ASSERT_TRUE(warmUp(out));
        EXPECT_EQ(out.paused(), 1);
        out.resumeAll();
        EXPECT_EQ(out.paused(), 0) << "the app's resume brings the music in";
    }
}

TEST(ClipSoundOutput, WithoutADeviceItStaysSilentAndSafe) {
    const char* saved = SDL_getenv("SDL_AUDIODRIVER");
    // Copied into a string because the pointer from SDL_getenv may no longer be valid once the
    // variable is changed.
    std::string keep = saved ? saved : "";
    SDL_setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    {
        // The block ends the output's life while the unusable driver is still set, so its
        // destructor is exercised without a device too.
        ClipSoundOutput out;
        EXPECT_FALSE(out.open());
        out.play(static_cast<int>(AudioType::Click), 1, false);
        out.pauseAll();
        out.resumeAll();
    }
    SDL_setenv("SDL_AUDIODRIVER", keep.c_str(), 1);
}

class SoundFiles : public testing_support::FolderTest {
protected:
    SoundFiles() : FolderTest("ma-sound-") {}
    // Counts lines, not occurrences: each comparison adds 0 or 1, so a line that holds the text
    // twice still counts once.
    int linesMentioning(const std::string& text) {
        int n = 0;
        for (const auto& line : log::recentLines()) n += line.find(text) != std::string::npos;
        return n;
    }
};

TEST_F(SoundFiles, AnUnusableFileIsSilentWithOneLogLineNamingIt) {
    const auto wav = encodeWav(std::vector<float>(500, 0.25f), kPlaybackRate);
    struct Case {
        const char* what;
        // No value means that no file is written, while an empty vector writes a file of zero
        // bytes; the two must give different reasons.
        std::optional<std::vector<uint8_t>> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", std::nullopt, "is missing"},
        {"empty", std::vector<uint8_t>{}, "is not a WAV file"},
        {"not a WAV", std::vector<uint8_t>(300, 'x'), "is not a WAV file"},
        {"truncated header", std::vector<uint8_t>(wav.begin(), wav.begin() + 30),
         "is not a WAV file"},
    };
    for (const Case& c : cases) {
        // Without clearing, lines from the case before would be counted again, as all cases use
        // the same file name.
        log::clearRecent();
        const std::string file = (dir_ / "merge.wav").string();
        std::filesystem::remove(file);
        // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
        // before the file is loaded.
        if (c.bytes)
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<const char*>(c.bytes->data()),
                       static_cast<std::streamsize>(c.bytes->size()));
        EXPECT_TRUE(loadClipFile(file).empty()) << c.what;
        EXPECT_EQ(linesMentioning(file), 1) << c.what;
        EXPECT_EQ(linesMentioning(c.reason), 1) << c.what;
    }
    // The output over a folder without files stays silent and keeps running.
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 0);
    log::clearRecent();
    // The last case leaves its 30-byte merge.wav here and nothing in this test writes music.wav,
    // so the output meets one unreadable and one absent file. Both must end without a voice and
    // with a single log line.
    ClipSoundOutput out(dir_.string());
    ASSERT_TRUE(out.open());
    out.play(static_cast<int>(AudioType::Merge), 1, false);
    out.play(static_cast<int>(AudioType::BGM), 1, true);
    for (int i = 0; i < 5000 && out.prepareNext(); ++i) SDL_Delay(1);
    EXPECT_EQ(out.playing(), 0);
    EXPECT_EQ(linesMentioning("merge.wav"), 1);
    EXPECT_EQ(linesMentioning("music.wav"), 1);
}

TEST_F(SoundFiles, AFileOfAnotherLayoutIsConvertedToWhatTheDevicePlays) {
    // A replaced sound in stereo at 44.1 kHz: played as mono at the device's rate.
    const int frames = 4410;
    // encodeWav writes a mono header, so the samples are taken as interleaved pairs and the fields
    // that depend on the channel count are patched below.
    std::vector<uint8_t> wav = encodeWav(std::vector<float>(frames * 2, 0.5f), 44100);
    wav[22] = 2;                          // channels
    const uint32_t byteRate = 44100 * 4;  // two 16-bit samples a frame
    // Stores 176400 lowest byte first, as 0x10, 0xB1, 0x02, 0x00.
    for (int i = 0; i < 4; ++i) wav[28 + i] = static_cast<uint8_t>(byteRate >> (8 * i));
    wav[32] = 4;  // bytes a frame
    const std::string file = (dir_ / "click.wav").string();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    auto clip = loadClipFile(file);
    // 4410 frames at 44.1 kHz last a tenth of a second, about 2205 samples at the device's rate.
    // The margin of 8 allows for the converter's edges, and stopping here keeps the index below
    // valid.
    ASSERT_NEAR(static_cast<double>(clip.size()), frames / 2.0, 8);
    EXPECT_NEAR(clip[clip.size() / 2], 16384, 200);

    // The game's own files hold exactly what the synthesis makes for the device.
    for (AudioType kind : {AudioType::Merge, AudioType::Click}) {
        // An exact comparison: after a change to the synthesis, these files must be made again or
        // this fails.
        auto played = loadClipFile(data_files::path("sounds/" + soundFileName(kind)));
        EXPECT_EQ(played, toPcm16(halveRate(synthesiseClip(kind)))) << soundFileName(kind);
    }
    EXPECT_EQ(soundFileName(AudioType::None), "");
    EXPECT_EQ(soundFileName(AudioType::Coin_Fly), "coin_fly.wav");
}

}  // namespace
}  // namespace ma::desktop
