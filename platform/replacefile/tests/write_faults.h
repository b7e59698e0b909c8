// Fault tests of file writers: a write that meets a full disk (a file size
// limit, SIGXFSZ ignored) and a write killed half-way (the same limit with
// SIGXFSZ killing), each in a child process.
#ifndef ZEL_WRITE_FAULTS_H
#define ZEL_WRITE_FAULTS_H

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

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

// Runs write in a child that is killed (SIGXFSZ, no core) when a file it
// writes holds after bytes and it writes on, so the kill comes half-way however
// busy the machine is. stdio and iostreams retry a short write, which then
// starts at the limit and raises the signal; a writer of its own must write in
// blocks that divide after. True when the child was killed before it finished.
template <class F>
bool killDuringWrite(const std::string& target, long after, F write) {
  (void)target;
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_DFL);
    struct rlimit core {0, 0};
    setrlimit(RLIMIT_CORE, &core);
    struct rlimit r {static_cast<rlim_t>(after), static_cast<rlim_t>(after)};
    setrlimit(RLIMIT_FSIZE, &r);
    _exit(write() ? 0 : 1);
  }
  if (pid < 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}

}  // namespace zelfaults

#endif
