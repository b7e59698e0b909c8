// Helpers of the render-engine tests.
#pragma once

#include <cstdint>
#include <string>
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

// Runs a program (no shell) and returns its standard output; exit status in *status.
std::string runCapture(const std::vector<std::string>& argv, int* status);
std::string readFile(const std::string& path);
// A fresh path in the test's working directory.
std::string tempPath(const std::string& name);

}  // namespace vtkt
