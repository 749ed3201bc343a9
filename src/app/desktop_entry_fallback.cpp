// Stand-in for builds without the desktop front end.
#include <iostream>

#include "app/desktop_entry.h"

namespace ma::app {

int runDesktop(GameApp&, const AppOptions&) {
    std::cerr << "This build has no desktop front end yet; run with --headless.\n";
    return 1;
}

}  // namespace ma::app
