/*
 * Holds the current sound and haptics outputs as plain pointers, with recording objects standing
 * in while they are null. The setters take no ownership, so an installed output must outlive its
 * use.
 */
#include "engine/platform_outputs.h"

namespace ma {
namespace {
SoundOutput* g_sound = nullptr;
HapticsOutput* g_haptics = nullptr;
}  // namespace

RecordingSoundOutput& recordingSound() {
    static RecordingSoundOutput s;
    return s;
}
RecordingHapticsOutput& recordingHaptics() {
    static RecordingHapticsOutput h;
    return h;
}
SoundOutput& soundOutput() {
    return g_sound ? *g_sound : recordingSound();
}
HapticsOutput& hapticsOutput() {
    return g_haptics ? *g_haptics : recordingHaptics();
}
void setSoundOutput(SoundOutput* o) {
    g_sound = o;
}
void setHapticsOutput(HapticsOutput* o) {
    g_haptics = o;
}

}  // namespace ma
