#include "app/app_main.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/desktop_entry.h"
#include "app/game_installer.h"
#include "app/headless_runner.h"
#include "app/options.h"
#include "app/render/screenshot.h"
#include "engine/log.h"

namespace ma::app {

namespace {

/// `merge-arena simulate ...` is the balance simulator, a program of its own beside this one.
int runSimulator(int argc, char** argv) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::filesystem::path sim =
        (ec ? std::filesystem::path(argv[0]) : self).parent_path() / "merge-arena-simulate";
    std::vector<char*> args;
    std::string program = sim.string();
    args.push_back(program.data());
    for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(program.c_str(), args.data());
    std::cerr << "merge-arena: the simulator " << program
              << " could not be started: " << std::strerror(errno) << ".\n";
    return 2;
}

}  // namespace

int runMain(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "simulate") return runSimulator(argc, argv);
    ParseOutcome parsed = parseOptions(argc, argv);
    if (!parsed.run) {
        if (!parsed.output.empty()) std::cout << parsed.output << std::flush;
        if (!parsed.error.empty()) std::cerr << parsed.error << '\n';
        return parsed.exitCode;
    }
    const AppOptions& options = parsed.options;
    // Standard output belongs to the driver's replies; the log goes to standard error and
    // the log file only (that is already the log's way, said here so nobody adds a cout).
    GameApp app(options, gameInstaller());
    installScreenshotHook(app.engine());  // the driver's screenshot and --screenshot
    if (options.headless) {
        if (options.driver) return runDriver(app, std::cin, std::cout);
        return runTimed(app, options, std::cerr);
    }
    return runDesktop(app, options);
}

}  // namespace ma::app
