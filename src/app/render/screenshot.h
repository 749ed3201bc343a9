#pragma once
// Draws the current frame offscreen with the software renderer on a 1080 x 1920 surface (or
// one of a window's size) and writes it as a PNG. Works without a display
// (SDL_VIDEODRIVER=dummy) for the driver's screenshot command and for --screenshot.
#include <string>

#include "engine/world.h"

namespace ma {
class Camera;
class Engine;

/// Draws `world` through the main camera (a default camera when no engine runs) and writes
/// a PNG to `file`; fills the picture size, or a clear error sentence and returns false.
/// `width` and `height`, when both positive on entry, are the size of the window to draw as
/// (canvas letterboxed as in a window of that size); otherwise 1080 x 1920.
bool renderScreenshot(World& world, const std::string& file, int& width, int& height,
                      std::string& error);
/// The same through a given camera.
bool renderScreenshot(World& world, const Camera& camera, const std::string& file, int& width,
                      int& height, std::string& error);

/// Lets the driver's screenshot command and --screenshot draw this engine's frame.
void installScreenshotHook(Engine& engine);

}  // namespace ma
