// Manual pages without a display: finding page files along path lists, and
// the browser started on a page without a shell.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "shell/info_test.h"
#include "shell/load.h"
#include "shell/manpages.h"
#include "shell/startup.h"
#include "zel_test_util.h"

namespace {

// Checks how page files are found along colon-separated path lists and how an HTML page is handed
// to an external browser. The lookups run against small directory trees made on disk, with the
// editor's home, the user's home and a filename substitution pointed at them. The browser is a
// generated shell script that writes its arguments to a record file, which the tests poll because
// the script runs on its own. Settings that a test changes for the whole process, such as the home
// path or the working directory, are put back at its end.
void Touch(const std::string& path) {
  std::string dir = path.substr(0, path.rfind('/'));
  std::string cmd = "mkdir -p '" + dir + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  zt::WriteFile(path, "page\n");
}

TEST(ManPages, FindFileCandidates) {
  zt::SetUpEditor();
  const std::string home = zt::TempDir("man-home"), user = zt::TempDir("man-user"), abs = zt::TempDir("man-abs");
  std::snprintf(gacZelHome, sizeof gacZelHome, "%s", home.c_str());
  char* prev = vok_set_homepath(user.c_str());
  vok_define_filename_substitution("$MANPKG", abs.c_str());
  Touch(home + "/pkg/man/cat3/name.3");
  // The "/./" is kept because results are compared as text: the list entry "." is joined to the
  // home directory without being simplified.
  Touch(home + "/./man/cat3/counter.3");
  Touch(user + "/lib/man/cat3/name.3");
  Touch(abs + "/man/cat3/only.3");
  Touch(home + "/pkg/plain.txt");
  // Order in the list decides: for "nothing:~/lib:pkg" both ~/lib and pkg hold name.3, and the
  // earlier ~/lib wins after the entry without a match is passed over.
  struct Case {
    const char *name, *suffix, *list, *sub;
    std::string expect;  // "" none
  } cases[] = {
      {"name", ".3", "pkg/", "man/cat3", home + "/pkg/man/cat3/name.3"},
      {"name", ".3", "~/lib", "man/cat3", user + "/lib/man/cat3/name.3"},
      {"counter", ".3", ".", "man/cat3", home + "/./man/cat3/counter.3"},
      {"only", ".3", abs.c_str(), "man/cat3", abs + "/man/cat3/only.3"},
      {"only", ".3", "$MANPKG", "man/cat3", abs + "/man/cat3/only.3"},
      {"name", ".3", "nothing:~/lib:pkg", "man/cat3", user + "/lib/man/cat3/name.3"},
      {"plain", ".txt", "pkg", "", home + "/pkg/plain.txt"},
      {"plain", ".txt", "pkg", nullptr, home + "/pkg/plain.txt"},
      {"missing", ".3", "pkg:.:~/lib", "man/cat3", ""},
      {"name", ".3", "", "man/cat3", ""},
  };
  for (const Case& c : cases) {
    char* f = ZelFindFile(c.name, c.suffix, c.list, c.sub);
    // A null result means no match and is compared as an empty string; a found path belongs to the
    // caller, who frees it.
    EXPECT_EQ(f ? std::string(f) : std::string(), c.expect) << c.name << " along " << c.list;
    std::free(f);
  }
  // Putting the old path back returns the one set by this test, which is freed at once; prev
  // itself is freed only after it has been used.
  std::free(vok_set_homepath(prev));
  std::free(prev);
}

std::string ReadWhenThere(const std::string& path) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    std::string t = s.str();
    // The script may still be writing while the file is read, so the text counts as complete only
    // once its closing "end" line is there. After 20 seconds the empty result makes the caller's
    // comparison fail.
    if (!t.empty() && t.back() == '\n' && t.find("end\n") != std::string::npos) return t;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return "";
}

TEST(ManPages, TheBrowserGetsExactlyItsNameAndThePage) {
  const std::string dir = zt::TempDir("man-browser");
  // A shell would split or run parts of these names; if one took part, a file named pwned could
  // appear, which is checked after the loop.
  const std::string names[] = {"plain", "semi;colon", "sub$(touch pwned)", "with blanks"};
  for (const std::string& n : names) {
    const std::string browser = dir + "/" + n + ".sh";
    const std::string page = dir + "/" + n + " page;$(touch pwned).html";
    const std::string record = dir + "/record";
    ::unlink(record.c_str());
    // The record holds the argument count, the script's own path, the first argument and "end",
    // one per line, so a page name with blanks must still give a count of 1.
    zt::WriteFile(browser, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$0\" \"$1\" end > '" + record + "'\n");
    ASSERT_EQ(::chmod(browser.c_str(), 0755), 0);
    ZelSetHTMLViewer(browser.c_str());
    EXPECT_EQ(ZelDisplayHTMLManPage(page.c_str()), 1) << n;
    EXPECT_EQ(ReadWhenThere(record), "1\n" + browser + "\n" + page + "\nend\n") << n;
    // The editor keeps no child of its own behind.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << n;
    // ECHILD means that no child exists at all, neither running nor waiting to be collected.
    EXPECT_EQ(errno, ECHILD) << n;
  }
  EXPECT_NE(::access((dir + "/pwned").c_str(), F_OK), 0);
  EXPECT_NE(::access("pwned", F_OK), 0);
  // A browser that cannot be started must be reported as 0 and must leave no child either.
  ZelSetHTMLViewer((dir + "/no such browser").c_str());
  EXPECT_EQ(ZelDisplayHTMLManPage((dir + "/page.html").c_str()), 0);
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

// Info shows "intro" as "intro.html" of the working directory in the browser;
// without information files it says so.
TEST(ManPages, InfoTriesTheHtmlPageFirst) {
  const std::string dir = zt::TempDir("man-info");
  const std::string browser = dir + "/browser.sh", record = dir + "/record";
  zt::WriteFile(browser, "#!/bin/sh\nprintf '%s\\n' \"$1\" end > '" + record + "'\n");
  ASSERT_EQ(::chmod(browser.c_str(), 0755), 0);
  // The plain file exists beside the HTML one, so the record shows which of the two is preferred.
  zt::WriteFile(dir + "/intro", "text\n");
  zt::WriteFile(dir + "/intro.html", "<p>page</p>\n");
  char cwd[1024];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  // "intro" is given without a directory, so the lookup depends on the working directory.
  ASSERT_EQ(::chdir(dir.c_str()), 0);
  const int kept = giHTMLViewer;
  giHTMLViewer = 1;
  ZelSetHTMLViewer(browser.c_str());
  ASSERT_EQ(ZelUseHTMLViewer(), 1);
  ZelCmdShowInfo("intro", nullptr);
  EXPECT_EQ(ReadWhenThere(record), dir + "/intro.html\nend\n");
  giHTMLViewer = kept;

  // With both names null there is nothing to show, which leads to the message expected below.
  gpcInfoHTMLFile = nullptr;
  gpcInfoTextFile = nullptr;
  zt::SetUpEditor();
  zt::CaptureMessages();
  ZelCmdInfo(nullptr);
  zt::ReleaseMessages();
  EXPECT_TRUE(zt::Said("No info available"));
  ASSERT_EQ(::chdir(cwd), 0);
}

}  // namespace
