#pragma once
// What the automation driver needs from parts of the program it does not know: the
// renderer's screenshot, extra state fields and extra commands. Modules fill
// these in when they are set up and clear them when they go away; the driver answers with a
// clear error for whatever is still missing.
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace ma {

/// Contributors to the driver's state snapshot, run in the order they were added.
class DriverStateProviders {
public:
    using Provider = std::function<void(nlohmann::ordered_json& snapshot)>;
    using Token = uint64_t;

    Token add(Provider provider);
    void remove(Token token);
    /// Lets every provider add its fields to the snapshot.
    void fill(nlohmann::ordered_json& snapshot) const;
    size_t size() const { return providers_.size(); }

private:
    std::vector<std::pair<Token, Provider>> providers_;
    Token next_ = 1;
};

/// Hooks the driver calls; empty until the module that can answer sets them.
struct DriverHooks {
    /// Draws the current frame into a PNG file; width and height come in as the size of the
    /// window to draw as (0: 1080 x 1920) and go out as the picture's size, or an error
    /// sentence is given. Set by the renderer.
    std::function<bool(const std::string& file, int& width, int& height, std::string& error)>
        screenshot;

    DriverStateProviders state;

    /// A command of a module's own ("ads"): gets the whole request object, fills the reply
    /// (without "ok") or returns false with an error sentence, changing nothing.
    using Command = std::function<bool(const nlohmann::json& request, nlohmann::ordered_json& reply,
                                       std::string& error)>;
    std::map<std::string, Command> commands;
};

}  // namespace ma
