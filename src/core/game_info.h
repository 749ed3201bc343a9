#pragma once
// The game's name and version, shown by --version and sent with tracking events.
namespace ma {
inline constexpr const char* kGameName = "Merge Arena";
inline constexpr const char* kGameVersion = "0.1.0";
}  // namespace ma
