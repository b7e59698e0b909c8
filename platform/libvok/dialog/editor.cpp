// Hooks of dialog windows: help and query keys, the external editor.
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dialog_state.h"
#include "model.h"
#include "vok.h"

namespace {
// Connects a dialog to the outside: run_query hands a word to one process-wide callback, run_help
// hands the title to vok_help, and edit_externally sends text through a temporary file and a child
// process. The callback starts null, so a query does nothing until vok_set_query_function has
// installed one.
void (*g_query)(const char* topic) = nullptr;
}

extern "C" void vok_set_query_function(void (*fn)(const char* topic)) { g_query = fn; }

namespace vokdlg {

int blocking_mode_of(const Dialog& d) {
  int m = to_int(d.blocking, 1, 4);
  return m;
}

void run_help(Dialog& d) { vok_help(d.title.c_str()); }

void run_query(Dialog&, const std::string& word) {
  if (g_query) g_query(word.c_str());
}

// True means the editor exited with status 0. Only then is *out written, so after a failure the
// caller still has its old text.
bool edit_externally(const std::string& text, std::string* out) {
  const char* ed = std::getenv("MYEDITOR");
  if (!ed || !*ed) return false;
  // The suffix the text asks for with a line "// TEMPFILE=*.c".
  std::string suffix = ".txt";
  size_t h = text.find("// TEMPFILE=*");
  if (h != std::string::npos) {
    size_t s = h + std::strlen("// TEMPFILE=*");
    size_t e = s;
    while (e < text.size() && (std::isalnum(static_cast<unsigned char>(text[e])) || text[e] == '.' || text[e] == '_')) ++e;
    if (e > s && e - s < 16) suffix = text.substr(s, e - s);
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/vokeditXXXXXX" + suffix;
  std::vector<char> name(path.begin(), path.end());
  name.push_back(0);
  // mkstemps fills in the six X in place, so it needs a writable, null-terminated copy and the
  // length of the suffix behind them.
  int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (!ok) {
    ::unlink(name.data());
    return false;
  }
  // The editor's command words are split on blanks; no shell sees them.
  std::vector<std::string> words;
  std::istringstream in(ed);
  for (std::string w; in >> w;) words.push_back(w);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(name.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    ::unlink(name.data());
    return false;
  }
  if (pid == 0) {
    // execvp returns only when it fails. _exit then ends the child without flushing stdio buffers
    // inherited from the parent, and status 127 makes the parent return false.
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (ok) {
    std::ifstream f(name.data(), std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    *out = ss.str();
  }
  ::unlink(name.data());
  return ok;
}

}  // namespace vokdlg
