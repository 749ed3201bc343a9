#pragma once
// What the platform tells about the device: a unique identifier, the model text and the
// platform name. On a desktop there is no platform identifier, so one is made once per data
// folder and kept in the store.
#include <string>

namespace ma {

/// The device's unique identifier: the override when set, else the one kept under "DeviceId",
/// made on first use from the operating system's entropy (not the game's seeded source, so
/// installs never share an id and the game's random sequence is not disturbed).
std::string deviceUniqueIdentifier();
/// Forces the identifier (reproducible runs and tests); empty clears the override.
void setDeviceIdentifierOverride(std::string id);

/// The device model text, for example "Linux x86_64".
std::string deviceModel();
/// The platform's name, for example "linux", "windows", "osx" or "android".
std::string platformName();

}  // namespace ma
