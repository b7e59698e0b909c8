/*
 * Starts a program with fork and exec, then polls it until it ends or its time is up. The child
 * gets a filtered copy of the environment, its own process group and a file size limit before the
 * new program takes over.
 */
#include "ChildProcess.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace textmining {

std::vector<std::string> childEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    if (std::strncmp(*e, "MYSQL_", 6) == 0 || std::strncmp(*e, "TEXTMINING_", 11) == 0) continue;
    env.emplace_back(*e);
  }
  return env;
}

int runProgram(const std::vector<std::string>& argv, const std::string& dir, const ChildLimits& limits) {
  if (argv.empty()) return -1;
  // The pointer arrays below point into env and argv, so neither may change before the exec.
  std::vector<std::string> env = childEnvironment();
  std::vector<char*> av, ev;
  for (const auto& a : argv) av.push_back(const_cast<char*>(a.c_str()));
  av.push_back(nullptr);
  for (const auto& e : env) ev.push_back(const_cast<char*>(e.c_str()));
  ev.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // A group of its own lets the timeout also kill processes that the child has started.
    setpgid(0, 0);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
    struct rlimit rl;
    rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(limits.maxFileBytes);
    // The limit survives the exec and so binds the new program.
    setrlimit(RLIMIT_FSIZE, &rl);
    execvpe(av[0], av.data(), ev.data());
    _exit(127);
  }

  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
      return -1;
    }
    if (r < 0 && errno != EINTR) return -1;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Only whole seconds are compared: a start at 10.9 with a limit of 60 runs out at 70.0, after
    // 59.1 seconds.
    if (now.tv_sec - start.tv_sec >= limits.seconds) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      // Collects the killed child, which would otherwise remain as a zombie.
      waitpid(pid, &status, 0);
      return 128 + SIGKILL;
    }
    struct timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace textmining
