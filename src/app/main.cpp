// merge-arena: the desktop game, or headless with the automation driver.
#include "app/app_main.h"

int main(int argc, char** argv) {
    return ma::app::runMain(argc, argv);
}
