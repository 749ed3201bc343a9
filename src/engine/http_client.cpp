// Temporary client that fails every request; replaced by the curl implementation.
#include "engine/http_client.h"

#include <deque>

namespace ma {

struct HttpClient::Impl {
    uint64_t next = 1;
    std::deque<std::pair<uint64_t, Callback>> queue;
    bool offline = false;
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {}
HttpClient::~HttpClient() = default;

uint64_t HttpClient::send(HttpRequest, Callback done) {
    uint64_t id = impl_->next++;
    impl_->queue.emplace_back(id, std::move(done));
    return id;
}
uint64_t HttpClient::get(const std::string& url, Callback done, double timeoutSeconds) {
    HttpRequest r;
    r.url = url;
    r.timeoutSeconds = timeoutSeconds;
    return send(std::move(r), std::move(done));
}
uint64_t HttpClient::post(const std::string& url, std::string body,
                          std::vector<std::pair<std::string, std::string>> headers, Callback done,
                          double timeoutSeconds) {
    HttpRequest r;
    r.method = "POST";
    r.url = url;
    r.body = std::move(body);
    r.headers = std::move(headers);
    r.timeoutSeconds = timeoutSeconds;
    return send(std::move(r), std::move(done));
}
void HttpClient::poll() {
    auto q = std::move(impl_->queue);
    impl_->queue.clear();
    for (auto& [id, cb] : q) {
        HttpResponse r;
        r.error = "The HTTP client is not available.";
        if (cb) cb(r);
    }
}
void HttpClient::cancel(uint64_t id) {
    for (auto it = impl_->queue.begin(); it != impl_->queue.end(); ++it)
        if (it->first == id) { impl_->queue.erase(it); return; }
}
size_t HttpClient::pending() const { return impl_->queue.size(); }
void HttpClient::setOffline(bool o) { impl_->offline = o; }
bool HttpClient::offline() const { return impl_->offline; }
uint64_t HttpClient::sentCount() const { return 0; }

}  // namespace ma
