#pragma once
// The desktop's remote configuration: fetches a JSON object of key -> value from a URL
// (http, https or file), and keeps the activated values in the save so a value fetched in one
// run is active from the first frame of the next.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "boot/remote_config_service.h"

namespace ma {

class LocalRemoteConfigService : public IRemoteConfigService {
public:
    /// Save key of the activated values (a JSON object text).
    static constexpr const char* kStoreKey = "__remote_config_active";
    /// Largest configuration fetched: real ones are a few kilobytes; a larger body is stopped,
    /// never parsed and never stored in the save.
    static constexpr size_t kMaxBodyBytes = 512 * 1024;

    /// An empty URL means the shipped data/remote-config.json.
    explicit LocalRemoteConfigService(std::string url = {});
    ~LocalRemoteConfigService() override;
    LocalRemoteConfigService(const LocalRemoteConfigService&) = delete;
    LocalRemoteConfigService& operator=(const LocalRemoteConfigService&) = delete;

    static std::string defaultUrl();
    const std::string& url() const { return url_; }

    /// Nothing to check on a desktop: reports Available at once.
    void checkDependencies(std::function<void(DependencyStatus)> done) override;
    void fetch(double cacheSeconds, std::function<void(FetchOutcome)> done) override;
    FetchInfo fetchInfo() const override { return info_; }
    void activate(std::function<void(bool)> done) override;

    /// Strings as they are, numbers and flags as their JSON text, objects and arrays as
    /// compact JSON.
    std::string getString(const std::string& key) const override;
    /// Whole numbers clamped to 32 bits, fractions truncated, flags 0/1, integer texts parsed.
    int32_t getInt(const std::string& key) const override;
    /// Flags as they are, numbers when non-zero, the texts "true" and "1".
    bool getBool(const std::string& key) const override;

    size_t activeCount() const { return active_.size(); }

    /// The last step of a fetch on its own: takes `body` as the server's answer (checked and
    /// kept for activation exactly as a fetched one). For readers of outside data that have
    /// the text already, such as the fuzz targets.
    FetchOutcome receive(const std::string& body);

private:
    void loadActive();
    void onResponse(uint64_t id, bool ok, const std::string& error, const std::string& body,
                    const std::function<void(FetchOutcome)>& done);
    const nlohmann::json* find(const std::string& key) const;

    std::string url_;
    FetchInfo info_;
    std::map<std::string, nlohmann::json> fetched_;
    std::map<std::string, nlohmann::json> active_;
    bool hasFetched_ = false;
    std::vector<uint64_t> pending_;
};

}  // namespace ma
