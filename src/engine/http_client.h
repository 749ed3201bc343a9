#pragma once
// Asynchronous HTTP on curl's multi interface. Requests never block: poll() is called once
// per frame on the main thread, and completion callbacks run inside poll(). curl itself is
// loaded on a background thread from the second poll (once the first frame is on screen), or
// at the first request of a client that waits for it (setWaitForLibrary); requests sent
// before it is there wait in the client's queue, and fail cleanly if it cannot be loaded.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ma {

// The outcome of one request, handed to its callback.
struct HttpResponse {
    bool ok = false;        ///< transfer finished and (for http/https) status below 400
    long status = 0;        ///< HTTP status, 0 when none was received
    int transportCode = 0;  ///< curl's result code (0 = transfer completed)
    std::string error;      ///< a clear sentence when !ok
    std::string body;
};

/// The curl library the client loads.
inline constexpr const char* kNetworkLibraryFile = "libcurl.so.4";

/// Largest body a request keeps unless it names its own limit.
inline constexpr size_t kDefaultMaxBodyBytes = 1 << 20;

// Everything needed to start one request.
struct HttpRequest {
    std::string method = "GET";  ///< "GET" or "POST"
    std::string url;             ///< http, https or file
    std::string body;            ///< POST body, sent raw
    std::vector<std::pair<std::string, std::string>> headers;
    double timeoutSeconds = 30;
    bool verifyPeer = true;  ///< certificates are checked unless a test turns it off
    /// Largest response body kept: a longer one stops the transfer at once with an error and
    /// a log line, and nothing of it is handed over. 0: the body is not wanted at all (a
    /// probe): the transfer ends as soon as the status and headers are in.
    size_t maxBodyBytes = kDefaultMaxBodyBytes;
};

// Runs many requests at once without blocking the frame; owned by the engine.
class HttpClient {
public:
    using Callback = std::function<void(const HttpResponse&)>;

    HttpClient();
    /// Loads curl from another file (tests name one that does not exist).
    explicit HttpClient(const std::string& networkLibraryFile);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// Starts a request; the callback runs from a later poll(). Returns a request id.
    uint64_t send(HttpRequest request, Callback done);
    uint64_t get(const std::string& url, Callback done, double timeoutSeconds = 30,
                 size_t maxBodyBytes = kDefaultMaxBodyBytes);
    uint64_t post(const std::string& url, std::string body,
                  std::vector<std::pair<std::string, std::string>> headers, Callback done,
                  double timeoutSeconds = 30, size_t maxBodyBytes = kDefaultMaxBodyBytes);

    /// Advances transfers without waiting and runs the callbacks of finished ones.
    void poll();
    /// Drops a request; its callback never runs.
    void cancel(uint64_t id);
    size_t pending() const;

    /// Offline: every request fails at the next poll with a connection error, unsent.
    void setOffline(bool offline);
    bool offline() const;
    /// On (the default), a request sent while curl is still loading waits for the load,
    /// once per process: runs whose clock is not the wall clock (headless, tests, the
    /// simulator) would otherwise see a network slower than a player does. The windowed game
    /// turns it off so nothing before its first frame waits for curl: such requests wait in
    /// the queue and start at a later poll.
    void setWaitForLibrary(bool wait);
    /// How many requests were handed on for the network, not refused at once as offline or
    /// invalid (tests check the offline switch); counted at send, even if curl is still loading.
    uint64_t sentCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ma
