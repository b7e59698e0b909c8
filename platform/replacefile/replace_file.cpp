/*
 * Replaces a file by writing a temporary beside it and renaming that over the target. A
 * ReplacingFile gets its temporary from makeTempBeside, which first clears the leftovers of dead
 * saves, and passes it to commitTemp, which syncs before it renames. An flock on the temporary's
 * descriptor tells a live save from a leftover, so the descriptor has to stay open until the
 * rename is done. Devices and pipes bypass all this.
 */
#include "replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zelfile {

namespace {

// Directory and name of the target, a symbolic link followed to its file.
bool splitTarget(const std::string& name, std::string* dir, std::string* base) {
  std::string target = name;
  struct stat lst {};
  if (::lstat(name.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode))
    if (char* real = ::realpath(name.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  // Splits at the last slash: "a.txt" gives "." and "a.txt", "/a" gives "/" and "a", while "d/"
  // leaves an empty name, refused below.
  const size_t slash = target.rfind('/');
  *dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  *base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base->empty()) return false;
  // Two dots and six random characters bring the name to 208 at most, under the usual limit of
  // 255; isTempOf compares with the same cut name.
  if (base->size() > 200) base->resize(200);
  return true;
}

std::string joined(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// Whether name is ".<base>." and six characters of mkstemp's alphabet.
bool isTempOf(const char* name, const std::string& base) {
  const size_t n = std::strlen(name);
  if (n != base.size() + 8 || name[0] != '.' || std::strncmp(name + 1, base.c_str(), base.size()) != 0 ||
      name[base.size() + 1] != '.')
    return false;
  for (size_t i = base.size() + 2; i < n; ++i)
    if (!((name[i] >= 'a' && name[i] <= 'z') || (name[i] >= 'A' && name[i] <= 'Z') ||
          (name[i] >= '0' && name[i] <= '9')))
      return false;
  return true;
}

bool copyContent(const std::string& from, int to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno == ENOENT;  // nothing to keep
  std::vector<char> buf(1 << 16);
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      // A write may take only part of the buffer, so the loop goes on from done; a result of 0
      // counts as failure, not as a retry.
      const ssize_t w = ::write(to, buf.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  ::close(in);
  return ok;
}

}  // namespace

int removeStaleTemps(const std::string& target) {
  std::string dir, base;
  if (!splitTarget(target, &dir, &base)) return 0;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 0;
  int removed = 0;
  while (struct dirent* e = ::readdir(d)) {
    if (!isTempOf(e->d_name, base)) continue;
    const std::string path = joined(dir, e->d_name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    struct stat st {};
    // Only the user's own regular files that no writer holds locked.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.c_str()) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(d);
  return removed;
}

int makeTempBeside(const std::string& target, std::string* tmp) {
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  std::string dir, base;
  if (!splitTarget(target, &dir, &base)) {
    errno = EISDIR;
    return -1;
  }
  removeStaleTemps(target);
  const std::string t = joined(dir, "." + base + ".XXXXXX");
  // mkostemp writes the chosen characters over the X's, so it needs a writable, null-terminated
  // copy.
  std::vector<char> buf(t.begin(), t.end());
  buf.push_back(0);
  const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  // The lock tells removeStaleTemps of other saves that this one is alive; it
  // goes with the last descriptor of the file, also in a killed process.
  ::flock(fd, LOCK_EX | LOCK_NB);
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    // The mask can be read only by setting it, hence the second call that puts it back; mask 022
    // gives a new file mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);
  *tmp = buf.data();
  return fd;
}

bool commitTemp(int fd, const std::string& tmp, const std::string& target) {
  bool ok = true;
  int own = -1;
  // The content must be on disk before the rename makes it the target. EINVAL means the file does
  // not support syncing and is let pass.
  if (fd < 0) fd = own = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ok = false;
  else if (::fsync(fd) != 0 && errno != EINVAL) ok = false;
  if (own >= 0) ::close(own);
  // A rename onto a link would replace the link itself, so it goes to the file behind it; a target
  // not there yet keeps its name.
  std::string dest = target;
  if (char* real = ::realpath(target.c_str(), nullptr)) {
    dest = real;
    std::free(real);
  }
  if (ok && ::rename(tmp.c_str(), dest.c_str()) != 0) ok = false;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

ReplacingFile::ReplacingFile(const std::string& target, bool keepContent) : target_(target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    // A device or a pipe is written as it is: it cannot be replaced.
    direct_ = true;
    tmp_ = target;
    // Only makes ok() true; the writer opens the device itself through path().
    fd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    return;
  }
  fd_ = makeTempBeside(target, &tmp_);
  if (fd_ >= 0 && keepContent && !copyContent(target, fd_)) {
    ::close(fd_);
    ::unlink(tmp_.c_str());
    fd_ = -1;
  }
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) {
    ::close(fd_);
    if (!direct_) ::unlink(tmp_.c_str());
  }
}

bool ReplacingFile::commit(bool written) {
  if (fd_ < 0) return false;
  const int fd = fd_;
  // From here on the destructor has nothing to do, and a second commit returns false.
  fd_ = -1;
  if (direct_) {
    ::close(fd);
    return written;
  }
  if (!written) {
    ::close(fd);
    ::unlink(tmp_.c_str());
    return false;
  }
  // The lock outlives the rename because fd is closed only afterwards, so no other save takes the
  // temporary for a leftover.
  const bool ok = commitTemp(fd, tmp_, target_);
  ::close(fd);
  return ok;
}

}  // namespace zelfile
