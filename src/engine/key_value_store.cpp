// Temporary in-memory store; replaced by the SQLite implementation.
#include "engine/key_value_store.h"

#include <charconv>
#include <cstdio>
#include <map>

namespace ma {

struct KeyValueStore::Impl {
    std::string path;
    std::map<std::string, StoredValue> values;
};

KeyValueStore::KeyValueStore(const std::string& path) : impl_(std::make_unique<Impl>()) { impl_->path = path; }
KeyValueStore::~KeyValueStore() = default;

int32_t KeyValueStore::getInt(const std::string& key, int32_t def) const {
    auto it = impl_->values.find(key);
    if (it == impl_->values.end()) return def;
    if (auto* v = std::get_if<int32_t>(&it->second)) return *v;
    return def;
}
float KeyValueStore::getFloat(const std::string& key, float def) const {
    auto it = impl_->values.find(key);
    if (it == impl_->values.end()) return def;
    if (auto* v = std::get_if<float>(&it->second)) return *v;
    if (auto* v = std::get_if<int32_t>(&it->second)) return static_cast<float>(*v);
    return def;
}
std::string KeyValueStore::getString(const std::string& key, const std::string& def) const {
    auto it = impl_->values.find(key);
    if (it == impl_->values.end()) return def;
    if (auto* v = std::get_if<std::string>(&it->second)) return *v;
    return def;
}
double KeyValueStore::getDoubleText(const std::string& key, double def) const {
    std::string s = getString(key, "");
    if (s.empty()) return def;
    double d = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    return r.ec == std::errc{} ? d : def;
}
void KeyValueStore::setInt(const std::string& key, int32_t value) { impl_->values[key] = value; }
void KeyValueStore::setFloat(const std::string& key, float value) { impl_->values[key] = value; }
void KeyValueStore::setString(const std::string& key, const std::string& value) { impl_->values[key] = value; }
void KeyValueStore::setDoubleText(const std::string& key, double value) { setString(key, shortestNumberText(value)); }
bool KeyValueStore::hasKey(const std::string& key) const { return impl_->values.count(key) > 0; }
std::optional<StoredValue> KeyValueStore::get(const std::string& key) const {
    auto it = impl_->values.find(key);
    if (it == impl_->values.end()) return std::nullopt;
    return it->second;
}
void KeyValueStore::deleteKey(const std::string& key) { impl_->values.erase(key); }
void KeyValueStore::deleteAll() { impl_->values.clear(); }
std::vector<std::string> KeyValueStore::keys() const {
    std::vector<std::string> k;
    for (auto& [key, v] : impl_->values) k.push_back(key);
    return k;
}
const std::string& KeyValueStore::path() const { return impl_->path; }

std::string shortestNumberText(double value) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}
std::string shortestNumberText(float value) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

}  // namespace ma
