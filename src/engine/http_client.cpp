#include "engine/http_client.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "engine/log.h"

namespace ma {

namespace {

// The curl functions the client calls. The game is not linked to curl: loading it and its
// thirty-odd libraries (TLS, Kerberos, LDAP, SSH...) takes longer than the game's own boot, so
// it is loaded on a thread of its own while the first frames are drawn.
struct CurlApi {
    CURLcode (*global_init)(long flags);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    void (*easy_cleanup)(CURL*);
    const char* (*easy_strerror)(CURLcode);
    CURLM* (*multi_init)();
    CURLMcode (*multi_add_handle)(CURLM*, CURL*);
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
    CURLMcode (*multi_perform)(CURLM*, int*);
    CURLMsg* (*multi_info_read)(CURLM*, int*);
    CURLMcode (*multi_cleanup)(CURLM*);
    const char* (*multi_strerror)(CURLMcode);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
};

// One library file, loaded once per process on a background thread; clients ask whether it
// is there yet and never wait for it.
class CurlLibrary {
public:
    enum class State { Loading, Ready, Failed };

    explicit CurlLibrary(std::string file) : file_(std::move(file)) {}
    ~CurlLibrary() {
        if (thread_.joinable()) thread_.join();
    }
    CurlLibrary(const CurlLibrary&) = delete;
    CurlLibrary& operator=(const CurlLibrary&) = delete;

    State state() const { return state_.load(std::memory_order_acquire); }
    /// Starts the load on its thread, the first time it is called.
    void start() {
        std::call_once(started_, [this] { thread_ = std::thread([this] { load(); }); });
    }
    /// Starts the load if need be and blocks until it has succeeded or failed.
    void wait() {
        start();
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return state() != State::Loading; });
    }
    /// Valid once state() is Ready.
    const CurlApi& api() const { return api_; }
    /// Why it failed, once state() is Failed.
    const std::string& error() const { return error_; }
    const std::string& file() const { return file_; }
    /// True the first time it is asked after a failure: the failure is logged once.
    bool firstToReport() { return !reported_.exchange(true); }

private:
    template <class F>
    bool resolve(void* handle, F& target, const char* name) {
        target = reinterpret_cast<F>(dlsym(handle, name));
        if (!target) error_ = std::string("it has no ") + name;
        return target != nullptr;
    }

    void load() {
        const State outcome = open();
        std::lock_guard lock(mutex_);
        state_.store(outcome, std::memory_order_release);
        done_.notify_all();
    }

    State open() {
        void* handle = dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            error_ = why ? why : "it cannot be opened";
            return State::Failed;
        }
        CurlApi& a = api_;
        const bool all = resolve(handle, a.global_init, "curl_global_init") &&
                         resolve(handle, a.easy_init, "curl_easy_init") &&
                         resolve(handle, a.easy_setopt, "curl_easy_setopt") &&
                         resolve(handle, a.easy_getinfo, "curl_easy_getinfo") &&
                         resolve(handle, a.easy_cleanup, "curl_easy_cleanup") &&
                         resolve(handle, a.easy_strerror, "curl_easy_strerror") &&
                         resolve(handle, a.multi_init, "curl_multi_init") &&
                         resolve(handle, a.multi_add_handle, "curl_multi_add_handle") &&
                         resolve(handle, a.multi_remove_handle, "curl_multi_remove_handle") &&
                         resolve(handle, a.multi_perform, "curl_multi_perform") &&
                         resolve(handle, a.multi_info_read, "curl_multi_info_read") &&
                         resolve(handle, a.multi_cleanup, "curl_multi_cleanup") &&
                         resolve(handle, a.multi_strerror, "curl_multi_strerror") &&
                         resolve(handle, a.slist_append, "curl_slist_append") &&
                         resolve(handle, a.slist_free_all, "curl_slist_free_all");
        // curl_global_init is not thread-safe and must run once before any handle exists:
        // here, before any client can see the library as ready. The library stays loaded
        // for the life of the process (curl and its TLS library do not unload cleanly).
        if (all && a.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            error_ = "it could not be started";
            return State::Failed;
        }
        return all ? State::Ready : State::Failed;
    }

    std::string file_;
    std::atomic<State> state_{State::Loading};
    std::atomic<bool> reported_{false};
    CurlApi api_{};
    std::string error_;
    std::mutex mutex_;
    std::condition_variable done_;
    std::once_flag started_;
    std::thread thread_;
};

// The libraries loaded (or being loaded) so far, by file name. Destroyed at exit after
// waiting for any load still running, so no loader thread outlives the process's statics.
std::shared_ptr<CurlLibrary> curlLibrary(const std::string& file) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<CurlLibrary>> loaded;
    std::lock_guard lock(mutex);
    auto& slot = loaded[file];
    if (!slot) slot = std::make_shared<CurlLibrary>(file);
    return slot;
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

    // A request sent before the network library was loaded, started once it is.
    struct Waiting {
        uint64_t id = 0;
        HttpRequest request;
        Callback done;
    };

    std::shared_ptr<CurlLibrary> library;
    CURLM* multi = nullptr;
    bool sessionTried = false;
    uint64_t nextId = 1;
    uint64_t sent = 0;
    bool offline = false;
    bool waitForLibrary = true;
    bool polling = false;
    int polls = 0;
    std::map<uint64_t, std::unique_ptr<Transfer>> transfers;
    std::vector<Finished> ready;  // reported at the next poll
    std::deque<Waiting> waiting;  // until the library is loaded (or known to be missing)
    std::vector<Finished>* dispatching = nullptr;

    explicit Impl(const std::string& libraryFile) : library(curlLibrary(libraryFile)) {}

    const CurlApi& curl() const { return library->api(); }
    bool loaded() const { return library->state() == CurlLibrary::State::Ready; }

    // The multi session, opened at the first request after the library is there.
    bool session() {
        if (!sessionTried && loaded()) {
            sessionTried = true;
            multi = curl().multi_init();
            if (!multi)
                log::error("The network library could not start a session; requests will fail.");
        }
        return multi != nullptr;
    }

    ~Impl() {
        for (auto& entry : transfers) release(*entry.second);
        if (multi) curl().multi_cleanup(multi);
    }

    // Only for transfers handed to curl, so the library is loaded.
    void release(Transfer& t) {
        if (t.easy) {
            if (multi) curl().multi_remove_handle(multi, t.easy);
            curl().easy_cleanup(t.easy);
            t.easy = nullptr;
        }
        curl().slist_free_all(t.headers);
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
        for (const auto& [name, value] : request.headers) {
            if (!validHeader(name, value)) {
                failLater(id, std::move(done),
                          failure(CURLE_BAD_FUNCTION_ARGUMENT,
                                  "The request header '" + name +
                                      "' is not a valid header line; the request was not sent."));
                return id;
            }
        }
        ++sent;  // counted when accepted, as callers check it right after sending
        if (waitForLibrary) library->wait();
        if (library->state() == CurlLibrary::State::Ready && waiting.empty())
            begin(id, std::move(request), std::move(done));
        else
            waiting.push_back({id, std::move(request), std::move(done)});
        return id;
    }

    // Hands a checked request to curl (the library is loaded).
    void begin(uint64_t id, HttpRequest request, Callback done) {
        auto t = std::make_unique<Transfer>();
        t->id = id;
        t->done = std::move(done);
        for (const auto& [name, value] : request.headers) {
            // "Name;" is how curl sends a header with an empty value ("Name:" removes it).
            std::string line = value.empty() ? name + ";" : name + ": " + value;
            curl_slist* grown = curl().slist_append(t->headers, line.c_str());
            if (!grown) {
                failLater(id, std::move(t->done),
                          failure(CURLE_OUT_OF_MEMORY, "Out of memory while building a request."));
                release(*t);
                return;
            }
            t->headers = grown;
        }
        t->easy = session() ? curl().easy_init() : nullptr;
        if (!t->easy) {
            failLater(id, std::move(t->done),
                      failure(CURLE_FAILED_INIT, "The network library could not start a request."));
            release(*t);
            return;
        }
        CURL* e = t->easy;
        curl().easy_setopt(e, CURLOPT_URL, request.url.c_str());
        curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,file");
        curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl().easy_setopt(e, CURLOPT_PRIVATE, t.get());
        curl().easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorText);
        t->url = request.url;
        t->maxBody = request.maxBodyBytes;
        curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::appendBody);
        curl().easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        // A body announced as too large is refused before any of it is read.
        if (request.maxBodyBytes > 0)
            curl().easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE,
                               static_cast<curl_off_t>(request.maxBodyBytes));
        curl().easy_setopt(e, CURLOPT_USERAGENT, "merge-arena");
        curl().easy_setopt(e, CURLOPT_SSL_VERIFYPEER, request.verifyPeer ? 1L : 0L);
        curl().easy_setopt(e, CURLOPT_SSL_VERIFYHOST, request.verifyPeer ? 2L : 0L);
        const long timeout = toMilliseconds(request.timeoutSeconds);
        curl().easy_setopt(e, CURLOPT_TIMEOUT_MS, timeout);
        // Without a connect limit an unreachable host would hold the request for minutes
        // when the caller asked for no overall limit.
        curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                           timeout > 0 ? std::min(timeout, 10000L) : 10000L);
        if (t->headers) curl().easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
        if (request.method == "POST") {
            t->requestBody = std::move(request.body);
            curl().easy_setopt(e, CURLOPT_POST, 1L);
            curl().easy_setopt(e, CURLOPT_POSTFIELDS, t->requestBody.data());
            curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                               static_cast<curl_off_t>(t->requestBody.size()));
        }
        CURLMcode added = curl().multi_add_handle(multi, e);
        if (added != CURLM_OK) {
            failLater(id, std::move(t->done),
                      failure(CURLE_FAILED_INIT, std::string("The request could not be started (") +
                                                     curl().multi_strerror(added) + ")."));
            release(*t);
            return;
        }
        transfers.emplace(id, std::move(t));
    }

    // Starts the requests that waited for the library, or fails them all if it is missing:
    // the game then plays on as on a machine without a network.
    void startWaiting() {
        if (waiting.empty()) return;
        const auto state = library->state();
        if (state == CurlLibrary::State::Loading) return;
        std::deque<Waiting> queue = std::move(waiting);
        waiting.clear();
        if (state == CurlLibrary::State::Ready) {
            for (auto& w : queue) begin(w.id, std::move(w.request), std::move(w.done));
            return;
        }
        if (library->firstToReport())
            log::error("The network library " + library->file() + " could not be loaded (" +
                       library->error() + "); every request fails and the game plays offline.");
        for (auto& w : queue)
            failLater(w.id, std::move(w.done),
                      failure(CURLE_FAILED_INIT, "The network library " + library->file() +
                                                     " could not be loaded; the request was not "
                                                     "sent."));
    }

    HttpResponse result(Transfer& t, CURLcode code) {
        HttpResponse r;
        curl().easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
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
            r.error = curl().easy_strerror(code);
            if (!detail.empty()) r.error += " (" + detail + ")";
            r.error += ".";
            return r;
        }
        const char* scheme = nullptr;
        curl().easy_getinfo(t.easy, CURLINFO_SCHEME, &scheme);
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
        // The first poll runs in the first frame; loading curl beside that frame slows it
        // (the process's threads share the dynamic loader and the kernel's mapping lock), so
        // the load starts at the second, once the first frame is on screen.
        if (polls < 2 && ++polls == 2) library->start();
        // Every frame polls; nearly all of them have nothing in flight.
        if (waiting.empty() && ready.empty() && transfers.empty()) return;
        dispatch();
    }

    /// The part of a poll with something in flight, out of line so that a frame with
    /// nothing to do is a few compares.
    [[gnu::noinline]] void dispatch() {
        polling = true;
        startWaiting();
        std::vector<Finished> batch = std::move(ready);
        ready.clear();
        if (multi && !transfers.empty()) {
            int running = 0;
            curl().multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* message = curl().multi_info_read(multi, &left)) {
                if (message->msg != CURLMSG_DONE) continue;
                CURL* easy = message->easy_handle;
                const CURLcode code = message->data.result;
                Transfer* t = nullptr;
                curl().easy_getinfo(easy, CURLINFO_PRIVATE, &t);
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
        std::erase_if(waiting, [id](const Waiting& w) { return w.id == id; });
        if (dispatching)
            for (auto& f : *dispatching)
                if (f.id == id) f.done = nullptr;
    }
};

HttpClient::HttpClient() : HttpClient(kNetworkLibraryFile) {}
HttpClient::HttpClient(const std::string& networkLibraryFile)
    : impl_(std::make_unique<Impl>(networkLibraryFile)) {}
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
    return impl_->transfers.size() + impl_->ready.size() + impl_->waiting.size();
}
void HttpClient::setOffline(bool offline) {
    impl_->offline = offline;
}
void HttpClient::setWaitForLibrary(bool wait) {
    impl_->waitForLibrary = wait;
}
bool HttpClient::offline() const {
    return impl_->offline;
}
uint64_t HttpClient::sentCount() const {
    return impl_->sent;
}

}  // namespace ma
