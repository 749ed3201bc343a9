#pragma once
// A cpp-httplib server on 127.0.0.1 and a free port, serving on its own thread for the
// length of a test; stopped and joined when the object goes. Given a certificate and its key
// it speaks HTTPS instead.
#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace ma::testing_support {

class LocalHttpServer {
    std::unique_ptr<httplib::Server> owned_;  // first: `server` below refers to it

public:
    httplib::Server& server;

    LocalHttpServer() : owned_(std::make_unique<httplib::Server>()), server(*owned_) {}
    /// HTTPS with this certificate (the server keeps its own reference to both).
    LocalHttpServer(X509* certificate, EVP_PKEY* key)
        : owned_(std::make_unique<httplib::SSLServer>(certificate, key)),
          server(*owned_),
          scheme_("https") {}

    /// Binds and starts serving; routes may be added before or after.
    bool start() {
        if (!server.is_valid()) return false;  // an HTTPS server whose certificate was refused
        port_ = server.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) return false;
        thread_ = std::thread([this] { server.listen_after_bind(); });
        // stop() before the loop runs would be lost and the join would hang.
        for (int i = 0; i < 2000 && !server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return server.is_running();
    }
    ~LocalHttpServer() {
        server.stop();
        if (thread_.joinable()) thread_.join();
    }
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    std::string scheme_ = "http";
    int port_ = 0;
    std::thread thread_;
};

}  // namespace ma::testing_support
