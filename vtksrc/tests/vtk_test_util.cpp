/*
 * Supports the render tests with display and driver handling, pixel checks, output capture and
 * file helpers. A static object switches SIGPIPE off during static initialisation, which lets
 * openDisplay retry a reset connection. The functions are otherwise independent, apart from the
 * counter that keeps tempPath results distinct.
 */
#include "vtk_test_util.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <link.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

extern char** environ;

namespace vtkt {
namespace {

// An X server under load now and then resets a connection while it is being
// set up; Xlib's write then raises SIGPIPE. The tests take the failed
// connection as such (and try again) instead of dying of the signal.
struct IgnoreSigpipe {
  IgnoreSigpipe() { signal(SIGPIPE, SIG_IGN); }
} gIgnoreSigpipe;

}  // namespace

Display* openDisplay() {
  for (int i = 0; i < 5; ++i)
    if (Display* d = XOpenDisplay(nullptr)) return d;
  return nullptr;
}

void pinGLDrivers() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
          static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
        return 0;
      },
      &names);
  // RTLD_NOLOAD finds the module already loaded, and RTLD_NODELETE keeps it mapped after its last
  // dlclose.
  for (const std::string& n : names) dlopen(n.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

bool isBackground(const unsigned char* p) {
  // 0.5 * 255 is 127.5 and 0.7 * 255 is 178.5, so either neighbour may be stored.
  return std::abs(p[0] - 128) <= 1 && std::abs(p[1] - 128) <= 1 && std::abs(p[2] - 179) <= 1;
}

// argv needs at least the program name. *status stays -1 if the pipe or the spawn fails or a
// signal ends the child.
std::string runCapture(const std::vector<std::string>& argv, int* status) {
  *status = -1;
  int fd[2];
  if (pipe(fd) != 0) return "";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fd[1], 1);
  posix_spawn_file_actions_addclose(&fa, fd[0]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent's write end must be closed before reading, or read would never see end of file.
  close(fd[1]);
  std::string out;
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    int st = 0;
    if (waitpid(pid, &st, 0) == pid && WIFEXITED(st)) *status = WEXITSTATUS(st);
  }
  close(fd[0]);
  return out;
}

// A missing file gives an empty string.
std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string tempPath(const std::string& name) {
  static int n = 0;
  std::string p = "vtktest_" + std::to_string(getpid()) + "_" + std::to_string(n++) + "_" + name;
  unlink(p.c_str());
  return p;
}

bool isRed(const unsigned char* p) { return p[0] >= 250 && p[1] <= 5 && p[2] <= 5; }

}  // namespace vtkt
