/*
 * Checks and excerpts outside text byte by byte, without parsing it or recursing, so hostile
 * nesting costs no stack here.
 */
#include "engine/json_limits.h"

namespace ma::json_limits {

size_t nestingDepth(std::string_view text, size_t stopAt) {
    size_t depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and expose its brackets to the count.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                if (++depth > deepest) {
                    deepest = depth;
                    // For a limit of 256, depthWithin passes 257: the scan ends at the 257th open
                    // level, leaving the rest unread.
                    if (deepest >= stopAt) return deepest;
                }
                break;
            case ']':
            case '}':
                // Surplus closers must not wrap the unsigned depth; "]][" still gives 1.
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return deepest;
}

std::string depthError(size_t limit) {
    return "the text nests arrays or objects deeper than " + std::to_string(limit) + " levels";
}

std::string shortPrefix(std::string_view text, size_t max) {
    std::string out;
    const size_t n = std::min(text.size(), max);
    out.reserve(n + 16);
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Control bytes and bytes above ASCII are shown as '?', so a log line stays one
        // printable line whatever was sent.
        out.push_back(c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?');
    }
    // Gives the full input size: 100 bytes with max 40 yield 40 characters, then "... (100
    // bytes)".
    if (text.size() > max) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

}  // namespace ma::json_limits
