// File access: the search path, compressed reads and writes through gunzip
// and gzip, name substitution, safe replacement of saved files, and token
// replacement in dialog texts.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/install.h"
#include "shell/circuits.h"
#include "shell/dialogs.h"
#include "shell/file_access.h"
#include "shell/main_loop.h"
#include "zel_test_util.h"
#include "replace_file.h"

namespace {

// Reads until fread gives 0, which works for a pipe from gunzip as well as for a plain file. The
// stream stays open, because the caller needs the close status.
std::string ReadAll(FILE* fp) {
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) s.append(buf, n);
  return s;
}

// Reads the bytes on disk without ZelOpenFile, so what the code under test wrote is checked
// independently. A missing file gives an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Hidden names are included, so a leftover temporary beginning with a dot shows up in the
// comparisons. readdir promises no order, hence the sorting by the callers.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) out.push_back(e->d_name);
    ::closedir(d);
  }
  return out;
}

// Compresses a file with the system's gzip (or compress for ".Z").
void Compress(const std::string& path, const char* tool) {
  // The tool replaces the file: x becomes x.gz or x.Z and the plain x is gone. The single quotes
  // protect spaces, but the path must not contain a single quote itself.
  std::string cmd = std::string(tool) + " -f '" + path + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// Reads a file completely through ZelOpenFile; "" and found "" when it does not open.
std::string ReadVia(const std::string& name, const char* mode, std::string* found) {
  char* f = nullptr;
  FILE* fp = ZelOpenFile(name.c_str(), &f, mode);
  if (found) *found = f ? f : "";
  std::free(f);
  if (!fp) return "<none>";
  std::string s = ReadAll(fp);
  EXPECT_EQ(ZelCloseFile(fp, mode), 0) << name;
  return s;
}

// Writes text through ZelOpenFile; the close status, or -99 when it did not open.
int WriteVia(const std::string& name, const char* mode, const std::string& text, std::string* found = nullptr) {
  char* f = nullptr;
  FILE* fp = ZelOpenFile(name.c_str(), &f, mode);
  if (found) *found = f ? f : "";
  std::free(f);
  if (!fp) return -99;
  // The count from fwrite is not looked at: a write that fails has to show in the close status,
  // and the tests of failing saves rely on that.
  std::fwrite(text.data(), 1, text.size(), fp);
  return ZelCloseFile(fp, mode);
}

// The search path, the working directory and the alternate home are global to the process. The
// fixture sets them to known values and restores them, and each test works in its own temporary
// directory.
class FileIo : public ::testing::Test {
 protected:
  void SetUp() override {
    zt::SetUpEditor();
    const char* vp = std::getenv("VOKPATH");
    // The flag tells an unset VOKPATH from an empty one. The value is copied because a later
    // setenv or unsetenv may invalidate the pointer from getenv.
    had_vokpath_ = vp != nullptr;
    if (vp) old_vokpath_ = vp;
    old_additional_ = vok_additional_path;
    dir_ = zt::TempDir("fileio");
    char cwd[4096];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    old_cwd_ = cwd;
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    ::unsetenv("VOKPATH");
    vok_additional_path = nullptr;
    vok_script_clear();
  }
  void TearDown() override {
    if (had_vokpath_) ::setenv("VOKPATH", old_vokpath_.c_str(), 1);
    else ::unsetenv("VOKPATH");
    vok_additional_path = old_additional_;
    // A test that stops at a failed assertion does not reach its own reset, so it is done here as
    // well.
    gpcZelAlternateHomePath = nullptr;
    // Every stream that went through gzip or gunzip must have been closed by now, or a child
    // process would be left over.
    EXPECT_EQ(ZelOpenPipeCount(), 0);
    // The process leaves the temporary directory before it is removed.
    EXPECT_EQ(::chdir(old_cwd_.c_str()), 0);
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    vok_script_clear();
  }
  std::string Sub(const std::string& name) {
    std::string d = dir_ + "/" + name;
    ::mkdir(d.c_str(), 0755);
    return d;
  }
  std::string dir_, old_cwd_, old_vokpath_;
  bool had_vokpath_ = false;
  const char* old_additional_ = nullptr;
};

// d1 and d2 form VOKPATH, d3 is the additional path, and the working directory holds one file. The
// table then checks for each name and mode both the content and the place where it was found.
TEST_F(FileIo, SearchPathTable) {
  std::string d1 = Sub("d1"), d2 = Sub("d2"), d3 = Sub("d3");
  zt::WriteFile("here.VOK", "here\n");
  zt::WriteFile(d2 + "/two.VOK", "two\n");
  zt::WriteFile(d3 + "/three.VOK", "three\n");
  zt::WriteFile(d2 + "/a.VOK", "plain a\n");
  zt::WriteFile(d2 + "/z.VOK", "zipped z\n");
  // gzip removes the plain z.VOK, so the mode "r" has nothing to find and "rgz" must go on to the
  // compressed version.
  Compress(d2 + "/z.VOK", "gzip");
  zt::WriteFile(d1 + "/both.VOK", "plain both\n");
  zt::WriteFile(d1 + "/both.VOK.gz.src", "");
  zt::WriteFile(d3 + "/c3.VOK", "c3\n");
  Compress(d3 + "/c3.VOK", "gzip");
  zt::WriteFile(d2 + "/old.VOK", "old compress\n");
  Compress(d2 + "/old.VOK", "compress");
  ::setenv("VOKPATH", (d1 + ":" + d2).c_str(), 1);
  // vok_additional_path is a bare pointer into this string and is reset in TearDown, after the
  // test's locals are gone. Being static, the string is still alive then.
  static std::string additional;
  additional = d3;
  vok_additional_path = additional.c_str();

  struct Case {
    const char* name;
    const char* mode;
    std::string content;
    std::string found;
  } cases[] = {
      {"here.VOK", "r", "here\n", "here.VOK"},
      {"two.VOK", "r", "two\n", d2 + "/two.VOK"},
      {"three.VOK", "R", "three\n", d3 + "/three.VOK"},      // additional path, plain reads
      {"three.VOK", "rgz", "three\n", d3 + "/three.VOK"},    // plain first along the whole path
      {"z.VOK", "rgz", "zipped z\n", d2 + "/z.VOK.gz"},      // second directory, decompressed
      {"z.VOK.gz", "Rgz", "zipped z\n", d2 + "/z.VOK.gz"},   // a compressed name: gunzip only
      {"z.VOK", "r", "<none>", ""},                          // plain modes never decompress
      {"old.VOK", "rgz", "old compress\n", d2 + "/old.VOK.Z"},
      {"c3.VOK", "Rgz", "<none>", ""},                       // compressed: not along the additional path
      {"both.VOK", "rgz", "plain both\n", d1 + "/both.VOK"},
      {"missing.VOK", "Rgz", "<none>", ""},
  };
  for (const Case& c : cases) {
    std::string found;
    EXPECT_EQ(ReadVia(c.name, c.mode, &found), c.content) << c.name << " " << c.mode;
    EXPECT_EQ(found, c.found) << c.name << " " << c.mode;
  }

  // Both a plain and a compressed version: the plain one is read.
  zt::WriteFile(d2 + "/pair.VOK", "plain pair\n");
  // Compressed under another name and then moved, because gzip run on pair.VOK itself would
  // replace the plain file and leave no pair.
  zt::WriteFile(dir_ + "/pair.tmp", "zipped pair\n");
  Compress(dir_ + "/pair.tmp", "gzip");
  ASSERT_EQ(std::rename((dir_ + "/pair.tmp.gz").c_str(), (d2 + "/pair.VOK.gz").c_str()), 0);
  EXPECT_EQ(ReadVia("pair.VOK", "rgz", nullptr), "plain pair\n");

  // An empty entry of the path gives '/' and the name.
  ::setenv("VOKPATH", (":" + d2).c_str(), 1);
  vok_additional_path = nullptr;
  std::string found;
  EXPECT_EQ(ReadVia("two.VOK", "r", &found), "two\n");
  EXPECT_EQ(found, d2 + "/two.VOK");
  char* f = nullptr;
  // With dir_ as "/tmp/x" this is "tmp/x/here.VOK". The empty path entry puts '/' in front, which
  // makes it the absolute name again.
  std::string relative = dir_.substr(1) + "/here.VOK";
  FILE* fp = ZelFopen(relative.c_str(), &f);
  ASSERT_TRUE(fp);  // "/" + a path without its leading slash
  EXPECT_EQ(std::string(f), "/" + dir_.substr(1) + "/here.VOK");
  std::fclose(fp);
  std::free(f);

  // Missing files: "rgz" names the compressed version, "Rgz" and "R" say nothing.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReadVia("nothing.VOK", "rgz", nullptr), "<none>");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("unable to read file"), std::string::npos) << err;
  EXPECT_NE(err.find("nothing.VOK or compressed version"), std::string::npos) << err;
  // One capture covers both modes, so the empty result proves that neither of them printed
  // anything.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReadVia("nothing.VOK", "Rgz", nullptr), "<none>");
  EXPECT_EQ(ReadVia("nothing.VOK", "R", nullptr), "<none>");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReadVia("nothing.VOK", "r", nullptr), "<none>");
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("unable to read file"), std::string::npos) << err;

  // Unknown modes.
  testing::internal::CaptureStderr();
  // A pointer that is not null, and is never followed, shows that ZelOpenFile sets the found name
  // to null even when it rejects the mode. The second call passes no place for the name at all.
  f = reinterpret_cast<char*>(1);
  EXPECT_EQ(ZelOpenFile("here.VOK", &f, "x"), nullptr);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(ZelOpenFile("here.VOK", nullptr, "rgzz"), nullptr);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Open File: illegal mode 'x'\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Open File: illegal mode 'rgzz'\n"), std::string::npos) << err;
}

TEST_F(FileIo, SuffixesAndExistence) {
  const char* const sfx[] = {".gz", ".Z", nullptr};
  struct {
    const char* name;
    // Null means that no suffix matches. The dot belongs to the suffix: "gz" has none, while ".gz"
    // consists of nothing else and still matches.
    const char* suffix;
  } cases[] = {{"a.VOK.gz", ".gz"}, {"a.Z", ".Z"}, {"gz", nullptr}, {".gz", ".gz"}, {"Z", nullptr},
               {"a.VOK", nullptr}, {"", nullptr}};
  for (auto& c : cases) {
    const char* s = ZelHasSuffixFromList(c.name, sfx);
    if (c.suffix) EXPECT_STREQ(s, c.suffix) << c.name;
    else EXPECT_EQ(s, nullptr) << c.name;
  }
  EXPECT_EQ(ZelHasSuffixFromList("a.gz", nullptr), nullptr);

  zt::WriteFile("e.VOK.Z", "");
  // The existing file's full name comes back on the heap, here with the suffix that was tried, and
  // the caller frees it.
  char* e = ZelFileExists("e.VOK", sfx);
  ASSERT_TRUE(e);
  EXPECT_STREQ(e, "e.VOK.Z");
  std::free(e);
  // This list lacks ".Z", so the file e.VOK.Z is no longer found.
  const char* const none[] = {"", nullptr};
  EXPECT_EQ(ZelFileExists("e.VOK", none), nullptr);
}

TEST_F(FileIo, NameSubstitutionTable) {
  struct {
    const char* text;
    const char* token;
    const char* value;
    const char* result;  // null: the text itself comes back
  } cases[] = {
      {"$LOAD_DIR/a.VOK", "$LOAD_DIR", "/home/u/c", "/home/u/c/a.VOK"},
      {"$LOAD_DIR/a $LOAD_DIR/b", "$LOAD_DIR", "/d", "/d/a $LOAD_DIR/b"},  // first occurrence only
      {"x=$LOAD_DIR", "$LOAD_DIR", "", "x="},
      {"short $T end", "$T", "a much longer value", "short a much longer value end"},
      {"no token", "$LOAD_DIR", "/d", nullptr},
      {"text", "", "/d", nullptr},
  };
  for (auto& c : cases) {
    // The result is either a new block for the caller to free or the text pointer itself when
    // nothing was replaced. A caller has to compare the two before freeing, as the branches below
    // do.
    char* r = ZelStrSubst(c.text, c.token, c.value);
    if (c.result) {
      EXPECT_NE(r, c.text);
      EXPECT_STREQ(r, c.result);
      std::free(r);
    } else {
      EXPECT_EQ(r, c.text);
    }
  }

  // Names are expanded before they are opened: substitutions and "~".
  std::string sub = Sub("sub");
  zt::WriteFile(sub + "/s.VOK", "subst\n");
  vok_define_filename_substitution("$ZTDIR", sub.c_str());
  std::string found;
  EXPECT_EQ(ReadVia("$ZTDIR/s.VOK", "r", &found), "subst\n");
  EXPECT_EQ(found, sub + "/s.VOK");
  vok_define_filename_substitution("$ZTDIR", nullptr);

  // "~" is the -HOME directory when one is given, and the runtime's home
  // path is the user's again afterwards.
  char* home_before = vok_expand_file_name(nullptr, "~");
  std::string alt = Sub("althome");
  zt::WriteFile(alt + "/h.VOK", "alt home\n");
  // A heap copy, because it is released with free below. The pointer is then cleared so that
  // nothing uses the freed block.
  gpcZelAlternateHomePath = VokStrDup(alt.c_str());
  EXPECT_EQ(ReadVia("~/h.VOK", "r", &found), "alt home\n");
  EXPECT_EQ(found, alt + "/h.VOK");
  EXPECT_EQ(WriteVia("~/w.VOK", "W", "written\n"), 0);
  EXPECT_EQ(Slurp(alt + "/w.VOK"), "written\n");
  std::free(gpcZelAlternateHomePath);
  gpcZelAlternateHomePath = nullptr;
  char* home_after = vok_expand_file_name(nullptr, "~");
  EXPECT_STREQ(home_after, home_before);
  std::free(home_before);
  std::free(home_after);
}

TEST_F(FileIo, RoundTripPlainAndCompressed) {
  std::string text;
  // About 1 MB of text, more than a pipe holds, so the transfer works only while gzip and the
  // editor run side by side. The numbers vary from line to line: k = 2 gives 15838 % 10007 = 5831.
  for (int k = 0; k < 40000; ++k) text += "line " + std::to_string(k * 7919 % 10007) + " of the circuit\n";
  std::string found;
  EXPECT_EQ(WriteVia("b.VOK", "Wgz", text, &found), 0);
  // The name reported is that of the file really written, with the suffix added by the mode.
  EXPECT_EQ(found, "b.VOK.gz");
  EXPECT_FALSE(Exists("b.VOK"));
  ASSERT_TRUE(Exists("b.VOK.gz"));
  EXPECT_EQ(std::system("gzip -t b.VOK.gz"), 0);
  EXPECT_EQ(ReadVia("b.VOK", "rgz", &found), text);
  EXPECT_EQ(found, "b.VOK.gz");
  EXPECT_EQ(ReadVia("b.VOK.gz", "rgz", &found), text);

  EXPECT_EQ(WriteVia("p.VOK", "W", text, &found), 0);
  EXPECT_EQ(found, "p.VOK");
  EXPECT_EQ(Slurp("p.VOK"), text);
  EXPECT_EQ(ReadVia("p.VOK", "rgz", nullptr), text);
  EXPECT_EQ(ReadVia("p.VOK", "r", nullptr), text);

  // A written file gets the usual mode (or keeps the one it had).
  struct stat st;
  ASSERT_EQ(::stat("p.VOK", &st), 0);
  // umask can be read only by setting it, so it is set to 0 and put back at once. With a mask of
  // 022 the expected mode is 0666 & ~022 = 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  ::chmod("p.VOK", 0640);
  // The file now has mode 0640, which differs from the usual one under the common masks, so a save
  // that forgot the old mode would be noticed.
  EXPECT_EQ(WriteVia("p.VOK", "W", "again\n"), 0);
  ASSERT_EQ(::stat("p.VOK", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // A symbolic link stays a link to the replaced file.
  ASSERT_EQ(::symlink("p.VOK", "link.VOK"), 0);
  // The save must follow the link to p.VOK. Replacing the name link.VOK itself would turn the link
  // into a regular file and leave p.VOK with its old content.
  EXPECT_EQ(WriteVia("link.VOK", "W", "through the link\n"), 0);
  struct stat lst;
  ASSERT_EQ(::lstat("link.VOK", &lst), 0);
  EXPECT_TRUE(S_ISLNK(lst.st_mode));
  EXPECT_EQ(Slurp("p.VOK"), "through the link\n");

  // Nothing but the files themselves is left in the directory.
  auto names = Entries(dir_);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"b.VOK.gz", "link.VOK", "p.VOK"}));
}

// Temporaries ".<name>.XXXXXX" that killed saves left are removed by the next
// save of the file; a live save's temporary, and other names, stay.
TEST_F(FileIo, ASaveRemovesStaleTemporariesOfKilledSaves) {
  // Two names fit the pattern with six characters after the last dot, one for the plain and one
  // for the compressed file. ".s.VOK.keep" has four and must survive.
  zt::WriteFile("s.VOK", "old\n");
  zt::WriteFile(".s.VOK.Ab12Cd", "killed save\n");
  zt::WriteFile(".s.VOK.gz.x9Y8z7", "killed compressed save\n");
  zt::WriteFile(".s.VOK.keep", "not a temporary\n");
  std::string live;
  // Made by the function that saves use, and kept open during both saves below, so it stands for a
  // save still in progress.
  const int fd = zelfile::makeTempBeside(dir_ + "/s.VOK", &live);
  ASSERT_GE(fd, 0);
  // One plain and one compressed save run before the checks, so both kinds of leftover have had
  // their turn.
  EXPECT_EQ(WriteVia("s.VOK", "W", "new\n"), 0);
  EXPECT_EQ(WriteVia("s.VOK", "Wgz", "new gz\n"), 0);
  EXPECT_EQ(Slurp("s.VOK"), "new\n");
  EXPECT_FALSE(Exists(".s.VOK.Ab12Cd"));
  EXPECT_FALSE(Exists(".s.VOK.gz.x9Y8z7"));
  EXPECT_TRUE(Exists(".s.VOK.keep"));
  EXPECT_EQ(::access(live.c_str(), F_OK), 0);
  ::close(fd);
  ::unlink(live.c_str());
}

TEST_F(FileIo, OverwriteQuestion) {
  zt::WriteFile("o.VOK", "old\n");
  zt::WriteFile("o.VOK.gz", "old gz\n");
  vok_script_answer("Choice*", "Cancel");
  // -99 means that the declined question kept the file from being opened at all, so the old
  // content cannot have been touched.
  EXPECT_EQ(WriteVia("o.VOK", "w", "new\n"), -99);
  EXPECT_EQ(Slurp("o.VOK"), "old\n");
  vok_script_answer("Choice*", "Cancel");
  // The compressed mode asks about o.VOK.gz, the file it would replace.
  EXPECT_EQ(WriteVia("o.VOK", "wgz", "new\n"), -99);
  EXPECT_EQ(Slurp("o.VOK.gz"), "old gz\n");
  // No answer is left over, so each of the two calls did ask its question.
  EXPECT_EQ(vok_script_pending(), 0);
  vok_script_answer("Choice*", "Ok");
  EXPECT_EQ(WriteVia("o.VOK", "w", "new\n"), 0);
  EXPECT_EQ(Slurp("o.VOK"), "new\n");
  // No question for "W", nor for a file that does not exist.
  EXPECT_EQ(WriteVia("o.VOK", "W", "newer\n"), 0);
  EXPECT_EQ(WriteVia("fresh.VOK", "w", "fresh\n"), 0);
  EXPECT_EQ(vok_script_pending(), 0);
  EXPECT_EQ(Slurp("o.VOK"), "newer\n");
  EXPECT_EQ(Slurp("fresh.VOK"), "fresh\n");
}

// A fake gzip first in PATH.
class FakeGzip {
 public:
  // Works because gzip is looked up through PATH, where this directory comes first. The destructor
  // restores PATH, so an object must live in a block no larger than the calls it is meant for.
  FakeGzip(const std::string& dir, const std::string& script) {
    bin_ = dir + "/bin";
    ::mkdir(bin_.c_str(), 0755);
    zt::WriteFile(bin_ + "/gzip", "#!/bin/sh\n" + script);
    ::chmod((bin_ + "/gzip").c_str(), 0755);
    // Copied before setenv, which may invalidate the pointer from getenv.
    old_ = std::getenv("PATH");
    ::setenv("PATH", (bin_ + ":" + old_).c_str(), 1);
  }
  ~FakeGzip() { ::setenv("PATH", old_.c_str(), 1); }

 private:
  std::string bin_, old_;
};

TEST_F(FileIo, FailedSaveKeepsTheOldFile) {
  const std::string old_gz_text = "the old circuit\n";
  // gzip turns this file into k.VOK.gz, and k.VOK is then written anew with other text. Both
  // versions exist with different contents, so each can be checked after the failures.
  zt::WriteFile("k.VOK", old_gz_text);
  Compress(dir_ + "/k.VOK", "gzip");
  const std::string old_gz = Slurp("k.VOK.gz");
  zt::WriteFile("k.VOK", "plain old\n");
  // 2 MiB is more than a pipe holds, so the writer is still busy when the fake gzip exits after
  // 100 bytes. The editor must survive the broken pipe and report an error.
  std::string big(2 << 20, 'x');

  // A gzip child that fails after reading (and writing part of) its input.
  {
    FakeGzip fake(dir_, "head -c 100 >/dev/null; echo partial; exit 1\n");
    testing::internal::CaptureStderr();
    int r = WriteVia("k.VOK", "Wgz", big);
    std::string err = testing::internal::GetCapturedStderr();
    // The failure may show at any stage, so any value but 0 is accepted.
    EXPECT_NE(r, 0);
    EXPECT_NE(err.find("unable to create (or write)"), std::string::npos) << err;
  }
  EXPECT_EQ(Slurp("k.VOK.gz"), old_gz);
  // gzip that cannot be started at all.
  {
    std::string path = std::getenv("PATH");
    ::setenv("PATH", (dir_ + "/nowhere").c_str(), 1);
    testing::internal::CaptureStderr();
    // Here the failure is noticed on opening, before any text is written, hence exactly -99.
    EXPECT_EQ(WriteVia("k.VOK", "Wgz", big), -99);
    testing::internal::GetCapturedStderr();
    ::setenv("PATH", path.c_str(), 1);
  }
  EXPECT_EQ(Slurp("k.VOK.gz"), old_gz);

  // Writes that fail (file size limit): plain and through the real gzip.
  struct rlimit old_limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // Exceeding the file size limit raises SIGXFSZ, which by default ends the process. Ignored, it
  // makes the write fail with an error instead, and a started gzip inherits the ignored signal.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  std::string random_text;
  unsigned v = 12345;
  // 1 MiB drawn from 90 characters carries about 6.5 bits per byte, so gzip brings it to roughly
  // 800 KB at best, far above the 64 KiB limit. Repetitive text would shrink below the limit and
  // the compressed save would succeed. The fixed seed gives the same text in each run.
  for (int k = 0; k < (1 << 20); ++k) {
    v = v * 1103515245u + 12345u;
    random_text += static_cast<char>('!' + (v >> 16) % 90);
  }
  struct rlimit small = old_limit;
  // Only the soft limit is lowered; the hard one stays, so the process may raise the limit again
  // afterwards.
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  testing::internal::CaptureStderr();
  int plain = WriteVia("k.VOK", "W", random_text);
  int zipped = WriteVia("k.VOK", "Wgz", random_text);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  testing::internal::GetCapturedStderr();
  EXPECT_NE(plain, 0);
  EXPECT_NE(zipped, 0);
  EXPECT_EQ(Slurp("k.VOK"), "plain old\n");
  EXPECT_EQ(Slurp("k.VOK.gz"), old_gz);

  // A directory in place of the file, and a directory that does not exist.
  ::mkdir("adir.VOK", 0755);
  testing::internal::CaptureStderr();
  // Both saves are refused on opening: one name is taken by a directory, the other lies in a
  // directory that is not created on demand.
  EXPECT_EQ(WriteVia("adir.VOK", "W", "x"), -99);
  EXPECT_EQ(WriteVia("nodir/x.VOK", "W", "x"), -99);
  testing::internal::GetCapturedStderr();

  auto names = Entries(dir_);
  std::sort(names.begin(), names.end());
  // "bin" comes from the fake gzip. The exact list shows that none of the failed saves left a
  // temporary behind.
  EXPECT_EQ(names, (std::vector<std::string>{"adir.VOK", "bin", "k.VOK", "k.VOK.gz"}));
}

TEST_F(FileIo, NamesArePassedLiterally) {
  // Names that a shell would split, expand or execute, and names that gzip would take for options
  // if they reached its command line unprotected.
  const char* names[] = {"with space.VOK", "-leading.VOK", "--help.VOK", "-cf",
                         "semi;colon $(touch pwned) `touch pwned2` 'q' \"d\" | & > <.VOK", "*.VOK"};
  for (const char* n : names) {
    std::string text = std::string("content of ") + n + "\n";
    std::string found;
    EXPECT_EQ(WriteVia(n, "Wgz", text, &found), 0) << n;
    EXPECT_EQ(found, std::string(n) + ".gz");
    EXPECT_TRUE(Exists(std::string(n) + ".gz")) << n;
    // Read before the plain file is written two steps below. Once both exist, "rgz" would choose
    // the plain one and the compressed file would go unchecked.
    EXPECT_EQ(ReadVia(n, "rgz", &found), text) << n;
    EXPECT_EQ(found, std::string(n) + ".gz");
    EXPECT_EQ(ReadVia(std::string(n) + ".gz", "Rgz", nullptr), text) << n;
    EXPECT_EQ(WriteVia(n, "W", text), 0) << n;
    EXPECT_EQ(ReadVia(n, "r", nullptr), text) << n;
  }
  // The command substitutions in the long name would have created these files if a shell had seen
  // the name.
  EXPECT_FALSE(Exists("pwned"));
  EXPECT_FALSE(Exists("pwned2"));
}

TEST_F(FileIo, TokenReplacementInDialogs) {
  unitptr host = zt::MakeContainerIcon(guRootIcon, nullptr, {});
  unitptr inner = zt::MakeContainerIcon(host,
                                        " a %20t %n b %20t %n c %20t %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", {});
  IconRecord* r = ZelIconRecord(inner);
  r->creation_dialog = makeQueryWdw("Create", " f %30t %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", 0);
  // Entry 1 holds the token twice, entry 2 not at all and entry 3 once, so the count by entries is
  // 2 where a count of occurrences would give 3.
  vok_input_wdw_strcpy(r->user_dialog, 1, "$LOAD_DIR/x $LOAD_DIR/y");
  vok_input_wdw_strcpy(r->user_dialog, 2, "none");
  vok_input_wdw_strcpy(r->user_dialog, 3, "$LOAD_DIR/z");
  vok_input_wdw_strcpy(r->creation_dialog, 1, "$LOAD_DIR/c");

  // Counting: entries, not occurrences; the creation dialog is not counted
  // while a user dialog exists.
  EXPECT_EQ(ReplaceTokenForWdw(r->user_dialog, "$LOAD_DIR", nullptr), 2);
  // The calls with a null value just count. This one starts at the outer icon and finds the
  // entries of the icon inside it.
  EXPECT_EQ(ZelReplaceToken_1(host, "$LOAD_DIR", nullptr), 2);
  EXPECT_EQ(ZelReplaceToken(guRootIcon, "$LOAD_DIR", nullptr, 1), 2);
  EXPECT_EQ(ZelReplaceToken(guRootIcon, "$LOAD_DIR", nullptr, 0), 0);  // nothing selected
  EXPECT_EQ(ReplaceTokenForWdw(nullptr, "$LOAD_DIR", "/d"), 0);

  // The result is 2 although three texts change: the creation dialog is replaced too, as checked
  // below, but not counted. The new value is longer than the token, so the texts have to grow.
  EXPECT_EQ(ZelReplaceToken_1(host, "$LOAD_DIR", "/a/much/longer/directory"), 2);
  EXPECT_STREQ(ZelTextOfField(r->user_dialog, 1), "/a/much/longer/directory/x $LOAD_DIR/y");
  EXPECT_STREQ(ZelTextOfField(r->user_dialog, 2), "none");
  EXPECT_STREQ(ZelTextOfField(r->user_dialog, 3), "/a/much/longer/directory/z");
  EXPECT_STREQ(ZelTextOfField(r->creation_dialog, 1), "/a/much/longer/directory/c");
  // One call replaces the first occurrence in each entry, so the second token of entry 1 is still
  // there and is counted now.
  EXPECT_EQ(ZelReplaceToken_1(host, "$LOAD_DIR", nullptr), 1);
  RemoveUnit(host);
}

}  // namespace
