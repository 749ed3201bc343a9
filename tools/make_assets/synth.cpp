/*
 * Builds short sounds and a music loop by mixing voices into a float buffer, then turns samples
 * into the bytes of a WAV file. synthesiseClip picks a recipe by kind: it makes a Clip of fixed
 * length, adds tones, horns, noise bursts or a pluck at chosen times, and lets finish scale the
 * sum to a peak. The samples can then go through halveRate for a lower rate, and encodeWav runs
 * them through toPcm16 itself. Noise comes from a seed held in the Clip, so a recipe gives the
 * same samples on every run, and the order of its noisy voices matters.
 */
#include "make_assets/synth.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace ma::desktop {

namespace {

constexpr float kTau = 6.28318530718f;
constexpr float kRate = static_cast<float>(kSynthRate);

// Equal temperament around note 69 at 440 Hz, where twelve steps double the pitch: note 81 gives
// 440 * 2^(12/12) = 880 Hz and note 57 gives 220 Hz.
float noteHz(int midi) {
    return 440.f * std::pow(2.f, static_cast<float>(midi - 69) / 12.f);
}

// A small mixing buffer with the few voices the sounds are made of.
struct Clip {
    // Voices add into this buffer, so overlapping notes sum and may pass 1 until finish scales
    // them.
    std::vector<float> s;
    uint32_t seed = 0x1234567u;
    explicit Clip(float seconds) : s(static_cast<size_t>(seconds * kRate), 0.f) {}
    // One step of a linear congruential generator that relies on unsigned overflow to wrap. Bits 9
    // to 23 are taken because the lowest bits of such a generator repeat quickly; 0..32767 divided
    // by 16383.5 gives 0..2, shifted to -1..1.
    float noise() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>((seed >> 9) & 0x7fff) / 16383.5f - 1.f;
    }
    // Holds the index within 0..s.size(). The voices take both loop limits from here, so one that
    // runs past the clip is cut instead of writing outside the buffer, but it then loses its end
    // fade and may click.
    size_t at(float t) const {
        return std::min(s.size(), static_cast<size_t>(std::max(0.f, t) * kRate));
    }

    /// A tone with a pitch glide and an attack / exponential decay envelope; `bright` adds
    /// harmonics (0 = sine, 1 = bell-like partials).
    void tone(float start, float length, float f0, float f1, float gain, float attack, float decay,
              float bright = 0, float vibrato = 0) {
        size_t a = at(start), b = at(start + length);
        float phase = 0;
        for (size_t i = a; i < b; ++i) {
            float t = static_cast<float>(i - a) / kRate;
            float k = t / length;
            // The glide is even in pitch, not in hertz: from 420 to 1250 the halfway frequency is
            // sqrt(420 * 1250), about 725. Both ends must be above zero, since f1 / f0 is raised
            // to a power.
            float f = f0 * std::pow(f1 / f0, k) * (1 + vibrato * std::sin(kTau * 5.5f * t));
            // Summed sample by sample because the frequency moves; frequency times time would
            // overshoot the wanted pitch during a glide.
            phase += kTau * f / kRate;
            // The 1e-4 floors keep an attack or decay of zero from dividing by zero.
            float env =
                std::min(1.f, t / std::max(attack, 1e-4f)) * std::exp(-t / std::max(decay, 1e-4f));
            // Short fade at the end so nothing clicks.
            env *= std::min(1.f, (length - t) * 200);
            float v = std::sin(phase);
            // These partials sit slightly off 2 and 4 times the base, so they drift against it as
            // in a struck bell; the upper one also dies away sooner.
            if (bright > 0)
                v += bright * (0.5f * std::sin(2.01f * phase) +
                               0.25f * std::sin(3.98f * phase) * std::exp(-t * 6));
            s[i] += v * env * gain;
        }
    }
    /// Triangle-ish soft square for game-like horns.
    void horn(float start, float length, float f, float gain, float vibrato = 0) {
        size_t a = at(start), b = at(start + length);
        float phase = 0;
        for (size_t i = a; i < b; ++i) {
            float t = static_cast<float>(i - a) / kRate;
            // Vibrato swells in over the first third of a second, so a note of 0.18 s reaches just
            // over half of it.
            phase +=
                kTau * f * (1 + vibrato * std::sin(kTau * 5 * t) * std::min(1.f, t * 3)) / kRate;
            // The weights add up to at most 1.42, which the factor 0.7 below turns into 0.994, so
            // one horn stays within its gain.
            float v = std::sin(phase) + 0.3f * std::sin(3 * phase) + 0.12f * std::sin(5 * phase);
            float env = std::min(1.f, t / 0.02f) * std::min(1.f, (length - t) / 0.08f);
            s[i] += v * env * gain * 0.7f;
        }
    }
    /// Filtered noise burst; `cutoff` 0..1 (low = dull thud, high = hiss), swept to `cutoff1`.
    void hiss(float start, float length, float gain, float cutoff, float cutoff1, float decay) {
        size_t a = at(start), b = at(start + length);
        float lp = 0;
        for (size_t i = a; i < b; ++i) {
            float t = static_cast<float>(i - a) / kRate;
            float c = cutoff + (cutoff1 - cutoff) * t / length;
            // One-pole low-pass: lp moves a share c of the way to the new noise value. With c at 1
            // the noise passes unchanged, near 0 it is smoothed to a rumble and gets quieter too.
            lp += c * (noise() - lp);
            float env = std::min(1.f, t / 0.003f) * std::exp(-t / decay) *
                        std::min(1.f, (length - t) * 200);
            s[i] += lp * env * gain;
        }
    }
    /// Plucked string (a short delay line that averages itself): the bow twang.
    void pluck(float start, float f, float length, float gain) {
        // The line holds one period, so its length sets the pitch: 44100 / 196 gives 225 samples.
        // At least two are needed for the averaging to have a neighbour.
        size_t n = std::max<size_t>(2, static_cast<size_t>(kRate / f));
        std::vector<float> line(n);
        for (auto& v : line) v = noise();
        size_t a = at(start), b = at(start + length);
        size_t j = 0;
        for (size_t i = a; i < b; ++i) {
            float t = static_cast<float>(i - a) / kRate;
            float v = line[j];
            // Averaging with the next sample wears down the high partials on each pass, and 0.996
            // drains the rest, so the string dulls as it fades.
            line[j] = 0.5f * (line[j] + line[(j + 1) % n]) * 0.996f;
            j = (j + 1) % n;
            s[i] += v * gain * std::min(1.f, (length - t) * 100);
        }
    }
    // Scales the mix so its loudest sample equals peak, which makes the gains in a recipe matter
    // only relative to each other. A silent buffer is left as it is to avoid dividing by zero. The
    // samples are moved out, so the Clip is spent afterwards.
    std::vector<float> finish(float peak) {
        float m = 0;
        for (float v : s) m = std::max(m, std::fabs(v));
        if (m > 1e-6f)
            for (auto& v : s) v *= peak / m;
        return std::move(s);
    }
};

std::vector<float> backgroundLoop() {
    // Eight bars of four beats at 100 bpm over I-vi-IV-V, soft pads and a plucked arpeggio;
    // every note ends inside the loop so it repeats without a seam.
    float beat = 0.6f;
    float bars = 8;
    // 32 beats of 0.6 s make 19.2 s. The last arpeggio note starts at 16.8 + 2.1 = 18.9 s and
    // lasts 0.29 s, ending just before the loop point.
    Clip c(bars * 4 * beat);
    // MIDI notes with the root first, because the bass below reads ch[0].
    const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    for (int bar = 0; bar < static_cast<int>(bars); ++bar) {
        const int* ch = chords[bar % 4];
        float t0 = static_cast<float>(bar) * 4 * beat;
        for (int k = 0; k < 3; ++k)
            c.tone(t0, 4 * beat - 0.02f, noteHz(ch[k] - 12), noteHz(ch[k] - 12), 0.16f, 0.4f, 3.5f);
        c.tone(t0, 2 * beat, noteHz(ch[0] - 24), noteHz(ch[0] - 24), 0.22f, 0.01f, 0.5f);
        c.tone(t0 + 2 * beat, 2 * beat - 0.02f, noteHz(ch[0] - 24), noteHz(ch[0] - 24), 0.18f,
               0.01f, 0.5f);
        static const int pattern[8] = {0, 1, 2, 1, 0, 2, 1, 2};
        for (int i = 0; i < 8; ++i) {
            // The second half of the bar repeats the chord an octave up: for the first chord the
            // notes run 60, 64, 67, 64, 72, 79, 76, 79.
            int n = ch[pattern[i]] + (i >= 4 ? 12 : 0);
            c.tone(t0 + static_cast<float>(i) * beat / 2, beat / 2 - 0.01f, noteHz(n), noteHz(n),
                   0.12f, 0.005f, 0.18f, 0.6f);
        }
        // A soft shaker on the off-beats.
        for (int i = 0; i < 4; ++i)
            c.hiss(t0 + (static_cast<float>(i) + 0.5f) * beat, 0.06f, 0.05f, 0.7f, 0.9f, 0.02f);
    }
    return c.finish(0.5f);
}

}  // namespace

// A voice's start plus length should stay within the seconds given to its Clip, so its closing
// fade is heard.
std::vector<float> synthesiseClip(AudioType kind) {
    switch (kind) {
        case AudioType::None:
            return {};
        case AudioType::BGM:
            return backgroundLoop();
        case AudioType::Shoot: {
            Clip c(0.22f);
            // The pluck fills its line with noise before the hiss draws any, so swapping the two
            // would change both sounds.
            c.pluck(0, 196, 0.2f, 0.7f);
            c.hiss(0.01f, 0.18f, 0.35f, 0.3f, 0.05f, 0.06f);
            return c.finish(0.75f);
        }
        case AudioType::MonsterAttack1: {
            Clip c(0.25f);
            c.tone(0, 0.24f, 150, 55, 1, 0.004f, 0.08f);
            c.hiss(0, 0.12f, 0.5f, 0.08f, 0.02f, 0.04f);
            return c.finish(0.8f);
        }
        case AudioType::MonsterAttack2: {
            Clip c(0.28f);
            c.hiss(0, 0.16f, 0.8f, 0.15f, 0.6f, 0.07f);
            c.tone(0.08f, 0.2f, 130, 60, 0.9f, 0.004f, 0.06f);
            return c.finish(0.8f);
        }
        case AudioType::Skill: {
            Clip c(0.34f);
            c.tone(0, 0.32f, 420, 1250, 0.6f, 0.01f, 0.15f, 0.4f, 0.02f);
            c.tone(0.03f, 0.28f, 840, 2300, 0.25f, 0.01f, 0.1f);
            c.hiss(0, 0.3f, 0.12f, 0.6f, 0.9f, 0.1f);
            return c.finish(0.7f);
        }
        case AudioType::WarriorDead: {
            Clip c(0.5f);
            c.horn(0, 0.2f, 392, 0.7f);
            c.horn(0.18f, 0.3f, 262, 0.7f, 0.02f);
            c.tone(0.18f, 0.3f, 200, 120, 0.3f, 0.01f, 0.2f);
            return c.finish(0.7f);
        }
        case AudioType::MonsterDead: {
            Clip c(0.5f);
            c.tone(0, 0.45f, 320, 55, 0.9f, 0.005f, 0.16f, 0.3f, 0.05f);
            c.hiss(0, 0.2f, 0.4f, 0.1f, 0.02f, 0.08f);
            return c.finish(0.8f);
        }
        case AudioType::CharDown: {
            Clip c(0.09f);
            c.tone(0, 0.08f, 620, 500, 0.8f, 0.001f, 0.02f);
            c.tone(0, 0.05f, 1300, 1200, 0.3f, 0.001f, 0.01f);
            return c.finish(0.6f);
        }
        case AudioType::Merge: {
            Clip c(0.6f);
            // A note, its fifth (+7) and its octave (+12) enter 80 ms apart; the last two both end
            // at 0.58 s, inside the 0.6 s clip.
            c.tone(0, 0.4f, noteHz(76), noteHz(76), 0.6f, 0.003f, 0.16f, 0.8f);
            c.tone(0.08f, 0.5f, noteHz(83), noteHz(83), 0.6f, 0.003f, 0.2f, 0.8f);
            c.tone(0.16f, 0.42f, noteHz(88), noteHz(88), 0.35f, 0.003f, 0.2f, 0.8f);
            c.hiss(0.05f, 0.4f, 0.08f, 0.8f, 0.95f, 0.15f);
            return c.finish(0.7f);
        }
        case AudioType::ArrowHit: {
            Clip c(0.12f);
            c.hiss(0, 0.05f, 0.6f, 0.5f, 0.2f, 0.012f);
            c.tone(0, 0.1f, 320, 180, 0.8f, 0.001f, 0.03f);
            return c.finish(0.7f);
        }
        case AudioType::SkillHit: {
            Clip c(0.24f);
            c.hiss(0, 0.12f, 0.7f, 0.4f, 0.1f, 0.03f);
            c.tone(0, 0.22f, 880, 620, 0.5f, 0.001f, 0.07f, 0.7f);
            return c.finish(0.7f);
        }
        case AudioType::Victory: {
            Clip c(1.7f);
            const int notes[] = {72, 76, 79, 84};
            for (int i = 0; i < 4; ++i)
                c.tone(static_cast<float>(i) * 0.12f, 0.5f, noteHz(notes[i]), noteHz(notes[i]),
                       0.5f, 0.004f, 0.25f, 0.7f);
            // The four arpeggio notes return together as a chord at 0.55 s, while the last of
            // them, begun at 0.36 s, still rings.
            for (int n : {72, 76, 79, 84})
                c.tone(0.55f, 1.1f, noteHz(n), noteHz(n), 0.3f, 0.01f, 0.6f, 0.5f);
            c.horn(0.55f, 0.9f, noteHz(60), 0.25f, 0.01f);
            c.hiss(0.5f, 0.8f, 0.06f, 0.85f, 0.95f, 0.3f);
            return c.finish(0.75f);
        }
        case AudioType::Failed: {
            Clip c(1.7f);
            const int notes[] = {67, 66, 65};
            for (int i = 0; i < 3; ++i)
                c.horn(static_cast<float>(i) * 0.32f, 0.3f, noteHz(notes[i]), 0.5f);
            // The falling horns start 0.32 s apart, so the long closing note comes in at 3 * 0.32
            // = 0.96 s.
            c.horn(0.96f, 0.7f, noteHz(64), 0.55f, 0.025f);
            c.tone(0.96f, 0.7f, noteHz(40), noteHz(38), 0.3f, 0.02f, 0.5f);
            return c.finish(0.7f);
        }
        case AudioType::Click: {
            Clip c(0.06f);
            c.tone(0, 0.05f, 1800, 1500, 0.7f, 0.0005f, 0.012f);
            c.hiss(0, 0.01f, 0.3f, 0.9f, 0.9f, 0.003f);
            return c.finish(0.55f);
        }
        case AudioType::StartBattle: {
            Clip c(0.9f);
            for (int i = 0; i < 4; ++i)
                c.tone(static_cast<float>(i) * 0.07f, 0.12f, 120, 70, 0.6f, 0.002f, 0.05f);
            c.horn(0.3f, 0.18f, noteHz(67), 0.5f);
            c.horn(0.48f, 0.4f, noteHz(72), 0.55f, 0.012f);
            c.tone(0.48f, 0.4f, 90, 50, 0.7f, 0.002f, 0.12f);
            return c.finish(0.75f);
        }
        case AudioType::UnlockChar: {
            Clip c(1.1f);
            const int notes[] = {67, 71, 74, 79, 83, 86};
            for (int i = 0; i < 6; ++i)
                c.tone(static_cast<float>(i) * 0.07f, 0.5f, noteHz(notes[i]), noteHz(notes[i]),
                       0.4f, 0.003f, 0.2f, 0.8f);
            c.tone(0.45f, 0.6f, noteHz(91), noteHz(91), 0.25f, 0.003f, 0.3f, 0.8f);
            c.hiss(0.2f, 0.8f, 0.07f, 0.85f, 0.95f, 0.3f);
            return c.finish(0.7f);
        }
        case AudioType::Coin_Fly: {
            Clip c(0.3f);
            c.tone(0, 0.08f, noteHz(83), noteHz(83), 0.6f, 0.001f, 0.05f, 0.3f);
            c.tone(0.07f, 0.22f, noteHz(88), noteHz(88), 0.6f, 0.001f, 0.1f, 0.3f);
            return c.finish(0.6f);
        }
    }
    // Reached by a value without a case above, which gets an empty clip like None.
    return {};
}

std::vector<float> halveRate(const std::vector<float>& samples) {
    // A windowed-sinc low-pass (Blackman) with its cut at 10 kHz of the 11 kHz left.
    constexpr int kHalf = 24;
    // Built on the first call and reused. The cut is stored relative to kRate, so the filter
    // expects input at that rate.
    static const std::array<float, 2 * kHalf + 1> taps = [] {
        std::array<float, 2 * kHalf + 1> h{};
        constexpr float cut = 10000.f / kRate;  // cycles per sample
        float sum = 0;
        for (int i = -kHalf; i <= kHalf; ++i) {
            float x = static_cast<float>(i);
            // At i = 0 the formula would be 0 / 0, so its limit, twice the cut, is used.
            float sinc = i == 0 ? 2 * cut : std::sin(kTau * cut * x) / (kTau / 2 * x);
            float w =
                0.42f + 0.5f * std::cos(kTau / 2 * x / kHalf) + 0.08f * std::cos(kTau * x / kHalf);
            h[static_cast<size_t>(i + kHalf)] = sinc * w;
            sum += sinc * w;
        }
        for (auto& v : h) v /= sum;  // unity gain for low tones
        return h;
    }();
    // Rounded up: 5 samples give 3, 4 give 2 and none give none. Output o is centred on input 2 *
    // o.
    std::vector<float> out((samples.size() + 1) / 2);
    auto n = static_cast<long>(samples.size());
    for (size_t o = 0; o < out.size(); ++o) {
        long c = static_cast<long>(o) * 2;
        float acc = 0;
        for (int k = -kHalf; k <= kHalf; ++k) {
            long i = c + k;
            // Samples beyond either end count as silence, so the first and last few outputs are
            // weakened; the filter does not wrap round for a loop.
            if (i >= 0 && i < n)
                acc += taps[static_cast<size_t>(k + kHalf)] * samples[static_cast<size_t>(i)];
        }
        out[o] = acc;
    }
    return out;
}

// Scaling by 32767 keeps both signs alike, so -1 becomes -32767 and 0.5 becomes 16384. The clamp
// matters because the low-pass can overshoot the peak, and a larger value would not fit 16 bits.
std::vector<int16_t> toPcm16(const std::vector<float>& samples) {
    std::vector<int16_t> out(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        out[i] = static_cast<int16_t>(std::lround(std::clamp(samples[i], -1.f, 1.f) * 32767));
    return out;
}

std::vector<uint8_t> encodeWav(const std::vector<float>& samples, int rate) {
    std::vector<uint8_t> out;
    // Bytes go out lowest first by shifting, as WAV requires, whatever the byte order of the
    // machine.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&](uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(t[i]));
    };
    uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    tag("RIFF");
    // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
    // data header make 36. For 100 samples data is 200, this field 236 and the file 244 bytes.
    put32(36 + data);
    tag("WAVE");
    tag("fmt ");
    // A format chunk of 16 bytes: PCM, one channel, rate, bytes per second, bytes per sample
    // frame, bits per sample.
    put32(16);
    put16(1);
    put16(1);
    put32(static_cast<uint32_t>(rate));
    put32(static_cast<uint32_t>(rate) * 2);
    put16(2);
    put16(16);
    tag("data");
    put32(data);
    for (int16_t v : toPcm16(samples)) put16(static_cast<uint16_t>(v));
    return out;
}

}  // namespace ma::desktop
