/*
 * Keeps the contributors to the driver's state snapshot and runs them in order.
 */
#include "engine/driver_hooks.h"

#include <algorithm>

namespace ma {

DriverStateProviders::Token DriverStateProviders::add(Provider provider) {
    // Tokens count up from 1 and are not handed out again, so an old token cannot remove a later
    // provider.
    Token t = next_++;
    providers_.emplace_back(t, std::move(provider));
    return t;
}

void DriverStateProviders::remove(Token token) {
    std::erase_if(providers_, [token](const auto& p) { return p.first == token; });
}

void DriverStateProviders::fill(nlohmann::ordered_json& snapshot) const {
    auto copy = providers_;  // a provider may remove itself
    for (auto& [token, provider] : copy)
        if (provider) provider(snapshot);
}

}  // namespace ma
