#pragma once
// Entry point shared by the program and the tests that start the game in-process.
namespace ma::app {
int runMain(int argc, char** argv);
}
