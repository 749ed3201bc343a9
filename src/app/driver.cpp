/*
 * Runs the game from a script: one JSON object per input line, one JSON reply per output line.
 * run() reads a line, handleLine() parses it and picks out the command, and dispatch() hands it to
 * a method that checks its arguments, acts on the GameApp and fills the reply. Those methods
 * return false with a text in `error` to refuse, and handleLine() then sends that text in place of
 * whatever was filled in so far. Game time is moved by step, tap, drag and pointer, each by whole
 * frames through app_.step(). Two flags carry work past a reply: clearAfterReply_ and
 * quitRequested_.
 */
#include "app/driver.h"

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <iostream>
#include <limits>

#include "composition/driver_board.h"
#include "core/event_journal.h"
#include "core/static_data.h"
#include "engine/json_limits.h"
#include "engine/log.h"
#include "engine/node_paths.h"
#include "engine/state_machine.h"

namespace ma::app {

namespace {

using Json = nlohmann::json;
using Reply = nlohmann::ordered_json;

// Shown in the reply to an unknown command. \"back\" and \"ads\" have no method here: dispatch()
// finds them among the engine's driver hooks when they are registered there.
constexpr const char* kCommands =
    "step, tap, drag, pointer, state, node, prefs, ads, back, network, events, clock, screenshot, "
    "app";

/// A float as the short decimal it was written from (1.15, not 1.149999976158142).
double floatValue(float f) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    double d = 0;
    // Reading the shortest float text back as a double gives the double nearest to that decimal,
    // which the JSON writer then prints just as short. A plain cast would carry the float's
    // rounding error into the reply.
    std::from_chars(buf, r.ptr, d);
    return d;
}

/// Game time rounded to the microsecond: frames of 1/60 s added up in floats drift in the
/// last digits, which says nothing to a script.
double roundedTime(double t) {
    // One frame of 1/60 s, 0.01666..., is reported as 0.016667.
    return std::round(t * 1e6) / 1e6;
}

Reply vec3(Vec3 v) {
    return Reply::array({floatValue(v.x), floatValue(v.y), floatValue(v.z)});
}
Reply color(Color c) {
    return Reply::array({floatValue(c.r), floatValue(c.g), floatValue(c.b), floatValue(c.a)});
}

/// Outside text quoted in a reply or a log line: only a short prefix of it.
std::string inQuotes(const std::string& s) {
    return "\"" + json_limits::shortPrefix(s, 80) + "\"";
}

// Refuses a misspelt argument by name rather than ignoring it. The command key itself passes under
// both of its spellings, and an empty list, as state() gives, allows nothing else.
bool onlyKeys(const Json& req, std::initializer_list<const char*> allowed, std::string& error) {
    for (auto it = req.begin(); it != req.end(); ++it) {
        const std::string& k = it.key();
        if (k == "cmd" || k == "command") continue;
        bool ok = false;
        for (const char* a : allowed) ok = ok || k == a;
        if (!ok) {
            error = "unknown argument " + inQuotes(k) + " for " +
                    inQuotes(req.value("cmd", req.value("command", ""))) + ".";
            return false;
        }
    }
    return true;
}

/// An integer argument within [lo, hi]; false with an error when it is anything else.
bool intArg(const Json& v, const char* key, int64_t lo, int64_t hi, int64_t& out,
            std::string& error) {
    bool ok = false;
    if (v.is_number_unsigned()) {
        auto u = v.get<uint64_t>();
        // Tested before the result is used, because the cast on the next line wraps:
        // 18446744073709551615 would become -1 and could pass a range that allows negative
        // numbers.
        ok = u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
        out = static_cast<int64_t>(u);
    } else if (v.is_number_integer()) {
        ok = true;
        out = v.get<int64_t>();
    }
    // `ok` comes first, so `out` is compared only after a branch has set it. 30.0 is a float to
    // the JSON parser, takes neither branch and is refused just as a text would be.
    if (!ok || out < lo || out > hi) {
        error = inQuotes(key) + " must be a whole number from " + std::to_string(lo) + " to " +
                std::to_string(hi) + ".";
        return false;
    }
    return true;
}

// Takes whole numbers as well as fractions, both limits included. `out` is written only on
// success, so a caller's starting value survives a refusal.
bool numberArg(const Json& v, const char* key, double lo, double hi, double& out,
               std::string& error) {
    if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < lo ||
        v.get<double>() > hi) {
        char range[96];
        std::snprintf(range, sizeof range, " from %g to %g.", lo, hi);
        error = inQuotes(key) + " must be a number" + range;
        return false;
    }
    out = v.get<double>();
    return true;
}

// A missing key, a value of another type and an empty text all get the same error, so callers may
// use `out` without testing for emptiness.
bool stringArg(const Json& req, const char* key, std::string& out, std::string& error) {
    auto it = req.find(key);
    if (it == req.end() || !it->is_string() || it->get<std::string>().empty()) {
        error = inQuotes(key) + " must be a non-empty text.";
        return false;
    }
    out = it->get<std::string>();
    return true;
}

// Floats go through floatValue(), so a stored 1.15 is shown as 1.15.
Reply storedToJson(const StoredValue& v) {
    if (auto* i = std::get_if<int32_t>(&v)) return *i;
    if (auto* f = std::get_if<float>(&v)) return floatValue(*f);
    return std::get<std::string>(v);
}

}  // namespace

Driver::Driver(GameApp& app, std::istream& in, std::ostream& out) : app_(app), in_(in), out_(out) {}

// Answers lines until the input ends or a quit command has been answered. The quit flag is tested
// at the top of the loop, which lets the reply to that command go out first.
int Driver::run() {
    StreamLineReader lines(in_, kMaxLineBytes);
    std::string line;
    while (!quitRequested_) {
        const LineStatus got = lines.next(line);
        if (got == LineStatus::End) break;
        out_ << answer(got, line) << '\n';
        // A script may wait for each reply before it sends the next line; left in the buffer, the
        // reply would keep both sides waiting.
        out_.flush();
    }
    // End of input ends the run as a quit would; after `app quit` this does nothing more.
    app_.quit();
    return 0;
}

// The start of the line goes to the log only. The reply holds nothing but fixed text and a number,
// so it needs none of the handling for bad UTF-8 that handleLine() uses.
std::string Driver::refuseLongLine(std::string_view start) {
    const std::string error = "the line is longer than " + std::to_string(kMaxLineBytes) +
                              " bytes and was ignored; send one short JSON object per line.";
    log::warning("Driver: refused a line starting " + json_limits::shortPrefix(start) + ": " +
                 error);
    Reply err;
    err["ok"] = false;
    err["error"] = error;
    return err.dump();
}

// A line the reader found too long is refused without being parsed; `line` then holds only what
// the reader kept of it.
std::string Driver::answer(LineStatus got, std::string_view line) {
    return got == LineStatus::TooLong ? refuseLongLine(line) : handleLine(line);
}

std::string Driver::handleLine(std::string_view line) {
    // Repeats the length limit for callers that pass a line straight in without the reader. The
    // size is taken before the carriage return is removed, so that character counts.
    if (line.size() > kMaxLineBytes) return refuseLongLine(line);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    Reply reply;
    reply["ok"] = true;
    std::string error;
    bool ok = false;
    // Reset for each line, so a clear asked for by an earlier command cannot act again.
    clearAfterReply_ = false;

    Json req;
    // The nesting is measured on the raw text, before any tree is built from it. In the next
    // branch, parsing runs with exceptions off, so bad JSON comes back as a discarded value; an
    // empty line ends up there too.
    if (!json_limits::depthWithin(line)) {
        error = json_limits::depthError() + "; send one flat JSON object per line.";
    } else if (req = Json::parse(line.begin(), line.end(), nullptr, false); req.is_discarded()) {
        error = "the line is not valid JSON; send one JSON object per line.";
    } else if (!req.is_object()) {
        error = "a command must be a JSON object such as {\"cmd\":\"state\"}.";
    } else {
        // \"cmd\" is looked up first and \"command\" is accepted in its place. Both may be present
        // if they are equal; two different values are refused, since neither can be preferred.
        auto cmdIt = req.find("cmd");
        if (cmdIt == req.end()) cmdIt = req.find("command");
        if (req.contains("cmd") && req.contains("command") && req["cmd"] != req["command"]) {
            error = "give the command once, as \"cmd\".";
        } else if (cmdIt == req.end() || !cmdIt->is_string()) {
            error = "the object has no \"cmd\" text naming the command.";
        } else {
            try {
                ok = dispatch(cmdIt->get<std::string>(), req, reply, error);
            } catch (const std::exception& e) {
                // A fault inside the game must not take the driver down with it.
                error = std::string("the command failed inside the game: ") + e.what();
                log::error("Driver: " + error);
                ok = false;
            }
        }
    }

    std::string text;
    if (ok) {
        // Indent -1 keeps the reply on one line, as the line protocol needs. The replace handler
        // swaps invalid UTF-8 for a substitute character; the default one would throw here,
        // outside the try block above.
        text = reply.dump(-1, ' ', false, Json::error_handler_t::replace);
    } else {
        log::warning("Driver: refused a line: " + json_limits::shortPrefix(error, 400));
        // Built afresh, so fields a command set before it failed do not reach the script.
        Reply err;
        err["ok"] = false;
        err["error"] = error;
        text = err.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    // Runs after `text` is complete, so an events command returns the very entries it then clears.
    // A refused command clears nothing.
    if (ok && clearAfterReply_) {
        EventJournal::instance().clear();
        log::clearRecent();
    }
    return text;
}

// The names tested first belong to this class, so a registered hook of the same name is not
// reached. Hooks come next, and the \"ads\" text and the unknown-command error are left for names
// that no hook took.
bool Driver::dispatch(const std::string& cmd, const Json& req, Reply& reply, std::string& error) {
    if (cmd == "step") return step(req, reply, error);
    if (cmd == "tap") return tap(req, reply, error);
    if (cmd == "drag") return drag(req, reply, error);
    if (cmd == "pointer") return pointer(req, reply, error);
    if (cmd == "state") return state(req, reply, error);
    if (cmd == "node") return node(req, reply, error);
    if (cmd == "prefs") return prefs(req, reply, error);
    if (cmd == "network") return network(req, reply, error);
    if (cmd == "events") return events(req, reply, error);
    if (cmd == "clock") return clock(req, reply, error);
    if (cmd == "screenshot") return screenshot(req, reply, error);
    if (cmd == "app") return appEvent(req, reply, error);
    auto& commands = app_.engine().driverHooks().commands;
    if (auto it = commands.find(cmd); it != commands.end() && it->second) {
        // The hook fills an object of its own, which is copied over only on success and without
        // \"ok\". A hook can therefore add fields but not change whether the reply reports
        // success.
        Reply extra;
        if (!it->second(req, extra, error)) {
            if (error.empty()) error = "the " + inQuotes(cmd) + " command was refused.";
            return false;
        }
        for (auto& [k, v] : extra.items())
            if (k != "ok") reply[k] = v;
        return true;
    }
    if (cmd == "ads") {
        error = "the \"ads\" command is not available in this build yet.";
        return false;
    }
    error = "unknown command " + inQuotes(cmd) + "; the commands are " + kCommands + ".";
    return false;
}

bool Driver::step(const Json& req, Reply& reply, std::string& error) {
    if (!onlyKeys(req, {"seconds", "frames"}, error)) return false;
    bool hasSeconds = req.contains("seconds"), hasFrames = req.contains("frames");
    // Equal means both or neither was given; either way the length of the step is unclear.
    if (hasSeconds == hasFrames) {
        error = "step needs either \"seconds\" or \"frames\".";
        return false;
    }
    int64_t frames = 0;
    if (hasFrames) {
        if (!intArg(req["frames"], "frames", 0, maxStepFrames_, frames, error)) return false;
    } else {
        // The limit in seconds is the frame limit divided by 60, so the rounded count below stays
        // within maxStepFrames_. Rounding works both ways: 0.02 s is 1.2 frames and runs one,
        // while 0.008 s is 0.48 and runs none.
        double seconds = 0;
        if (!numberArg(req["seconds"], "seconds", 0, static_cast<double>(maxStepFrames_) / 60.0,
                       seconds, error))
            return false;
        // Whole frames: the nearest count, so 0.5 s is 30 frames however it was typed.
        frames = std::llround(seconds * 60.0);
    }
    reply["time"] = stepFrames(frames);
    reply["frames"] = frames;
    return true;
}

double Driver::stepFrames(int64_t frames) {
    app_.step(frames);
    return replyTime();
}

double Driver::replyTime() const {
    return roundedTime(app_.time());
}

Node::Ptr Driver::node(std::string_view path) const {
    return NodePaths::resolve(app_.engine().world(), path);
}

std::string Driver::machineState(std::string_view name) const {
    // The snapshot fills machines in waking order, so a later machine of the same name wins.
    std::string state;
    for (StateMachine* m : StateMachine::all())
        if (m->machineName() == name) state = m->currentStateName();
    return state;
}

// Prefers the path the script itself used, then a registered path, then the node's bare name.
// `hit` must not be null, since the last choice reads its name; the callers test it first.
// pointer() has no target and passes null with an empty path.
std::string Driver::hitName(const Node* hit, const Node* target,
                            std::string_view targetPath) const {
    if (hit == target) return std::string(targetPath);
    std::string registered = NodePaths::pathOf(hit);
    return registered.empty() ? hit->name : registered;
}

bool Driver::tap(const Json& req, Reply& reply, std::string& error) {
    if (!onlyKeys(req, {"node"}, error)) return false;
    std::string path;
    if (!stringArg(req, "node", path, error)) return false;
    TapResult r;
    if (!tap(path, r, error)) return false;
    reply["hit"] = r.hit ? Reply(*r.hit) : Reply(nullptr);
    reply["clicked"] = r.clicked;
    reply["time"] = replyTime();
    return true;
}

// Presses and releases at the centre of the node, with one frame after each, so a tap costs two
// frames of game time. The press goes through the normal router: `out.hit` names the node it
// landed on, which may be one lying over the target. A refusal happens before the press and leaves
// the game untouched.
bool Driver::tap(std::string_view path, TapResult& out, std::string& error) {
    auto target = node(path);
    if (!target) {
        error = "no node is found at " + inQuotes(std::string(path)) + ".";
        return false;
    }
    if (!target->activeInHierarchy()) {
        error = "the node " + inQuotes(std::string(path)) + " is not shown.";
        return false;
    }
    if (target->kind != NodeKind::Ui) {
        error = "the node " + inQuotes(std::string(path)) +
                " is not an interface node; tap presses interface nodes.";
        return false;
    }
    // Taken once and used for both press and release, so the release stays at the pressed point
    // even if the node moves during the frame between them.
    Vec2 at = target->canvasCenter();
    auto& pointer = app_.engine().pointer();
    auto pressed = pointer.down(at);
    // Keep the pressed node alive through the frame in case the game destroys it.
    std::shared_ptr<Node> hit = pressed.ui ? pressed.ui->shared_from_this() : nullptr;
    // Set before the frame is stepped, while the press result still describes the scene as it was
    // pressed.
    out.hitTarget = hit && hit == target;
    if (hit) out.hit = hitName(hit.get(), target.get(), path);
    app_.step(1);
    out.clicked = pointer.up(at) != nullptr;
    app_.step(1);
    return true;
}

// The board is checked before the argument, so with no board the script is told that rather than
// that its cell number is wrong. `req` must already contain `key`.
bool Driver::cellPoint(const Json& req, const char* key, Vec2& out, int& cell, std::string& error) {
    auto* board = app_.engine().context().find<DriverBoard>();
    if (!board || !board->cellPosition) {
        error = "no board yet.";
        return false;
    }
    int64_t c = 0;
    if (!intArg(req[key], key, 0, kPlayerCells - 1, c, error)) return false;
    cell = static_cast<int>(c);
    return cellPoint(cell, out, error);
}

bool Driver::cellPoint(int cell, Vec2& out, std::string& error) {
    auto* board = app_.engine().context().find<DriverBoard>();
    if (!board || !board->cellPosition) {
        error = "no board yet.";
        return false;
    }
    // An index out of range is turned into the same empty result as a cell with no position, so
    // cellPosition is called only with 0 to kPlayerCells - 1 and both cases share one error.
    auto p = cell >= 0 && cell < kPlayerCells ? board->cellPosition(cell) : std::nullopt;
    if (!p) {
        error = "player cell " + std::to_string(cell) + " has no place on the screen now.";
        return false;
    }
    out = *p;
    return true;
}

bool Driver::drag(const Json& req, Reply& reply, std::string& error) {
    if (!onlyKeys(req, {"from", "to", "frames"}, error)) return false;
    auto* board = app_.engine().context().find<DriverBoard>();
    if (!board || !board->cellPosition || !board->unitOnCell) {
        error = "no board yet.";
        return false;
    }
    if (!req.contains("from") || !req.contains("to")) {
        error = "drag needs \"from\" and \"to\" player cells (0 to 14).";
        return false;
    }
    int64_t frames = 10;
    if (req.contains("frames") &&
        !intArg(req["frames"], "frames", 1, kMaxDragFrames, frames, error))
        return false;
    // The two points serve only to check the arguments; the call below passes on the cell numbers,
    // and the other drag() looks the points up again.
    Vec2 from, to;
    int fromCell = 0, toCell = 0;
    if (!cellPoint(req, "from", from, fromCell, error) || !cellPoint(req, "to", to, toCell, error))
        return false;
    if (!drag(fromCell, toCell, frames, error)) return false;
    reply["time"] = replyTime();
    return true;
}

// Everything is checked before the pointer goes down, so a refused drag leaves no half-made
// gesture behind. A drag takes frames + 2 steps: one after the press, one for each move and one
// after the release, which makes 12 for the default of 10.
bool Driver::drag(int fromCell, int toCell, int64_t frames, std::string& error) {
    auto* board = app_.engine().context().find<DriverBoard>();
    if (!board || !board->cellPosition || !board->unitOnCell) {
        error = "no board yet.";
        return false;
    }
    if (frames < 1 || frames > kMaxDragFrames) {
        error =
            "\"frames\" must be a whole number from 1 to " + std::to_string(kMaxDragFrames) + ".";
        return false;
    }
    Vec2 from, to;
    if (!cellPoint(fromCell, from, error) || !cellPoint(toCell, to, error)) return false;
    if (!board->unitOnCell(fromCell)) {
        error = "no unit stands on player cell " + std::to_string(fromCell) + ".";
        return false;
    }
    auto& pointer = app_.engine().pointer();
    pointer.down(from);
    app_.step(1);
    for (int64_t i = 1; i <= frames; ++i) {
        // Runs from 1/frames to exactly 1, so the last move arrives at the target cell before the
        // release. With 10 frames the third move is at 0.3 of the way.
        float t = static_cast<float>(i) / static_cast<float>(frames);
        pointer.move(from + (to - from) * t);
        app_.step(1);
    }
    pointer.up(to);
    app_.step(1);
    return true;
}

// Sends one part of a gesture and steps one frame. A press stays down between commands, so a
// script can put step or state between its \"down\" and its \"up\".
bool Driver::pointer(const Json& req, Reply& reply, std::string& error) {
    if (!onlyKeys(req, {"action", "x", "y", "cell"}, error)) return false;
    std::string action;
    if (!stringArg(req, "action", action, error)) return false;
    if (action != "down" && action != "move" && action != "up") {
        error = "\"action\" must be \"down\", \"move\" or \"up\".";
        return false;
    }
    // Either coordinate alone counts as the x/y form, so a forgotten one gets the more exact
    // message below, and mixing \"cell\" with just one of them is still refused.
    bool hasCell = req.contains("cell"), hasXy = req.contains("x") || req.contains("y");
    if (hasCell == hasXy) {
        error = "pointer needs either \"cell\" or both \"x\" and \"y\".";
        return false;
    }
    Vec2 at;
    if (hasCell) {
        int cell = 0;
        if (!cellPoint(req, "cell", at, cell, error)) return false;
    } else {
        if (!req.contains("x") || !req.contains("y")) {
            error = "pointer needs both \"x\" and \"y\" (reference-canvas pixels).";
            return false;
        }
        double x = 0, y = 0;
        // Off-canvas positions are allowed (a drag may leave the screen), absurd ones are not.
        if (!numberArg(req["x"], "x", -1e5, 1e5, x, error) ||
            !numberArg(req["y"], "y", -1e5, 1e5, y, error))
            return false;
        at = {static_cast<float>(x), static_cast<float>(y)};
    }
    auto& router = app_.engine().pointer();
    if (action == "down") {
        // The names are read here, before the frame is stepped: the frame may destroy the node,
        // and the router hands out plain pointers that do not keep it alive.
        auto r = router.down(at);
        reply["hit"] = r.ui ? Reply(hitName(r.ui, nullptr, "")) : Reply(nullptr);
        reply["world"] = r.world != nullptr;
    } else if (action == "move") {
        router.move(at);
    } else {
        Node* clicked = router.up(at);
        reply["clicked"] = clicked ? Reply(hitName(clicked, nullptr, "")) : Reply(nullptr);
    }
    // Read before the frame, so it describes the pointer event itself and not what the game did in
    // answer to it.
    reply["overUi"] = router.pointerOverUi();
    app_.step(1);
    reply["time"] = replyTime();
    return true;
}

bool Driver::state(const Json& req, Reply& reply, std::string& error) {
    if (!onlyKeys(req, {}, error)) return false;
    auto& eng = app_.engine();
    reply["time"] = replyTime();
    reply["now"] = eng.calendar().now().toText();
    reply["scene"] = eng.world().sceneName();
    reply["level"] = StaticData::level;
    reply["maxLevel"] = StaticData::maxLevel;
    reply["paused"] = app_.paused();
    // Created before the providers run, so the key is present, as an empty object, even when none
    // of them adds a machine.
    reply["machines"] = Reply::object();
    eng.driverHooks().state.fill(reply);
    reply["ok"] = true;  // a provider cannot turn the reply into something else
    return true;
}

bool Driver::node(const Json& req, Reply& reply, std::string& error) {
    if (!onlyKeys(req, {"path"}, error)) return false;
    std::string path;
    if (!stringArg(req, "path", path, error)) return false;
    auto n = NodePaths::resolve(app_.engine().world(), path);
    // A missing node is an answer, not an error: the reply is ok with \"exists\" false and no
    // other node fields. Scripts can use this to wait for a node to appear or go.
    reply["exists"] = n != nullptr;
    if (!n) return true;
    reply["name"] = n->name;
    reply["active"] = n->activeInHierarchy();
    reply["text"] = n->hasText ? Reply(n->text) : Reply(nullptr);
    reply["scale"] = vec3(n->scale);
    reply["position"] = vec3(n->position);
    // The colour a player sees: the visual's, or a label's text colour.
    if (n->visual != Visual::None)
        reply["color"] = color(n->color);
    else if (n->hasText)
        reply["color"] = color(n->textColor);
    else
        reply["color"] = nullptr;
    reply["sprite"] = n->sprite.empty() ? Reply(nullptr) : Reply(n->sprite);
    reply["children"] = n->childCount();
    return true;
}

// Checks \"get\" and \"set\", writes, then reads. With both in one command, the values returned
// are therefore the ones just written.
bool Driver::prefs(const Json& req, Reply& reply, std::string& error) {
    if (!onlyKeys(req, {"get", "set"}, error)) return false;
    auto getIt = req.find("get"), setIt = req.find("set");
    if (getIt == req.end() && setIt == req.end()) {
        error =
            "prefs needs \"get\" (an array of keys) and/or \"set\" (an object of key to value).";
        return false;
    }
    if (getIt != req.end()) {
        if (!getIt->is_array()) {
            error = "\"get\" must be an array of keys.";
            return false;
        }
        for (auto& k : *getIt)
            if (!k.is_string()) {
                error = "every key in \"get\" must be a text.";
                return false;
            }
    }
    // Check every value before writing any, so a bad one leaves the store as it was.
    if (setIt != req.end()) {
        if (!setIt->is_object()) {
            error = "\"set\" must be an object of key to value.";
            return false;
        }
        for (auto it = setIt->begin(); it != setIt->end(); ++it) {
            const auto& v = it.value();
            std::string key = inQuotes(it.key());
            if (it.key().empty()) {
                error = "keys in \"set\" must not be empty.";
                return false;
            }
            if (v.is_string()) continue;
            if (v.is_number_integer()) {
                // intArg() is used only for its range test; its own message is dropped for one
                // that says why the range matters. 2147483648 is one too many and is refused.
                int64_t i = 0;
                std::string rangeError;
                if (!intArg(v, it.key().c_str(), std::numeric_limits<int32_t>::min(),
                            std::numeric_limits<int32_t>::max(), i, rangeError)) {
                    error = "the value of " + key + " does not fit a 32-bit integer.";
                    return false;
                }
                continue;
            }
            if (v.is_number_float()) {
                double d = v.get<double>();
                // A double can exceed what a float holds: 1e39 is refused here, since the largest
                // float is about 3.4e38 and the later cast could not represent it.
                if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) {
                    error = "the value of " + key + " does not fit a float.";
                    return false;
                }
                continue;
            }
            if (v.is_boolean()) {
                error = "the value of " + key + " is a boolean; store flags as 0 or 1.";
                return false;
            }
            if (v.is_null()) {
                error = "the value of " + key + " is null; only texts and numbers are stored.";
                return false;
            }
            error = "the value of " + key + " is nested; only texts and numbers are stored.";
            return false;
        }
        auto& store = app_.engine().store();
        // The stored type follows how the number was written: 1 is stored as an integer and 1.0 as
        // a float. The casts rely on the range checks in the loop above.
        for (auto it = setIt->begin(); it != setIt->end(); ++it) {
            const auto& v = it.value();
            if (v.is_string())
                store.setString(it.key(), v.get<std::string>());
            else if (v.is_number_integer())
                store.setInt(it.key(), static_cast<int32_t>(v.get<int64_t>()));
            else
                store.setFloat(it.key(), static_cast<float>(v.get<double>()));
        }
    }
    Reply values = Reply::object();
    if (getIt != req.end()) {
        auto& store = app_.engine().store();
        for (auto& k : *getIt) {
            auto v = store.get(k.get<std::string>());
            // A key that is not in the store gives null, which tells it apart from a stored 0 or
            // an empty text.
            values[k.get<std::string>()] = v ? storedToJson(*v) : Reply(nullptr);
        }
    }
    reply["values"] = std::move(values);
    return true;
}

bool Driver::network(const Json& req, Reply& reply, std::string& error) {
    if (!onlyKeys(req, {"online"}, error)) return false;
    auto it = req.find("online");
    if (it == req.end() || !it->is_boolean()) {
        error = "network needs \"online\": true or false.";
        return false;
    }
    // The command speaks of online and the HTTP layer of offline, hence both negations. The reply
    // is read back from that layer rather than copied from the request.
    app_.engine().http().setOffline(!it->get<bool>());
    reply["online"] = !app_.engine().http().offline();
    return true;
}

bool Driver::events(const Json& req, Reply& reply, std::string& error) {
    if (!onlyKeys(req, {"clear"}, error)) return false;
    auto it = req.find("clear");
    if (it != req.end() && !it->is_boolean()) {
        error = "\"clear\" must be true or false.";
        return false;
    }
    auto& journal = EventJournal::instance();
    Reply analytics = Reply::array();
    for (auto& e : journal.analytics) {
        Reply params = Reply::array();
        // Each parameter is a [name, value] pair, which keeps their order and any repeated name;
        // an object would merge repeats.
        for (auto& [name, value] : e.params) params.push_back(Reply::array({name, value}));
        Reply item;
        item["name"] = e.name;
        item["params"] = std::move(params);
        analytics.push_back(std::move(item));
    }
    Reply properties = Reply::object();
    for (auto& [name, value] : journal.properties) properties[name] = value;
    Reply tracking = Reply::array();
    for (auto& body : journal.trackingBodies) {
        // A body that parses as JSON is nested in the reply as it is, so scripts need not decode
        // it twice; any other body is given as plain text.
        auto parsed = json_limits::parse<Reply>(body);
        tracking.push_back(parsed ? std::move(*parsed) : Reply(body));
    }
    reply["analytics"] = std::move(analytics);
    reply["properties"] = std::move(properties);
    reply["tracking"] = std::move(tracking);
    reply["debug_log"] = log::recentLines();
    // Only noted here: clearing now would come before handleLine() has written out the reply.
    clearAfterReply_ = it != req.end() && it->get<bool>();
    return true;
}

bool Driver::clock(const Json& req, Reply& reply, std::string& error) {
    if (!onlyKeys(req, {"set", "advance"}, error)) return false;
    bool hasSet = req.contains("set"), hasAdvance = req.contains("advance");
    if (hasSet == hasAdvance) {
        error = "clock needs either \"set\" (a date-time) or \"advance\" (seconds).";
        return false;
    }
    auto& cal = app_.engine().calendar();
    if (hasSet) {
        const auto& v = req["set"];
        // The length test admits only the full form: 2026-12-23T10:00:00 has 19 characters, so a
        // date alone or one with fractions of a second is refused before parsing.
        auto t = v.is_string() && v.get<std::string>().size() == 19
                     ? DateTime::parse(v.get<std::string>())
                     : std::nullopt;
        if (!t) {
            error = "\"set\" must be a date-time like 2026-12-23T10:00:00.";
            return false;
        }
        cal.set(*t);
    } else {
        // A century either way covers every test of days, weeks and seasons.
        constexpr double kCentury = 100.0 * 366 * 86400;
        double seconds = 0;
        if (!numberArg(req["advance"], "advance", -kCentury, kCentury, seconds, error))
            return false;
        // Checked before the tick count is formed, so no number of advances can overflow it.
        const double target = static_cast<double>(cal.now().ticks) +
                              seconds * static_cast<double>(DateTime::kTicksPerSecond);
        if (target < static_cast<double>(DateTime::kMinTicks)) {
            error = "the clock cannot go back before the year 1.";
            return false;
        }
        if (target > static_cast<double>(DateTime::kMaxTicks)) {
            error = "the clock cannot go past the end of the year 9999.";
            return false;
        }
        cal.set(cal.now().addSeconds(seconds));
    }
    reply["now"] = cal.now().toText();
    return true;
}

bool Driver::screenshot(const Json& req, Reply& reply, std::string& error) {
    if (!onlyKeys(req, {"file", "width", "height"}, error)) return false;
    std::string file;
    if (!stringArg(req, "file", file, error)) return false;
    // A window size: the picture is the frame a window of that size would show.
    int64_t width = 0, height = 0;
    // Differs when just one of the two is given. Later tests can therefore look at \"width\"
    // alone.
    if (req.contains("width") != req.contains("height")) {
        error = "\"width\" and \"height\" go together.";
        return false;
    }
    if (req.contains("width") && (!intArg(req["width"], "width", 90, 4096, width, error) ||
                                  !intArg(req["height"], "height", 160, 4096, height, error)))
        return false;
    auto& hook = app_.engine().driverHooks().screenshot;
    if (!hook) {
        error = "screenshots are not available in this build.";
        return false;
    }
    // With no size given, both go to the hook as 0. The casts cannot lose anything, as intArg()
    // has held the values to 4096 or less.
    int w = static_cast<int>(width), h = static_cast<int>(height);
    std::string why;
    if (!hook(file, w, h, why)) {
        error =
            why.empty() ? "the screenshot could not be written to " + inQuotes(file) + "." : why;
        return false;
    }
    reply["file"] = file;
    reply["width"] = w;
    reply["height"] = h;
    return true;
}

// Pause and resume act at once and step no frame. The \"paused\" field is read from the app after
// the event, so it shows the state that resulted.
bool Driver::appEvent(const Json& req, Reply& reply, std::string& error) {
    if (!onlyKeys(req, {"event"}, error)) return false;
    std::string event;
    if (!stringArg(req, "event", event, error)) return false;
    if (event == "pause") {
        app_.pause();
    } else if (event == "resume") {
        app_.resume();
    } else if (event == "quit") {
        // The quit handlers run before the reply, so a script that sees it knows the game
        // has saved what it saves on quit; the process ends right after.
        app_.quit();
        // Makes run() leave its loop once this reply has been written and flushed.
        quitRequested_ = true;
    } else {
        error = "\"event\" must be \"pause\", \"resume\" or \"quit\".";
        return false;
    }
    reply["event"] = event;
    reply["paused"] = app_.paused();
    return true;
}

}  // namespace ma::app
