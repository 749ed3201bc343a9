#pragma once
// Plain records to and from JSON: members are written compactly in declaration order,
// missing members keep their defaults, unknown members are ignored. Floats are written from
// float values so 1.15 stays 1.15. A malformed text, or a member of the wrong type, makes
// the whole parse fail (nothing half-applied), with the reason.
//
//   struct EnemyData { int pos = 0; std::string id; };
//   MA_JSON_RECORD(EnemyData, pos, id)
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace ma {

using OrderedJson = nlohmann::ordered_json;

#define MA_JSON_TO_MEMBER(member) j[#member] = r.member;
#define MA_JSON_FROM_MEMBER(member)                                  \
    if (auto it = j.find(#member); it != j.end() && !it->is_null()) \
        it->get_to(r.member);

/// Defines ordered to_json/from_json for a plain record (in the record's namespace).
#define MA_JSON_RECORD(Type, ...)                                                         \
    inline void to_json(::nlohmann::ordered_json& j, const Type& r) {                    \
        j = ::nlohmann::ordered_json::object();                                           \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(MA_JSON_TO_MEMBER, __VA_ARGS__))         \
    }                                                                                     \
    inline void from_json(const ::nlohmann::ordered_json& j, Type& r) {                  \
        if (!j.is_object()) throw ::nlohmann::ordered_json::type_error::create(           \
            302, std::string("expected an object for ") + #Type, &j);                      \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(MA_JSON_FROM_MEMBER, __VA_ARGS__))       \
    }

/// Parses a record; nullopt (and the reason in `error`) on malformed text or wrong types.
template <class T>
std::optional<T> parseRecord(std::string_view text, std::string* error = nullptr) {
    try {
        auto j = OrderedJson::parse(text.begin(), text.end());
        T r{};
        from_json(j, r);
        return r;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

/// Compact JSON text of a record, members in declaration order.
template <class T>
std::string toJsonText(const T& record) {
    OrderedJson j;
    to_json(j, record);
    return j.dump();
}

}  // namespace ma
