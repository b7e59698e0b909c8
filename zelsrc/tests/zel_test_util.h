// Helpers of the editor tests: a headless editor in the test process, the
// test folder, and running the zel program.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "zel_plugin.h"

namespace zt {

// Runtime in batch mode, circuit roots, folder table, substitution hooks (once).
void SetUpEditor(bool batch = true);
// Loads the test folder "ztest" (once); returns its library handle.
void* LoadTestFolder();
// A symbol of the test folder (its recorded values).
template <typename T>
T* Sym(const char* name);
void* SymAddress(const char* name);

// A container icon inside host, with a user dialog of the format and names.
unitptr MakeContainerIcon(unitptr host, const char* user_fmt, const std::vector<std::string>& names);
// An icon of a void unit in the root with the label and serial number.
unitptr MakeLabelledIcon(const char* label, int serial);
// Gives an icon a user dialog of the format with the variable names.
void GiveUserDialog(unitptr icon, const char* fmt, const std::vector<std::string>& names);

struct Run {
  int status = -1;
  std::string out, err;
};
// Runs the zel program in dir with args (no shell); env entries "K=V" are
// added, "K=" removes K.
Run RunZel(const std::string& dir, const std::vector<std::string>& args,
           const std::vector<std::string>& env = {});
std::string TempDir(const std::string& name);
void WriteFile(const std::string& path, const std::string& text);

// The runtime's messages while captured (the error printer of the tests).
void CaptureMessages();
void ReleaseMessages();
const std::vector<std::string>& Messages();
void ClearMessages();
bool Said(const char* part);

// The primitives a window of the recording back end holds.
struct Prim {
  int kind, color;
  std::vector<int> pts;
  std::string text;
  int w;  // radius of a circle
};
std::vector<Prim> Recorded(int id);
void DumpPrims(const std::vector<Prim>& v);
bool HasPrim(const std::vector<Prim>& v, int kind, int colour, const std::vector<int>& pts, const char* text = "");

template <typename T>
T* Sym(const char* name) {
  return static_cast<T*>(SymAddress(name));
}

// What write puts into a stream, as text.
std::string Written(const std::function<void(FILE*)>& write);

}  // namespace zt
