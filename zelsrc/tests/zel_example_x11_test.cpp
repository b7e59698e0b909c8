// The bundled example on a display: the editor opens it in its circuit window.
#include <gtest/gtest.h>  // before Xlib

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "zel_test_util.h"

namespace {

// Depth-first search from w downwards for a window whose title begins with prefix. Xlib hands over
// the name and the child list, so both are freed here once they have been used; a failed
// XQueryTree counts as not found.
bool FindTitle(Display* dpy, Window w, const std::string& prefix) {
  char* name = nullptr;
  if (XFetchName(dpy, w, &name) && name) {
    bool match = std::string(name).rfind(prefix, 0) == 0;
    XFree(name);
    if (match) return true;
  }
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return false;
  bool found = false;
  for (unsigned k = 0; k < n && !found; ++k) found = FindTitle(dpy, children[k], prefix);
  if (children) XFree(children);
  return found;
}

TEST(Example, TheEditorOpensItOnTheDisplay) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr);
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  std::string dir = zt::TempDir("example");
  std::string circuit = std::string(ZEL_EXAMPLES_DIR) + "/fibonacci.VOK";
  pid_t pid = fork();
  if (pid == 0) {
    // The child ends with _exit, so a failed start does not run the test program's exit handlers
    // in the copied process.
    if (chdir(dir.c_str()) != 0) _exit(126);
    execl(ZEL_PROGRAM, ZEL_PROGRAM, "-i", circuit.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  bool shown = false;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!shown && std::chrono::steady_clock::now() < end) {
    shown = FindTitle(dpy, DefaultRootWindow(dpy), "ZEL #0 fibonacci.VOK");
    int st;
    if (!shown && waitpid(pid, &st, WNOHANG) == pid) {
      // waitpid has already reaped the editor here; -1 makes the check below fail and keeps the
      // cleanup from signalling a process id that is no longer ours.
      pid = -1;
      break;
    }
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(shown) << "no circuit window titled with the example's name";
  EXPECT_GT(pid, 0) << "the editor ended";
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  XCloseDisplay(dpy);
  std::string cmd = "rm -rf '" + dir + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
