/*
 * Serves key and value settings taken from a JSON object fetched over HTTP. Values pass through
 * two stages: a successful fetch fills fetched_, then activate() copies it to active_, which the
 * getters read, and saves it for the next start. A failed or malformed response leaves both sets
 * as they were. Callers therefore fetch, wait for the completion callback and then activate. The
 * getters convert between JSON types and fall back to an empty string, 0 or false.
 */
#include "services/local_remote_config_service.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/data_files.h"
#include "engine/engine.h"
#include "engine/json_limits.h"
#include "engine/log.h"

namespace ma {

namespace {

// Saturates instead of wrapping: 3000000000 becomes 2147483647.
int32_t clampToInt(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

LocalRemoteConfigService::LocalRemoteConfigService(std::string url) : url_(std::move(url)) {
    if (url_.empty()) url_ = defaultUrl();
    // Loads the values saved by the last activation, so the getters have answers before the first
    // fetch.
    loadActive();
}

LocalRemoteConfigService::~LocalRemoteConfigService() {
    // Callbacks hold this object: a fetch still running must never report to it.
    if (Engine::exists())
        for (uint64_t id : pending_) http().cancel(id);
}

std::string LocalRemoteConfigService::defaultUrl() {
    return data_files::fileUrl(data_files::path("remote-config.json"));
}

void LocalRemoteConfigService::loadActive() {
    std::string text = store().getString(kStoreKey, "");
    if (text.empty()) return;
    std::string why;
    auto j = json_limits::parse(text, &why);
    if (!j || !j->is_object()) {
        log::error("The saved remote configuration is damaged (" +
                   (j ? std::string("not a JSON object") : why) +
                   "); starting without remote values.");
        return;
    }
    for (auto& [key, value] : j->items()) active_[key] = value;
}

void LocalRemoteConfigService::checkDependencies(std::function<void(DependencyStatus)> done) {
    if (done) done(DependencyStatus::Available);
}

void LocalRemoteConfigService::fetch(double cacheSeconds, std::function<void(FetchOutcome)> done) {
    // The cache counts only after a success; after a failure the next call goes out again. With
    // cacheSeconds 3600 and a success 600 seconds ago, the call completes without a request, while
    // 0 always fetches. A cached completion brings no new values to activate.
    if (cacheSeconds > 0 && info_.lastFetchStatus == LastFetchStatus::Success &&
        calendar().now().secondsSince(info_.fetchTime) < cacheSeconds) {
        if (done) done(FetchOutcome::Completed);
        return;
    }
    info_.lastFetchStatus = LastFetchStatus::Pending;
    // The request id is known only once get() has returned, so the callback reads it through a
    // shared cell that the assignment fills in.
    auto id = std::make_shared<uint64_t>(0);
    *id = http().get(
        url_,
        [this, id, done](const HttpResponse& r) { onResponse(*id, r.ok, r.error, r.body, done); },
        30, kMaxBodyBytes);
    pending_.push_back(*id);
}

void LocalRemoteConfigService::onResponse(uint64_t id, bool ok, const std::string& error,
                                          const std::string& body,
                                          const std::function<void(FetchOutcome)>& done) {
    pending_.erase(std::remove(pending_.begin(), pending_.end(), id), pending_.end());
    // The status is updated before the callback runs, so the caller already sees the failure in
    // info_.
    auto fail = [&](const std::string& line) {
        log::error(line);
        info_.lastFetchStatus = LastFetchStatus::Failure;
        info_.lastFetchFailureReason = FetchFailureReason::Error;
        if (done) done(FetchOutcome::Faulted);
    };
    if (!ok) {
        fail("Could not fetch the remote configuration from " + url_ + ": " + error +
             " The previous values stay active.");
        return;
    }
    std::string why;
    auto parsed = json_limits::parse(body, &why);
    if (!parsed) {
        fail("The remote configuration from " + url_ + " is refused (" + why +
             "); the previous values stay active.");
        return;
    }
    const nlohmann::json& j = *parsed;
    if (!j.is_object()) {
        fail("The remote configuration from " + url_ +
             " is not a JSON object of key and value; the previous values stay active.");
        return;
    }
    // Reached only after all checks have passed. The new set replaces the old one and is not
    // merged, so a key missing from the response disappears on activation.
    fetched_.clear();
    for (auto& [key, value] : j.items()) fetched_[key] = value;
    hasFetched_ = true;
    info_.lastFetchStatus = LastFetchStatus::Success;
    info_.lastFetchFailureReason = FetchFailureReason::Unknown;
    info_.fetchTime = calendar().now();
    if (done) done(FetchOutcome::Completed);
}

// Feeds a body through the same checks as a real response. Capturing the local by reference works
// because onResponse calls the callback before it returns on each path.
FetchOutcome LocalRemoteConfigService::receive(const std::string& body) {
    FetchOutcome outcome = FetchOutcome::Faulted;
    onResponse(0, true, "", body, [&outcome](FetchOutcome o) { outcome = o; });
    return outcome;
}

void LocalRemoteConfigService::activate(std::function<void(bool)> done) {
    if (!hasFetched_) {
        if (done) done(false);
        return;
    }
    // Each fetch can be activated once; a second call without a new fetch reports false.
    hasFetched_ = false;
    active_ = fetched_;
    // Saved as one JSON object under a single key, the form loadActive() expects.
    nlohmann::json all = nlohmann::json::object();
    for (auto& [key, value] : active_) all[key] = value;
    store().setString(kStoreKey, all.dump());
    if (done) done(true);
}

// The pointer leads into active_ and is valid only until activate() replaces the map.
const nlohmann::json* LocalRemoteConfigService::find(const std::string& key) const {
    auto it = active_.find(key);
    return it == active_.end() ? nullptr : &it->second;
}

std::string LocalRemoteConfigService::getString(const std::string& key) const {
    const auto* v = find(key);
    // A JSON null reads like a missing key. Other non-text values come back as JSON text, so 5
    // gives "5" and true gives "true".
    if (!v || v->is_null()) return "";
    if (v->is_string()) return v->get<std::string>();
    return v->dump();
}

int32_t LocalRemoteConfigService::getInt(const std::string& key) const {
    const auto* v = find(key);
    if (!v) return 0;
    if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
    // Tested before the signed case because is_number_integer() is also true for unsigned values,
    // and reading one above the int64 range as signed would turn it negative instead of clamping
    // it to the maximum.
    if (v->is_number_unsigned()) {
        uint64_t u = v->get<uint64_t>();
        return u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
                   ? std::numeric_limits<int32_t>::max()
                   : static_cast<int32_t>(u);
    }
    if (v->is_number_integer()) return clampToInt(v->get<int64_t>());
    if (v->is_number_float()) {
        // Drops the fraction towards zero, so -2.7 gives -2. The limits are checked before the
        // cast because converting an out-of-range double to an integer is undefined.
        double d = std::trunc(v->get<double>());
        if (d >= static_cast<double>(std::numeric_limits<int32_t>::max()))
            return std::numeric_limits<int32_t>::max();
        if (d <= static_cast<double>(std::numeric_limits<int32_t>::min()))
            return std::numeric_limits<int32_t>::min();
        return static_cast<int32_t>(d);
    }
    if (v->is_string()) {
        const auto& s = v->get_ref<const std::string&>();
        int64_t n = 0;
        auto r = std::from_chars(s.data(), s.data() + s.size(), n);
        // The whole text must be a number: "42" gives 42, while "42px", " 42" and an empty text
        // fall through to 0.
        if (r.ec == std::errc{} && r.ptr == s.data() + s.size()) return clampToInt(n);
    }
    return 0;
}

bool LocalRemoteConfigService::getBool(const std::string& key) const {
    const auto* v = find(key);
    if (!v) return false;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_number()) return v->get<double>() != 0;
    if (v->is_string()) {
        const auto& s = v->get_ref<const std::string&>();
        // Only these two exact spellings count as true; "True" and "yes" give false.
        return s == "true" || s == "1";
    }
    return false;
}

}  // namespace ma
