// Helpers of the editor tests: a headless editor in the test process, the
// test folder, and running the zel program.
#pragma once

#include <string>
#include <vector>

#include "zel_plugin.h"

struct ZelLoopState;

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
// Gives an icon a user dialog of the format with the variable names.
void GiveUserDialog(unitptr icon, const char* fmt, const std::vector<std::string>& names);

// The editor started as zel would be from an init file with the text and
// "-f /nonexistent": start-up and the start of the main loop; null when
// either fails.
ZelLoopState* StartEditor(const std::string& name, const std::string& init_text);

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

template <typename T>
T* Sym(const char* name) {
  return static_cast<T*>(SymAddress(name));
}

}  // namespace zt
