#pragma once
// A cpp-httplib server on 127.0.0.1 and a free port, serving on its own thread for the
// length of a test; stopped and joined when the object goes.
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace ma::testing_support {

class LocalHttpServer {
public:
    httplib::Server server;

    /// Binds and starts serving; routes may be added before or after.
    bool start() {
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
    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    int port_ = 0;
    std::thread thread_;
};

}  // namespace ma::testing_support
