// Fault tests of file writers: a write that meets a full disk (a file size
// limit, SIGXFSZ ignored) and a write killed half-way, each in a child process.
#ifndef ZEL_WRITE_FAULTS_H
#define ZEL_WRITE_FAULTS_H

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace zelfaults {

inline std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string dirOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

inline std::string baseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The number of temporaries ".<base>.XXXXXX" beside path, and the size of the
// largest.
inline int tempsBeside(const std::string& path, long* largest = nullptr) {
  const std::string prefix = "." + baseOf(path) + ".";
  int n = 0;
  if (largest) *largest = 0;
  if (DIR* d = opendir(dirOf(path).c_str())) {
    while (struct dirent* e = readdir(d)) {
      if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
      ++n;
      struct stat st {};
      if (largest && stat((dirOf(path) + "/" + e->d_name).c_str(), &st) == 0 && st.st_size > *largest)
        *largest = st.st_size;
    }
    closedir(d);
  }
  return n;
}

// Runs write in a child whose files cannot grow beyond limit bytes. 0 when
// write reported success, 1 when it reported failure, -1 when the child
// ended otherwise.
template <class F>
int writeWithFileLimit(long limit, F write) {
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit r {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    setrlimit(RLIMIT_FSIZE, &r);
    _exit(write() ? 0 : 1);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Runs write in a child and kills it once a temporary beside target holds
// more than after bytes; true when the child was killed before it finished.
template <class F>
bool killDuringWrite(const std::string& target, long after, F write) {
  const pid_t pid = fork();
  if (pid == 0) _exit(write() ? 0 : 1);
  if (pid < 0) return false;
  bool killed = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    long largest = 0;
    if (tempsBeside(target, &largest) > 0 && largest > after) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return killed && WIFSIGNALED(status);
}

}  // namespace zelfaults

#endif
