/*
 * Answers who and what the device is. The identifier comes from the override, then the store, then
 * a new random one that is saved; the model and platform texts are worked out on each call.
 */
#include "engine/device_info.h"

#include <sys/utsname.h>

#include <random>

#include "engine/engine.h"

namespace ma {

namespace {
constexpr const char* kDeviceIdKey = "DeviceId";
std::string g_override;

std::string makeIdentifier() {
    std::random_device entropy;
    std::uniform_int_distribution<int> digit(0, 15);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 32; ++i) id.push_back(kHex[digit(entropy)]);
    return id;
}
}  // namespace

std::string deviceUniqueIdentifier() {
    // Tested before the store is touched, so an overridden run neither reads nor writes a saved
    // identifier.
    if (!g_override.empty()) return g_override;
    auto& kv = store();
    std::string id = kv.getString(kDeviceIdKey, "");
    // An empty saved value counts as missing and is replaced.
    if (id.empty()) {
        id = makeIdentifier();
        kv.setString(kDeviceIdKey, id);
    }
    return id;
}

void setDeviceIdentifierOverride(std::string id) {
    g_override = std::move(id);
}

std::string deviceModel() {
    utsname info{};
    if (uname(&info) != 0) return "Desktop";
    return std::string(info.sysname) + " " + info.machine;
}

std::string platformName() {
#if defined(__ANDROID__)
    return "android";
#elif defined(__APPLE__)
    return "osx";
#elif defined(_WIN32)
    return "windows";
#elif defined(__linux__)
    return "linux";
#else
    return "desktop";
#endif
}

}  // namespace ma
