// Driver command lines, one per input line, against a running (empty) game: every line gets
// exactly one reply, a one-line JSON object with "ok".
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/driver.h"
#include "app/game_app.h"
#include "engine/log.h"

using namespace ma;

namespace {

struct Session {
    std::istringstream in;
    std::ostringstream out;
    std::unique_ptr<app::GameApp> game;
    std::unique_ptr<app::Driver> driver;
    void start() {
        driver.reset();
        game.reset();
        game = std::make_unique<app::GameApp>(app::AppOptions{}, nullptr);
        driver = std::make_unique<app::Driver>(*game, in, out);
        // Steps of a few frames keep every input quick; longer ones are refused like any
        // step past the limit.
        driver->setMaxStepFrames(8);
    }
};

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Session* s = [] {
        log::setStderrEnabled(false);
        auto* session = new Session;
        session->start();
        return session;
    }();
    // Each input starts with an empty recent log, so "events" replies stay small.
    log::clearRecent();
    // Cut as the driver cuts its input, so the line rule is fuzzed with the commands.
    std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
    app::StreamLineReader lines(input, app::Driver::kMaxLineBytes);
    std::string line;
    for (app::LineStatus got; (got = lines.next(line)) != app::LineStatus::End;) {
        const std::string reply = s->driver->answer(got, line);
        if (reply.find('\n') != std::string::npos) broken("a reply of more than one line");
        auto parsed = nlohmann::json::parse(reply, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("ok") ||
            !parsed["ok"].is_boolean())
            broken("a reply that is not a JSON object with \"ok\"");
        if (s->driver->quitRequested()) s->start();
    }
    return 0;
}
