#pragma once
// Reads back what the game wrote to the log during a test.
#include <string>

#include "engine/log.h"

namespace ma::testing_support {

inline bool logged(const std::string& part) {
    for (const auto& line : log::recentLines())
        if (line.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace ma::testing_support
