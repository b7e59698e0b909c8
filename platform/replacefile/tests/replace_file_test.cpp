// Replacing written files: the temporary beside the target, its mode, the
// commit, failures that keep the old file, and stale temporaries of killed
// saves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "replace_file.h"
#include "write_faults.h"

namespace fs = std::filesystem;

namespace {

std::string scratch(const char* name) {
  const fs::path dir = fs::path(::testing::TempDir()) / "replace_file";
  fs::create_directories(dir);
  const fs::path p = dir / name;
  fs::remove(p);
  return p.string();
}

void put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(ReplaceFile, CommitReplacesFailureKeepsTheOldFile) {
  const std::string path = scratch("data.bin");
  put(path, "old");
  ::chmod(path.c_str(), 0640);
  {
    zelfile::ReplacingFile f(path);
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(zelfaults::tempsBeside(path), 1);
    struct stat st {};
    ASSERT_EQ(::stat(f.path(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    put(f.path(), "new");
    EXPECT_EQ(zelfaults::bytesOf(path), "old");
    EXPECT_TRUE(f.commit(true));
  }
  EXPECT_EQ(zelfaults::bytesOf(path), "new");
  EXPECT_EQ(zelfaults::tempsBeside(path), 0);
  // A writer that failed, and one that never commits.
  {
    zelfile::ReplacingFile f(path);
    put(f.path(), "half");
    EXPECT_FALSE(f.commit(false));
  }
  { zelfile::ReplacingFile f(path); put(f.path(), "dropped"); }
  EXPECT_EQ(zelfaults::bytesOf(path), "new");
  EXPECT_EQ(zelfaults::tempsBeside(path), 0);
  // Appending starts from a copy of the old content.
  {
    zelfile::ReplacingFile f(path, true);
    std::ofstream(f.path(), std::ios::binary | std::ios::app) << "+more";
    EXPECT_TRUE(f.commit(true));
  }
  EXPECT_EQ(zelfaults::bytesOf(path), "new+more");
  // No temporary in a directory that does not exist or for a directory.
  zelfile::ReplacingFile none(scratch("missing") + "/x");
  EXPECT_FALSE(none.ok());
  zelfile::ReplacingFile dir(fs::path(path).parent_path().string());
  EXPECT_FALSE(dir.ok());
  // A device is written in place, never replaced.
  {
    zelfile::ReplacingFile dev("/dev/null");
    ASSERT_TRUE(dev.ok());
    EXPECT_STREQ(dev.path(), "/dev/null");
    EXPECT_TRUE(dev.commit(true));
  }
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(ReplaceFile, ALinkKeepsPointingToTheReplacedFile) {
  const std::string real = scratch("real.bin"), link = scratch("link.bin");
  put(real, "old");
  fs::create_symlink(real, link);
  zelfile::ReplacingFile f(link);
  put(f.path(), "new");
  EXPECT_TRUE(f.commit(true));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(zelfaults::bytesOf(real), "new");
}

TEST(ReplaceFile, StaleTemporariesOfKilledSavesAreRemoved) {
  const std::string path = scratch("circuit.VOK");
  put(path, "old");
  const std::string dir = fs::path(path).parent_path().string();
  // A temporary of a live save is locked; a stale one and files of other
  // names are not touched by the check, the stale one is removed.
  std::string live;
  const int fd = zelfile::makeTempBeside(path, &live);
  ASSERT_GE(fd, 0);
  put(dir + "/.circuit.VOK.a1B2c3", "stale");
  put(dir + "/.circuit.VOK.toolong7", "other");
  put(dir + "/.circuit.VOK.ab-cd!", "other");
  put(dir + "/.other.VOK.a1B2c3", "other");
  EXPECT_EQ(zelfile::removeStaleTemps(path), 1);
  EXPECT_FALSE(fs::exists(dir + "/.circuit.VOK.a1B2c3"));
  EXPECT_TRUE(fs::exists(live));
  for (const char* n : {"/.circuit.VOK.toolong7", "/.circuit.VOK.ab-cd!", "/.other.VOK.a1B2c3"})
    EXPECT_TRUE(fs::exists(dir + n)) << n;
  ::close(fd);
  // Once its writer is gone the temporary is stale too; making a new one
  // clears it.
  std::string next;
  const int fd2 = zelfile::makeTempBeside(path, &next);
  ASSERT_GE(fd2, 0);
  EXPECT_FALSE(fs::exists(live));
  EXPECT_EQ(zelfaults::tempsBeside(path), 3);  // the new one and the two of other forms
  ::close(fd2);
  ::unlink(next.c_str());
}

TEST(ReplaceFile, FullDiskAndKillLeaveTheOldFile) {
  const std::string path = scratch("big.bin");
  put(path, "old content");
  const std::string big(8 << 20, 'x');
  auto write = [&] {
    zelfile::ReplacingFile f(path);
    if (!f.ok()) return false;
    const int fd = ::open(f.path(), O_WRONLY);
    bool ok = fd >= 0;
    for (size_t done = 0; ok && done < big.size(); done += 4096)
      ok = ::write(fd, big.data() + done, 4096) == 4096;
    if (fd >= 0) ok = ::close(fd) == 0 && ok;
    return f.commit(ok);
  };
  EXPECT_EQ(zelfaults::writeWithFileLimit(1 << 20, write), 1);
  EXPECT_EQ(zelfaults::bytesOf(path), "old content");
  EXPECT_EQ(zelfaults::tempsBeside(path), 0);
  EXPECT_TRUE(zelfaults::killDuringWrite(path, 1 << 16, write));
  EXPECT_EQ(zelfaults::bytesOf(path), "old content");
  EXPECT_EQ(zelfaults::writeWithFileLimit(16 << 20, write), 0);
  EXPECT_EQ(zelfaults::bytesOf(path), big);
  EXPECT_EQ(zelfaults::tempsBeside(path), 0);  // the killed save's temporary went with it
}

}  // namespace
