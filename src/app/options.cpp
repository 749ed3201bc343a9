/*
 * Turns the command line and two environment variables into a ParseOutcome. CLI11 splits the
 * arguments and fills the options; values that need stricter rules are taken as text and checked
 * afterwards, one option at a time, and the first bad one ends the parse through fail(). Help and
 * version return before those checks with text to print and exit code 0. Only the last step sets
 * `run`, so an early return never starts the game.
 */
#include "app/options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ma::app {

namespace {

// Long enough for any scripted run, short enough that a typo cannot hang a machine for days.
constexpr double kMaxAfterSeconds = 24 * 3600;

// The whole text must be used up: "12x" fails because parsing stops at the x, and a number beyond
// 64 bits fails with an out-of-range error.
bool parseSeed(const std::string& text, uint64_t& out) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc{} && r.ptr == text.data() + text.size();
}

// The finite check is needed because from_chars reads "inf" and "nan" as numbers too. Negative
// values pass here, and the caller checks the range.
bool parseSeconds(const std::string& text, double& out) {
    // from_chars for doubles is complete in g++ 12; strtod would accept "inf" and hex.
    auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && r.ec == std::errc{} && r.ptr == text.data() + text.size() &&
           std::isfinite(out);
}

bool hasScheme(const std::string& url, bool fileAllowed) {
    auto starts = [&](const char* p) {
        return url.rfind(p, 0) == 0 && url.size() > std::strlen(p);
    };
    return starts("http://") || starts("https://") || (fileAllowed && starts("file://"));
}

// `run` keeps its default of false, so the caller exits with code 2 after writing the error.
ParseOutcome fail(std::string sentence) {
    ParseOutcome o;
    o.exitCode = 2;
    o.error = "merge-arena: " + std::move(sentence) + "\nRun merge-arena --help for the options.";
    return o;
}

}  // namespace

// With XDG_DATA_HOME=/data the result is /data/merge-arena; a relative value there falls through
// to HOME. An empty result makes parseOptions ask for --data-dir.
std::string defaultDataDir(const EnvLookup& env) {
    std::string xdg = env("XDG_DATA_HOME");
    // The base directory rules ignore relative values.
    if (!xdg.empty() && xdg[0] == '/') return xdg + "/merge-arena";
    std::string home = env("HOME");
    if (!home.empty()) return home + "/.local/share/merge-arena";
    return {};
}

ParseOutcome parseOptions(const std::vector<std::string>& args, const EnvLookup& env) {
    CLI::App cli{"Merge Arena: buy units, merge them and win battles.", "merge-arena"};
    AppOptions opt;
    // Kept as typed and converted after the parse, so that a refusal can quote the user's own
    // text.
    std::string seedText, nowText, afterText, windowText;
    bool version = false;
    std::optional<std::string> dataDir;

    cli.add_flag("--headless", opt.headless,
                 "No window and no sound; fixed steps of 1/60 s of game time");
    cli.add_flag("--driver", opt.driver,
                 "Read one JSON command per line on standard input and answer each with one "
                 "JSON line on standard output");
    cli.add_option("--data-dir", dataDir,
                   "Folder of the save and of every file the game writes (default "
                   "$XDG_DATA_HOME/merge-arena or ~/.local/share/merge-arena)")
        ->type_name("DIR");
    cli.add_option("--seed", seedText, "Seed of every random draw (a whole number, default 1)")
        ->type_name("N");
    cli.add_option("--now", nowText, "Local date-time at start (default: the real local time)")
        ->type_name("YYYY-MM-DDTHH:MM:SS");
    cli.add_option("--probe-url", opt.probeUrl, "Address of the connectivity probe")
        ->type_name("URL");
    cli.add_option("--remote-config", opt.remoteConfigUrl,
                   "Where remote configuration is fetched from (http, https or file URL)")
        ->type_name("URL");
    cli.add_option("--track-url", opt.trackUrl, "Event tracking endpoint (ends in /api/user/event)")
        ->type_name("URL");
    cli.add_option("--screenshot", opt.screenshotFile, "Write a PNG of the frame to this file")
        ->type_name("FILE");
    cli.add_option("--after", afterText,
                   "Game seconds before the screenshot; headless runs quit then (default 4)")
        ->type_name("SECONDS");
    cli.add_flag("--no-internet-gate", opt.noInternetGate,
                 "Let the game start and play without an internet connection (kept as a setting)");
    // The Range and IsMember checks run inside cli.parse, so a value such as -1 here arrives as a
    // ParseError and not in the checks further down.
    cli.add_option("--max-frames", opt.maxFrames,
                   "Close the window after this many drawn frames (benchmarks; 0 = never)")
        ->check(CLI::Range(0, 1000000));
    cli.add_option("--renderer", opt.renderer,
                   "Window drawing: auto (graphics hardware when the machine has some, else "
                   "the 2D software renderer), software or accelerated")
        ->check(CLI::IsMember({"auto", "software", "accelerated"}))
        ->type_name("KIND");
    cli.add_flag("--full-size-painting", opt.fullSizePainting,
                 "Software renderer: paint every pixel of a large window instead of a whole "
                 "fraction of it scaled up");
    cli.add_option("--window-size", windowText,
                   "Size of the window at start in pixels (default 540x960)")
        ->type_name("WxH");
    cli.add_flag("--version", version, "Print the version and exit");

    // CLI11 wants argv order with the program name removed and reversed.
    std::vector<std::string> rest(args.rbegin(), args.rend());
    // CallForHelp derives from ParseError, so it has to be caught first; otherwise --help would
    // end as an error with code 2.
    try {
        cli.parse(rest);
    } catch (const CLI::CallForHelp&) {
        ParseOutcome o;
        o.output = cli.help();
        return o;
    } catch (const CLI::ParseError& e) {
        std::string what = e.what();
        if (!what.empty() && what.back() != '.') what += '.';
        return fail(what);
    }

    // Answered before the value checks and the data folder lookup, so --version works even with
    // neither HOME nor XDG_DATA_HOME set.
    if (version) {
        ParseOutcome o;
        o.output = std::string(kVersionLine) + "\n";
        return o;
    }
    // The count also catches a seed that was given but is empty, which parseSeed refuses.
    // seedGiven tells an explicit 1 from the default 1.
    if (!seedText.empty() || cli.count("--seed")) {
        if (!parseSeed(seedText, opt.seed))
            return fail("--seed needs a whole number from 0 to 18446744073709551615, not \"" +
                        seedText + "\".");
        opt.seedGiven = true;
    }
    // The full form has 19 characters, so a bare date such as 2026-12-23, with 10, is refused
    // before DateTime::parse sees it.
    if (cli.count("--now")) {
        // Only the full form is accepted on the command line, so a run is never started at
        // a midnight the user did not mean.
        opt.now = nowText.size() == 19 ? DateTime::parse(nowText) : std::nullopt;
        if (!opt.now)
            return fail("--now needs a date-time like 2026-12-23T10:00:00, not \"" + nowText +
                        "\".");
    }
    if (cli.count("--after")) {
        if (!parseSeconds(afterText, opt.afterSeconds) || opt.afterSeconds < 0 ||
            opt.afterSeconds > kMaxAfterSeconds)
            return fail("--after needs a number of seconds from 0 to 86400, not \"" + afterText +
                        "\".");
    }
    if (cli.count("--window-size")) {
        int w = 0, h = 0;
        char x = 0, extra = 0;
        // Exactly three conversions must succeed: "540x960" gives 3, "540x" gives 2, and
        // "540x960p" gives 4 because `extra` picks up the p. Width must lie in 180 to 8192 and
        // height in 320 to 8192.
        if (std::sscanf(windowText.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || x != 'x' ||
            w < 180 || h < 320 || w > 8192 || h > 8192)
            return fail("--window-size needs a size like 540x960, at least 180x320, not \"" +
                        windowText + "\".");
        opt.windowWidth = w;
        opt.windowHeight = h;
    }
    // The optional separates an empty folder name, which is refused, from an absent option, which
    // takes the default folder.
    if (dataDir) {
        if (dataDir->empty()) return fail("--data-dir needs a folder name.");
        opt.dataDir = *dataDir;
    } else {
        opt.dataDir = defaultDataDir(env);
        if (opt.dataDir.empty())
            return fail("no data folder: set HOME or XDG_DATA_HOME, or give --data-dir.");
    }
    // `value` refers to the strings inside `opt`, so this check has to run before `opt` is moved
    // into the outcome.
    struct UrlOption {
        const char* name;
        const std::string& value;
        bool fileAllowed;
    };
    for (const UrlOption& u : {UrlOption{"--probe-url", opt.probeUrl, false},
                               UrlOption{"--remote-config", opt.remoteConfigUrl, true},
                               UrlOption{"--track-url", opt.trackUrl, false}}) {
        // An option that was not given keeps its empty address and skips the check.
        if (!cli.count(u.name)) continue;
        if (!hasScheme(u.value, u.fileAllowed))
            return fail(std::string(u.name) + " needs an http://" +
                        (u.fileAllowed ? ", https:// or file://" : " or https://") +
                        " address, not \"" + u.value + "\".");
    }

    ParseOutcome o;
    o.run = true;
    o.options = std::move(opt);
    return o;
}

ParseOutcome parseOptions(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return parseOptions(args, [](const char* name) {
        // getenv returns null for an unset variable, and a std::string must not be built from
        // null, so unset becomes empty.
        const char* v = std::getenv(name);
        return v ? std::string(v) : std::string();
    });
}

}  // namespace ma::app
