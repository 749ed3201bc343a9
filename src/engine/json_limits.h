#pragma once
// Limits on JSON texts that come from outside the program (driver lines, remote values, saved
// records). The library parses iteratively but compares, copies and prints recursively, so a
// text nested a hundred thousand deep would overflow the stack later; such a text is refused
// before it is parsed.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace ma::json_limits {

/// Deepest nesting of arrays and objects accepted from outside; real texts need a handful.
inline constexpr size_t kMaxDepth = 256;

/// The deepest nesting of arrays and objects in `text`, counting no further than `stopAt`
/// (brackets inside strings do not count; the text need not be valid JSON).
size_t nestingDepth(std::string_view text, size_t stopAt = kMaxDepth + 1);

/// True when `text` nests no deeper than `limit`.
inline bool depthWithin(std::string_view text, size_t limit = kMaxDepth) {
    return nestingDepth(text, limit + 1) <= limit;
}

/// A sentence saying why `text` was refused for its depth.
std::string depthError(size_t limit = kMaxDepth);

/// Parses an outside text; nullopt with `error` set when it is too deep or not JSON.
template <class Json = nlohmann::json>
std::optional<Json> parse(std::string_view text, std::string* error = nullptr,
                          size_t limit = kMaxDepth) {
    if (!depthWithin(text, limit)) {
        if (error) *error = depthError(limit);
        return std::nullopt;
    }
    Json j = Json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) {
        if (error) *error = "the text is not valid JSON";
        return std::nullopt;
    }
    return j;
}

/// At most `max` bytes of outside input, for a log line or an error reply: long or binary
/// input is never echoed whole.
std::string shortPrefix(std::string_view text, size_t max = 40);

}  // namespace ma::json_limits
