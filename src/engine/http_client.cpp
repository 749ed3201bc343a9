#include "engine/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "engine/log.h"

namespace ma {

namespace {

// curl_global_init is not thread-safe and must run once before any handle exists.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            log::error("The network library could not be started; requests will fail.");
    });
}

// How a transfer's body was cut short by the client itself.
enum class BodyStop { None, NotWanted, TooLarge };

std::string shortUrl(const std::string& url) {
    return url.size() <= 120 ? url : url.substr(0, 120) + "...";
}

long toMilliseconds(double seconds) {
    if (!(seconds > 0)) return 0;  // 0 means no limit to curl
    return static_cast<long>(std::min(std::ceil(seconds * 1000.0), 2147483647.0));
}

// A header line must stay one line: a line break in a name or value would let the text
// add headers (or a second request) of its own.
bool validHeader(const std::string& name, const std::string& value) {
    if (name.empty()) return false;
    for (char c : name)
        if (c == ':' || c == '\r' || c == '\n' || c == ' ' || c == '\t' || c == '\0') return false;
    return value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

HttpResponse failure(int code, std::string error) {
    HttpResponse r;
    r.transportCode = code;
    r.error = std::move(error);
    return r;
}

}  // namespace

struct HttpClient::Impl {
    // One request handed to curl, with the buffers curl reads from and writes to.
    struct Transfer {
        uint64_t id = 0;
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        Callback done;
        std::string requestBody;  // curl reads the POST body from here while sending
        std::string responseBody;
        std::string url;
        size_t maxBody = kDefaultMaxBodyBytes;
        BodyStop stopped = BodyStop::None;
        char errorText[CURL_ERROR_SIZE] = {};
    };

    // Returning less than was given makes curl stop the transfer: a body past its cap is
    // never held in memory.
    static size_t appendBody(char* data, size_t size, size_t count, void* target) {
        auto* t = static_cast<Transfer*>(target);
        const size_t n = size * count;
        if (n == 0) return 0;
        if (t->maxBody == 0) {
            t->stopped = BodyStop::NotWanted;
            return 0;
        }
        if (t->responseBody.size() + n > t->maxBody) {
            t->stopped = BodyStop::TooLarge;
            return 0;
        }
        t->responseBody.append(data, n);
        return n;
    }
    // A request whose outcome is known and whose callback is still to run.
    struct Finished {
        uint64_t id = 0;
        Callback done;
        HttpResponse response;
    };

    CURLM* multi = nullptr;
    uint64_t nextId = 1;
    uint64_t sent = 0;
    bool offline = false;
    bool polling = false;
    std::map<uint64_t, std::unique_ptr<Transfer>> transfers;
    std::vector<Finished> ready;  // reported at the next poll
    std::vector<Finished>* dispatching = nullptr;

    Impl() {
        initCurlOnce();
        multi = curl_multi_init();
        if (!multi)
            log::error("The network library could not start a session; requests will fail.");
    }

    ~Impl() {
        for (auto& entry : transfers) release(*entry.second);
        if (multi) curl_multi_cleanup(multi);
    }

    void release(Transfer& t) {
        if (t.easy) {
            if (multi) curl_multi_remove_handle(multi, t.easy);
            curl_easy_cleanup(t.easy);
            t.easy = nullptr;
        }
        curl_slist_free_all(t.headers);
        t.headers = nullptr;
    }

    void failLater(uint64_t id, Callback done, HttpResponse response) {
        ready.push_back({id, std::move(done), std::move(response)});
    }

    uint64_t start(HttpRequest request, Callback done) {
        const uint64_t id = nextId++;
        if (offline) {
            failLater(id, std::move(done),
                      failure(CURLE_COULDNT_CONNECT,
                              "Couldn't connect to server (the game is offline)."));
            return id;
        }
        if (request.method != "GET" && request.method != "POST") {
            failLater(id, std::move(done),
                      failure(CURLE_UNSUPPORTED_PROTOCOL,
                              "The request method " + request.method + " is not supported."));
            return id;
        }
        auto t = std::make_unique<Transfer>();
        t->id = id;
        t->done = std::move(done);
        for (const auto& [name, value] : request.headers) {
            if (!validHeader(name, value)) {
                failLater(id, std::move(t->done),
                          failure(CURLE_BAD_FUNCTION_ARGUMENT,
                                  "The request header '" + name +
                                      "' is not a valid header line; the request was not sent."));
                release(*t);
                return id;
            }
            // "Name;" is how curl sends a header with an empty value ("Name:" removes it).
            std::string line = value.empty() ? name + ";" : name + ": " + value;
            curl_slist* grown = curl_slist_append(t->headers, line.c_str());
            if (!grown) {
                failLater(id, std::move(t->done),
                          failure(CURLE_OUT_OF_MEMORY, "Out of memory while building a request."));
                release(*t);
                return id;
            }
            t->headers = grown;
        }
        t->easy = multi ? curl_easy_init() : nullptr;
        if (!t->easy) {
            failLater(id, std::move(t->done),
                      failure(CURLE_FAILED_INIT, "The network library could not start a request."));
            release(*t);
            return id;
        }
        CURL* e = t->easy;
        curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,file");
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorText);
        t->url = request.url;
        t->maxBody = request.maxBodyBytes;
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::appendBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        // A body announced as too large is refused before any of it is read.
        if (request.maxBodyBytes > 0)
            curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE,
                             static_cast<curl_off_t>(request.maxBodyBytes));
        curl_easy_setopt(e, CURLOPT_USERAGENT, "merge-arena");
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, request.verifyPeer ? 1L : 0L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, request.verifyPeer ? 2L : 0L);
        const long timeout = toMilliseconds(request.timeoutSeconds);
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeout);
        // Without a connect limit an unreachable host would hold the request for minutes
        // when the caller asked for no overall limit.
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                         timeout > 0 ? std::min(timeout, 10000L) : 10000L);
        if (t->headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
        if (request.method == "POST") {
            t->requestBody = std::move(request.body);
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->requestBody.data());
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(t->requestBody.size()));
        }
        CURLMcode added = curl_multi_add_handle(multi, e);
        if (added != CURLM_OK) {
            failLater(id, std::move(t->done),
                      failure(CURLE_FAILED_INIT, std::string("The request could not be started (") +
                                                     curl_multi_strerror(added) + ")."));
            release(*t);
            return id;
        }
        ++sent;
        transfers.emplace(id, std::move(t));
        return id;
    }

    HttpResponse result(Transfer& t, CURLcode code) {
        HttpResponse r;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
        // Stopping at the first byte of a body nobody wants is the transfer done.
        if (code == CURLE_WRITE_ERROR && t.stopped == BodyStop::NotWanted) code = CURLE_OK;
        r.transportCode = static_cast<int>(code);
        if ((code == CURLE_WRITE_ERROR && t.stopped == BodyStop::TooLarge) ||
            code == CURLE_FILESIZE_EXCEEDED) {
            r.error = "The response is larger than " + std::to_string(t.maxBody) +
                      " bytes; it was stopped and dropped unread.";
            log::warning("HTTP: the response from " + shortUrl(t.url) + " is larger than " +
                         std::to_string(t.maxBody) + " bytes; the transfer was stopped.");
            return r;
        }
        r.body = std::move(t.responseBody);
        if (code != CURLE_OK) {
            std::string detail = t.errorText;
            while (!detail.empty() && (detail.back() == '\n' || detail.back() == '.'))
                detail.pop_back();
            r.error = curl_easy_strerror(code);
            if (!detail.empty()) r.error += " (" + detail + ")";
            r.error += ".";
            return r;
        }
        const char* scheme = nullptr;
        curl_easy_getinfo(t.easy, CURLINFO_SCHEME, &scheme);
        const std::string s = scheme ? scheme : "";
        const bool http = s == "HTTP" || s == "HTTPS" || s == "http" || s == "https";
        if (http && r.status >= 400) {
            r.error = "HTTP error " + std::to_string(r.status);
            return r;
        }
        r.ok = true;
        return r;
    }

    void poll() {
        if (polling) return;  // a callback that polls again would re-enter the dispatch
        polling = true;
        std::vector<Finished> batch = std::move(ready);
        ready.clear();
        if (multi && !transfers.empty()) {
            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg != CURLMSG_DONE) continue;
                CURL* easy = message->easy_handle;
                const CURLcode code = message->data.result;
                Transfer* t = nullptr;
                curl_easy_getinfo(easy, CURLINFO_PRIVATE, &t);
                if (!t) continue;
                Finished f{t->id, std::move(t->done), result(*t, code)};
                auto it = transfers.find(t->id);
                release(*t);
                if (it != transfers.end()) transfers.erase(it);
                batch.push_back(std::move(f));
            }
        }
        // Callbacks may send or cancel; new requests land in `ready` for the next poll and a
        // cancel of one still in this batch clears its callback here.
        dispatching = &batch;
        struct Reset {
            Impl* self;
            ~Reset() {
                self->dispatching = nullptr;
                self->polling = false;
            }
        } reset{this};
        for (auto& f : batch) {
            Callback done = std::move(f.done);
            f.done = nullptr;
            if (done) done(f.response);
        }
    }

    void cancel(uint64_t id) {
        if (auto it = transfers.find(id); it != transfers.end()) {
            release(*it->second);
            transfers.erase(it);
        }
        std::erase_if(ready, [id](const Finished& f) { return f.id == id; });
        if (dispatching)
            for (auto& f : *dispatching)
                if (f.id == id) f.done = nullptr;
    }
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {}
HttpClient::~HttpClient() = default;

uint64_t HttpClient::send(HttpRequest request, Callback done) {
    return impl_->start(std::move(request), std::move(done));
}

uint64_t HttpClient::get(const std::string& url, Callback done, double timeoutSeconds,
                         size_t maxBodyBytes) {
    HttpRequest r;
    r.url = url;
    r.timeoutSeconds = timeoutSeconds;
    r.maxBodyBytes = maxBodyBytes;
    return send(std::move(r), std::move(done));
}

uint64_t HttpClient::post(const std::string& url, std::string body,
                          std::vector<std::pair<std::string, std::string>> headers, Callback done,
                          double timeoutSeconds, size_t maxBodyBytes) {
    HttpRequest r;
    r.maxBodyBytes = maxBodyBytes;
    r.method = "POST";
    r.url = url;
    r.body = std::move(body);
    r.headers = std::move(headers);
    r.timeoutSeconds = timeoutSeconds;
    return send(std::move(r), std::move(done));
}

void HttpClient::poll() {
    impl_->poll();
}
void HttpClient::cancel(uint64_t id) {
    impl_->cancel(id);
}
size_t HttpClient::pending() const {
    return impl_->transfers.size() + impl_->ready.size();
}
void HttpClient::setOffline(bool offline) {
    impl_->offline = offline;
}
bool HttpClient::offline() const {
    return impl_->offline;
}
uint64_t HttpClient::sentCount() const {
    return impl_->sent;
}

}  // namespace ma
