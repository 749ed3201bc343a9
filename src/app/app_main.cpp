#include "app/app_main.h"

#include <iostream>

namespace ma::app {

int runMain(int, char**) {
    std::cerr << "merge-arena: the game is not built yet.\n";
    return 0;
}

}  // namespace ma::app
