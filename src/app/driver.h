#pragma once
// The automation driver: one JSON command per input line, exactly one JSON reply per line,
// in order. QA scripts, bots, the balance simulator and the acceptance tests all play the
// game through it.
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/game_app.h"
#include "app/line_reader.h"

namespace ma::app {

/// Reads commands from a stream, runs them against a GameApp and writes the replies.
class Driver {
public:
    Driver(GameApp& app, std::istream& in, std::ostream& out);

    /// Answers lines until `app quit` or the end of input (which quits the app the same
    /// way). Returns the process exit code.
    int run();

    /// Runs one line and returns its reply (one line of compact JSON, no newline).
    std::string handleLine(std::string_view line);
    /// The error reply to a line longer than kMaxLineBytes (given its first bytes).
    std::string refuseLongLine(std::string_view start);
    /// The reply to what a line reader gave: a line is run, the start of a long one refused.
    std::string answer(LineStatus got, std::string_view line);
    /// True once a line asked the app to quit.
    bool quitRequested() const { return quitRequested_; }
    /// Lowers the longest step one command may ask for (a fuzz run keeps every line quick).
    void setMaxStepFrames(int64_t frames) { maxStepFrames_ = frames; }

    // The commands as typed calls, for a caller in this process (a bot) that would otherwise
    // write and read JSON text. The JSON commands run through these, so both see the same
    // game; each returns false with `error` set where its command would be refused.

    /// `step` by frames; returns the reply's time.
    double stepFrames(int64_t frames);
    /// The game time as every reply gives it (rounded to the microsecond).
    double replyTime() const;
    struct TapResult {
        bool hitTarget = false;          ///< the press reached the node itself
        std::optional<std::string> hit;  ///< what it reached (the reply's "hit")
        bool clicked = false;
    };
    /// `tap` on the node at a path.
    bool tap(std::string_view path, TapResult& out, std::string& error);
    /// `drag` between player cells over `frames` frames of movement.
    bool drag(int fromCell, int toCell, int64_t frames, std::string& error);
    /// `node`'s lookup: the node at a path, or null.
    Node::Ptr node(std::string_view path) const;
    /// The state snapshot's `machines[name]`: the current state of the last live machine of
    /// that name, "" when there is none.
    std::string machineState(std::string_view name) const;

    /// Longest step one command may ask for, in frames (a day of game time).
    static constexpr int64_t kMaxStepFrames = 60LL * 60 * 60 * 24;
    static constexpr int kMaxDragFrames = 600;
    static constexpr int kPlayerCells = 15;
    /// Longest command line: far above any real command (a whole level catalogue set with
    /// `prefs` is a few tens of kilobytes), far below what could exhaust memory.
    static constexpr size_t kMaxLineBytes = 1 << 20;

private:
    using Json = nlohmann::json;
    using Reply = nlohmann::ordered_json;

    /// Returns false with `error` set when the command is refused; nothing changed then.
    bool dispatch(const std::string& cmd, const Json& req, Reply& reply, std::string& error);

    bool step(const Json& req, Reply& reply, std::string& error);
    bool tap(const Json& req, Reply& reply, std::string& error);
    bool drag(const Json& req, Reply& reply, std::string& error);
    bool pointer(const Json& req, Reply& reply, std::string& error);
    bool state(const Json& req, Reply& reply, std::string& error);
    bool node(const Json& req, Reply& reply, std::string& error);
    bool prefs(const Json& req, Reply& reply, std::string& error);
    bool network(const Json& req, Reply& reply, std::string& error);
    bool events(const Json& req, Reply& reply, std::string& error);
    bool clock(const Json& req, Reply& reply, std::string& error);
    bool screenshot(const Json& req, Reply& reply, std::string& error);
    bool appEvent(const Json& req, Reply& reply, std::string& error);

    /// Player cell position through the board's hook.
    bool cellPoint(const Json& req, const char* key, Vec2& out, int& cell, std::string& error);
    bool cellPoint(int cell, Vec2& out, std::string& error);
    std::string hitName(const Node* hit, const Node* target, std::string_view targetPath) const;

    GameApp& app_;
    std::istream& in_;
    std::ostream& out_;
    bool quitRequested_ = false;
    int64_t maxStepFrames_ = kMaxStepFrames;
    bool clearAfterReply_ = false;
};

}  // namespace ma::app
