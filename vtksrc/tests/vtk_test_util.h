// Helpers of the render-engine tests.
#pragma once

#include <cstdint>
#include <vector>

typedef struct _XDisplay Display;

namespace vtkt {

// A connection to the test display; tried again when the server resets it.
Display* openDisplay();

// Keeps the GL driver modules loaded once a test rendered, so that what they
// allocate is still attributed to them when the leak check runs at exit.
void pinGLDrivers();

// The background (0.5, 0.5, 0.7) as bytes, give or take one.
bool isBackground(const unsigned char* rgb);
bool isRed(const unsigned char* rgb);

}  // namespace vtkt
