#pragma once
// Plain records to and from JSON: members are written compactly in declaration order,
// missing members keep their defaults, unknown members are ignored. Floats are written from
// float values so 1.15 stays 1.15. A malformed text, a text nested deeper than the outside
// limit, a member of the wrong type, or a number that does not fit its member (5.7e85 into an
// int, 1e300 into a float) makes the whole parse fail (nothing half-applied), with the reason.
//
//   struct EnemyData { int pos = 0; std::string id; };
//   MA_JSON_RECORD(EnemyData, pos, id)
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/json_limits.h"

namespace ma {

using OrderedJson = nlohmann::ordered_json;

namespace json_record_detail {

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

[[noreturn]] inline void refuse(const char* member, const std::string& why) {
    throw std::invalid_argument(std::string("member \"") + member + "\" " + why);
}

/// Reads one member, refusing numbers its type cannot hold instead of converting them with
/// undefined results.
template <class J, class T>
void readValue(const J& j, T& out, const char* member) {
    if constexpr (std::is_same_v<T, bool>) {
        j.get_to(out);
    } else if constexpr (std::is_integral_v<T>) {
        using Lim = std::numeric_limits<T>;
        if (j.is_number_unsigned()) {
            const auto u = j.template get<uint64_t>();
            if (u > static_cast<uint64_t>(Lim::max())) refuse(member, "is too large");
            out = static_cast<T>(u);
        } else if (j.is_number_integer()) {
            const auto i = j.template get<int64_t>();
            if (i < static_cast<int64_t>(Lim::min()) ||
                (i > 0 && static_cast<uint64_t>(i) > static_cast<uint64_t>(Lim::max())))
                refuse(member, "is out of range");
            out = static_cast<T>(i);
        } else if (j.is_number_float()) {
            const double d = std::trunc(j.template get<double>());
            if (!std::isfinite(d) || d < static_cast<double>(Lim::min()) ||
                d >= static_cast<double>(Lim::max()) + 1.0)
                refuse(member, "is out of range");
            out = static_cast<T>(d);
        } else {
            refuse(member, "must be a number");
        }
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!j.is_number()) refuse(member, "must be a number");
        const double d = j.template get<double>();
        if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<T>::max()))
            refuse(member, "is out of range");
        out = static_cast<T>(d);
    } else if constexpr (IsVector<T>::value) {
        if (!j.is_array()) refuse(member, "must be an array");
        T items;
        items.reserve(j.size());
        for (const auto& e : j) {
            typename T::value_type item{};
            readValue(e, item, member);
            items.push_back(std::move(item));
        }
        out = std::move(items);
    } else {
        j.get_to(out);
    }
}

}  // namespace json_record_detail

#define MA_JSON_TO_MEMBER(member) j[#member] = r.member;
#define MA_JSON_FROM_MEMBER(member)                                 \
    if (auto it = j.find(#member); it != j.end() && !it->is_null()) \
        ::ma::json_record_detail::readValue(*it, r.member, #member);

/// Defines ordered to_json/from_json for a plain record (in the record's namespace).
#define MA_JSON_RECORD(Type, ...)                                                   \
    inline void to_json(::nlohmann::ordered_json& j, const Type& r) {               \
        j = ::nlohmann::ordered_json::object();                                     \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(MA_JSON_TO_MEMBER, __VA_ARGS__))   \
    }                                                                               \
    inline void from_json(const ::nlohmann::ordered_json& j, Type& r) {             \
        if (!j.is_object())                                                         \
            throw ::nlohmann::ordered_json::type_error::create(                     \
                302, std::string("expected an object for ") + #Type, &j);           \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(MA_JSON_FROM_MEMBER, __VA_ARGS__)) \
    }

/// Parses a record; nullopt (and the reason in `error`) on malformed text or wrong types.
template <class T>
std::optional<T> parseRecord(std::string_view text, std::string* error = nullptr) {
    if (!json_limits::depthWithin(text)) {
        if (error) *error = json_limits::depthError();
        return std::nullopt;
    }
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
