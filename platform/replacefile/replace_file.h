// Writing a file so that a failed or killed write leaves the old file as it
// was: the new content goes to a temporary ".<name>.XXXXXX" beside the
// target, which replaces the target by rename once every write and the fsync
// have succeeded.
#ifndef ZEL_REPLACE_FILE_H
#define ZEL_REPLACE_FILE_H

#include <string>

namespace zelfile {

// A new file "<dir>/.<base>.XXXXXX" beside target with the mode target has (or
// would get), locked while its descriptor is open; the descriptor, or -1 with
// errno set. Stale temporaries of target whose writers are gone are removed
// first.
int makeTempBeside(const std::string& target, std::string* tmp);

// Removes the temporaries ".<base>.XXXXXX" beside target that no live writer
// holds (left by saves that were killed); the number removed.
int removeStaleTemps(const std::string& target);

// Syncs and closes fd, then renames tmp over target; on any failure tmp is
// removed. fd may be -1 when the file was closed already (it is then synced
// through a descriptor of its own).
bool commitTemp(int fd, const std::string& tmp, const std::string& target);

// The replacement of one file. The writer writes to path() with any stream
// of its own, closes it and calls commit(); a ReplacingFile destroyed
// without a successful commit removes its temporary.
class ReplacingFile {
 public:
  // keepContent: the temporary starts as a copy of the old file (for
  // appending); without it the temporary starts empty. A target that is a
  // device or a pipe is written in place (path() is the target).
  explicit ReplacingFile(const std::string& target, bool keepContent = false);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Whether the temporary was made (and the old content copied).
  bool ok() const { return fd_ >= 0; }
  const char* path() const { return tmp_.c_str(); }
  // written: whether the writer's own writes and close succeeded. The target
  // is replaced only then and when the sync and rename succeed.
  bool commit(bool written);

 private:
  std::string target_, tmp_;
  int fd_ = -1;
  bool direct_ = false;  // a device or pipe, written in place
};

}  // namespace zelfile

#endif
