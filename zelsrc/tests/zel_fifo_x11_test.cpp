// The input FIFO on the private display: circuits, data and commands that
// another program writes into a real FIFO, served by the editor in this
// process and by the zel program.
#include <gtest/gtest.h>  // before Xlib

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "canvas/windows.h"
#include "folders/folders.h"
#include "model/icons.h"
#include "shell/circuit_file.h"
#include "shell/circuits.h"
#include "shell/fifo.h"
#include "shell/headless.h"
#include "shell/main_loop.h"
#include "shell/naming.h"
#include "zel_test_util.h"
#include "zel_x11_util.h"

namespace {

// The leading newline puts the marker on a line of its own even after text that lacks a final line
// end. The macro is joined to the two literals at compile time, so it must itself be a string
// literal.
const std::string kEnd = "\n" ZEL_FIFO_END_MARKER "\n";

// A writer of the FIFO: opened without blocking (the editor holds it open).
int OpenWriter(const std::string& path) {
  // A nonblocking open for writing fails as long as no process has the FIFO open for reading, so
  // the loop waits for the editor to get there: 500 tries 20 ms apart, about 10 seconds, then -1.
  for (int k = 0; k < 500; ++k) {
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) return fd;
    ::usleep(20000);
  }
  return -1;
}

// The descriptor does not block, so a write may take part of the text or fail while the pipe is
// full. Progress counts accepted bytes and a failed write is repeated after 1 ms. The function
// returns once the whole text is accepted, so text larger than the free pipe space needs a reader
// running meanwhile.
void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) done += static_cast<size_t>(n);
    else ::usleep(1000);
  }
}

// Windows of the other program come and go while they are looked at.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// Searches depth first: w itself, then its children in the order of XQueryTree. It gives the first
// match or 0. A window with the right title that fails the viewable test does not end the search,
// its children are still visited.
Window FindTitled(Display* d, Window w, const std::string& prefix, bool viewable) {
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    bool match = std::string(name).rfind(prefix, 0) == 0;
    XFree(name);
    XWindowAttributes a;
    // IsViewable demands that the window and its ancestors are all mapped, so a window inside a
    // hidden parent does not count.
    if (match && (!viewable || (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable))) return w;
  }
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &n))
    for (unsigned k = 0; k < n && !found; ++k) found = FindTitled(d, children[k], prefix, viewable);
  // Xlib allocated the list, so XFree releases it. It stays null when the query fails or there are
  // no children.
  if (children) XFree(children);
  return found;
}

// The titles of the windows below w that begin with the prefix.
void Titles(Display* d, Window w, const std::string& prefix, std::string* out) {
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    if (std::string(name).rfind(prefix, 0) == 0) *out += std::string(name) + "; ";
    XFree(name);
  }
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &n))
    for (unsigned k = 0; k < n; ++k) Titles(d, children[k], prefix, out);
  if (children) XFree(children);
}

unitptr Shown() { return gasIconWdw[ZEL_WDW_CIRCUIT].shown; }

// Counts the direct children of c; icons nested inside another icon are not included, and a null c
// counts as 0.
int Icons(unitptr c) {
  int n = 0;
  for (unitptr s = c ? c->first : nullptr; s; s = s->next) n += isIconUnit(s);
  return n;
}

// ---- the zel program (first: the editor of this process keeps its windows) ----

struct Program {
  pid_t pid = -1;
  std::string err_path;
};

// The child sends its output to err_path and becomes zel, while the parent returns at once without
// waiting for a window. The caller has to reap the pid, which is -1 when the fork failed.
Program StartZel(const std::string& home, const std::string& err_path) {
  Program p;
  p.err_path = err_path;
  p.pid = fork();
  if (p.pid == 0) {
    // One open file serves both stdout and stderr, so they share an offset and do not overwrite
    // each other.
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err, 2);
    ::dup2(err, 1);
    // _exit skips the exit handlers and the stdio buffers copied from the test process, which
    // would otherwise run or be flushed twice. Status 126 tells a failed chdir from 127, a failed
    // exec.
    if (::chdir(home.c_str()) != 0) _exit(126);
    ::setenv("HOME", home.c_str(), 1);
    execl(ZEL_PROGRAM, ZEL_PROGRAM, "-f", "/nonexistent", "-i", ":netscape", static_cast<char*>(nullptr));
    _exit(127);
  }
  return p;
}

// Gives an empty string when the file cannot be opened. It is also called while zel is still
// running, so it may return just the output so far.
std::string ReadFile(const std::string& path) {
  std::string s;
  if (FILE* fp = std::fopen(path.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) s.append(buf, n);
    std::fclose(fp);
  }
  return s;
}

// Waits until the circuit window is in the state; false when zel ended.
bool CircuitWindowBecomes(Display* d, pid_t pid, bool viewable) {
  // Looks every 50 ms for up to 60 seconds, and running out of time gives false as well. With
  // viewable false the state is met when no viewable "ZEL #0" window is found, whether it is
  // unmapped or absent.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    bool shown = FindTitled(d, DefaultRootWindow(d), "ZEL #0", true) != 0;
    if (shown == viewable) return true;
    int st;
    // WNOHANG keeps the poll from blocking. When the program has ended this call also reaps it.
    if (waitpid(pid, &st, WNOHANG) == pid) return false;
    ::usleep(50000);
  }
  return false;
}

TEST(FifoProgram, HidesAndShowsAndTitlesTheCircuit) {
  // Xlib's default handler ends the process on an error such as BadWindow, which occurs when a
  // window vanishes between XQueryTree and XFetchName. The handler is global to the process, so
  // the former one is put back at the end.
  XErrorHandler kept = XSetErrorHandler(IgnoreXErrors);
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  std::string home = zt::TempDir("fifo-prog");
  ASSERT_EQ(::mkdir((home + "/.vokplugin").c_str(), 0700), 0);
  std::string path = home + "/.vokplugin/:netscape";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  Program p = StartZel(home, home + "/err.txt");
  ASSERT_GT(p.pid, 0);
  ASSERT_TRUE(CircuitWindowBecomes(d, p.pid, true)) << ReadFile(p.err_path);
  int fd = OpenWriter(path);
  ASSERT_GE(fd, 0);
  // Each command is confirmed on the display before the next is sent. Sent together, as further
  // down, the hidden state could pass between two polls.
  WriteAll(fd, "@HIDE\n");
  EXPECT_TRUE(CircuitWindowBecomes(d, p.pid, false)) << ReadFile(p.err_path);
  WriteAll(fd, "@UNHIDE\n");
  EXPECT_TRUE(CircuitWindowBecomes(d, p.pid, true)) << ReadFile(p.err_path);
  // Both in one block: hidden and shown again in one go.
  WriteAll(fd, "@HIDE\n@UNHIDE\n@what\n");
  ::close(fd);
  // The earlier writer has closed its end, so this message also shows that zel goes on serving the
  // FIFO for a new writer.
  fd = OpenWriter(path);
  WriteAll(fd, "/join\n#<HTML><BODY><PRE>\n{header}\n{status ZEL_V7.9 VOK_V7.9 area=710x500 }\n------\n\n"
              "##_____END_OF_CIRCUIT_____\n" + kEnd);
  ::close(fd);
  bool titled = false;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // zel loads the circuit in its own time, so the title is polled. If it never appears, the titles
  // collected below go into the failure message.
  while (!titled && std::chrono::steady_clock::now() < end) {
    titled = FindTitled(d, DefaultRootWindow(d), "ZEL #0 [from FIFO]", true) != 0;
    if (!titled) ::usleep(50000);
  }
  std::string titles;
  Titles(d, DefaultRootWindow(d), "ZEL", &titles);
  EXPECT_TRUE(titled) << titles << "\n" << ReadFile(p.err_path);
  // A termination signal ends the editor while it waits on the FIFO.
  kill(p.pid, SIGTERM);
  int status = 0;
  waitpid(p.pid, &status, 0);
  // WIFEXITED is false for a process killed by a signal, so this requires that zel handles SIGTERM
  // and exits by itself with status 255.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << status;
  EXPECT_NE(ReadFile(p.err_path).find("process has been terminated\n"), std::string::npos) << ReadFile(p.err_path);
  // The expected text has a line end before the closing quote because the command is reported
  // together with its newline.
  EXPECT_NE(ReadFile(p.err_path).find("main 426: unrecognized command: \"@what\n\""), std::string::npos)
      << ReadFile(p.err_path);
  XCloseDisplay(d);
  XSetErrorHandler(kept);
}

// Each case puts something unacceptable at the path where zel looks for its FIFO. zel must end
// with status 1 and an error message, and bytes already waiting in a FIFO must still be there
// afterwards.
TEST(FifoProgram, UnsafeFifosAreRefusedUnread) {
  struct Case {
    const char* what;
    bool root_only;
    std::function<void(const std::string& dir, const std::string& path)> make;
  } cases[] = {
      {"a FIFO others may write", false, [](const std::string&, const std::string& p) {
         ::mkfifo(p.c_str(), 0600);
         ::chmod(p.c_str(), 0622);
       }},
      {"a regular file", false, [](const std::string&, const std::string& p) { zt::WriteFile(p, "@HIDE\n"); }},
      {"a symbolic link to a FIFO", false, [](const std::string& dir, const std::string& p) {
         ::mkfifo((dir + "/real").c_str(), 0600);
         ::symlink((dir + "/real").c_str(), p.c_str());
       }},
      {"a FIFO in a directory of mode 0755", false, [](const std::string& dir, const std::string& p) {
         ::chmod(dir.c_str(), 0755);
         ::mkfifo(p.c_str(), 0600);
       }},
      {"another user's FIFO", true, [](const std::string&, const std::string& p) {
         ::mkfifo(p.c_str(), 0600);
         // Giving a file to another user needs root, hence root_only. If chown failed, the FIFO
         // would still belong to the user running the test and the case would not be the one
         // described.
         if (::chown(p.c_str(), 65534, 65534) != 0) std::perror("chown");
       }},
  };
  for (const Case& c : cases) {
    if (c.root_only && ::geteuid() != 0) {
      std::printf("[ SKIPPED ] %s: needs root\n", c.what);
      continue;
    }
    std::string home = zt::TempDir("fifo-refused");
    std::string dir = home + "/.vokplugin";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    std::string path = dir + "/:netscape";
    c.make(dir, path);
    // What waits in a FIFO stays there.
    struct stat st;
    int keep = -1;
    // stat follows links, so the symbolic link case gets the same check through the real FIFO. The
    // regular file leaves keep at -1 and skips it.
    if (::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
      // Opening for both reading and writing does not wait for a partner, and the held descriptor
      // keeps the pipe alive. Without it the bytes would be discarded once the last descriptor
      // closed.
      keep = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
      ASSERT_GE(keep, 0) << c.what;
      WriteAll(keep, "@HIDE\n");
    }
    zt::Run r = zt::RunZel(home, {"-f", "/nonexistent", "-i", ":netscape"}, {"HOME=" + home});
    EXPECT_EQ(r.status, 1) << c.what << ": " << r.status << r.err;
    EXPECT_NE(r.err.find("failed to open fifo"), std::string::npos) << c.what << ": " << r.err;
    if (keep >= 0) {
      char buf[16] = {};
      // "@HIDE\n" is 6 bytes: five characters and the line end. A smaller count, or -1 from an
      // empty FIFO, would mean that zel had read from it.
      EXPECT_EQ(::read(keep, buf, sizeof buf), 6) << c.what;
      ::close(keep);
    }
  }
}


// ---- the editor in this process ---------------------------------------------------

class FifoOnDisplay : public zt::EditorOnDisplayTest {
 protected:
  // Editor, FIFO and sample circuit are made once and shared by the tests of this fixture. The
  // sample is saved from two real icons and the circuit then emptied, so the tests send text that
  // the circuit writer itself produced.
  static void SetUpTestSuite() {
    ASSERT_EQ(::chdir(zt::TempDir("fifox11").c_str()), 0);
    StartEditor("fifo", "-CircuitWdwOn 1\n");
    dir_ = zt::TempDir("fifo-home");
    path_ = dir_ + "/:netscape";
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    fifo_ = ZelOpenInputFifo(path_.c_str());
    ASSERT_NE(fifo_, nullptr);
    // Two icons, as the circuit writer writes them.
    for (int k = 0; k < 2; ++k) {
      // Answers are queued before icon_unit opens its dialogs, which would otherwise wait for a
      // person. The clear after the loop drops leftovers that could answer a dialog of a later
      // test.
      vok_script_answer("Create_Unit*", "0=1 1=1 Ok");
      vok_script_answer("Parameters*", "Ok");
      ASSERT_NE(icon_unit(100 + 100 * k, 100, "void_unit", nullptr, nullptr, nullptr, Shown()), nullptr);
    }
    vok_script_clear();
    circuit_ = zt::Written([](FILE* fp) { ZelSaveCircuit(fp, Shown()); });
    ZelEmptyRootIcon(Shown());
  }
  static void TearDownTestSuite() {
    ZelCloseFifo(fifo_);
    StopEditor();
  }
  // An empty circuit at the start of each test makes the expected icon counts absolute numbers.
  void SetUp() override { ZelEmptyRootIcon(Shown()); }

  // Serves the FIFO until a message was handled, the editor's events meanwhile.
  static void Serve() {
    // Running the loop between polls lets dialogs and redraws proceed while a message is
    // incomplete. There is no time limit, so a message must have been sent or be on its way from
    // another thread.
    int code = 0;
    while (!ZelProcessFifo(fifo_)) ZelLoopIteration(loop, &code);
  }
  static void Send(const std::string& text) {
    // Tests call this before Serve in the same thread, so nobody reads meanwhile and the text must
    // fit into the pipe's buffer. Longer text needs a writer thread.
    int fd = OpenWriter(path_);
    ASSERT_GE(fd, 0);
    WriteAll(fd, text);
    ::close(fd);
  }
  static std::string Saved() { return zt::Written([](FILE* fp) { ZelSaveCircuit(fp, Shown()); }); }
  static std::string CircuitTitle() {
    char* name = nullptr;
    std::string t;
    if (XFetchName(dpy, vok_XWindow_of(gasIconWdw[ZEL_WDW_CIRCUIT].id), &name) && name) {
      t = name;
      XFree(name);
    }
    return t;
  }
  // A circuit that joins: its mark line, then the circuit.
  static std::string Joining() { return "/join\n" + circuit_ + kEnd; }

  static std::string dir_, path_, circuit_;
  static ZelFifo* fifo_;
};
std::string FifoOnDisplay::dir_, FifoOnDisplay::path_, FifoOnDisplay::circuit_;
ZelFifo* FifoOnDisplay::fifo_ = nullptr;

TEST_F(FifoOnDisplay, AWholeCircuitIsLoadedAndTitledFromTheFifo) {
  Send(circuit_ + kEnd);
  Serve();
  EXPECT_EQ(Icons(Shown()), 2);
  EXPECT_NE(CircuitTitle().find("[from FIFO]"), std::string::npos) << CircuitTitle();
  std::string saved = Saved();
  size_t n = 0;
  // Saving the circuit again and counting the type in the text shows that both icons arrived as
  // void_unit, not merely that two icons exist. Stepping by p + 1 avoids finding the same place
  // twice.
  for (size_t p = saved.find("BEGIN void_unit"); p != std::string::npos; p = saved.find("BEGIN void_unit", p + 1)) ++n;
  EXPECT_EQ(n, 2u) << saved;
}

TEST_F(FifoOnDisplay, ACircuitMarkedWithASlashJoinsWithoutAQuestion) {
  Send(circuit_ + kEnd);
  Serve();
  ASSERT_EQ(Icons(Shown()), 2);
  // A question would wait for an answer that never comes.
  Send(Joining());
  Serve();
  // Two icons were there and two joined them. A replaced circuit would show 2 here.
  EXPECT_EQ(Icons(Shown()), 4);
}

TEST_F(FifoOnDisplay, DataAloneIsDropped) {
  // The message has data but no circuit for it. Serve still returns, because a dropped message
  // counts as handled.
  Send("=DATA void_unit\n1 2 3\n" + kEnd);
  Serve();
  EXPECT_EQ(Icons(Shown()), 0);
  // What follows is served as it is.
  Send(Joining());
  Serve();
  EXPECT_EQ(Icons(Shown()), 2);
}

TEST_F(FifoOnDisplay, AMessageInTwoPartsAndALaterWriter) {
  int fd = OpenWriter(path_);
  ASSERT_GE(fd, 0);
  const std::string text = Joining();
  // Serve has to run in this thread while the text arrives, so the writer gets its own. The 100 ms
  // pause lets the first half be read alone, and the editor must keep it until the end marker
  // comes. The captured fd and text outlive the thread because of the join below.
  std::thread writer([&] {
    WriteAll(fd, text.substr(0, text.size() / 2));
    ::usleep(100000);
    WriteAll(fd, text.substr(text.size() / 2));
    ::close(fd);
  });
  Serve();
  writer.join();
  EXPECT_EQ(Icons(Shown()), 2);
  // The first writer has gone; a second one is served as well.
  Send(Joining());
  Serve();
  EXPECT_EQ(Icons(Shown()), 4);
}

// Answers the first "Choice" box No (Escape) through XTest once it is mapped.
std::thread AnswerNo(std::atomic<bool>* asked) {
  // The thread opens its own display connection, since the test thread is inside Serve on the
  // editor's. It gives up after 60 seconds and leaves asked unset. The caller must join it before
  // asked goes out of scope.
  return std::thread([asked] {
    Display* d = XOpenDisplay(nullptr);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (d && std::chrono::steady_clock::now() < end) {
      if (Window w = FindTitled(d, DefaultRootWindow(d), "Choice", true)) {
        ::usleep(150000);
        // With the server's default focus, keys go to the window under the pointer, so the pointer
        // is moved into the box first.
        XWarpPointer(d, None, w, 0, 0, 0, 0, 5, 5);
        KeyCode esc = XKeysymToKeycode(d, XK_Escape);
        XTestFakeKeyEvent(d, esc, True, CurrentTime);
        XTestFakeKeyEvent(d, esc, False, CurrentTime);
        // XSync waits until the server has processed the key events, so they are not lost when the
        // connection closes.
        XSync(d, False);
        *asked = true;
        break;
      }
      ::usleep(25000);
    }
    if (d) XCloseDisplay(d);
  });
}

TEST_F(FifoOnDisplay, InitUnitsOfAReceivedCircuitRunOnlyAfterAYes) {
  vok_script_answer("Create_Unit*", "0=1 1=1 Ok");
  vok_script_answer("Parameters*", "Ok");
  unitptr icon = icon_unit(100, 100, "void_unit", nullptr, nullptr, nullptr, Shown());
  vok_script_clear();
  ASSERT_NE(icon, nullptr);
  ZelNameIcon("_init", icon);
  const std::string text = Saved();
  ZelEmptyRootIcon(Shown());
  std::atomic<bool> asked{false};
  // The helper must run before Serve, which does not return while the question is open.
  std::thread answer = AnswerNo(&asked);
  Send("/join\n" + text + kEnd);
  Serve();
  answer.join();
  EXPECT_TRUE(asked);
  // The No does not reject the circuit: its icon is still loaded.
  EXPECT_EQ(Icons(Shown()), 1);
}

TEST_F(FifoOnDisplay, AnUnknownFolderIsLoadedOnlyAfterAYes) {
  const int folders = NUMICONFOLDERS;
  std::string text = circuit_;
  size_t header = text.find("{header}\n");
  ASSERT_NE(header, std::string::npos);
  // "{header}\n" is 8 characters and a line end, so header + 9 is the start of the next line and
  // the folder list becomes the first entry of the header.
  text.insert(header + 9, std::string("{folders}\n  ztest  ") + ZEL_TESTFOLDER + "\n{end}\n");
  // A helper answers the question No (Escape) once it is mapped.
  std::atomic<bool> asked{false};
  std::thread answer = AnswerNo(&asked);
  Send("/join\n" + text + kEnd);
  Serve();
  answer.join();
  EXPECT_TRUE(asked);
  EXPECT_EQ(NUMICONFOLDERS, folders);
  EXPECT_EQ(ZelFindFolderByName("ztest"), nullptr);
  // RTLD_NOLOAD opens nothing and gives a handle just for a library that is already loaded, so
  // null shows that it was not left loaded.
  EXPECT_EQ(::dlopen(ZEL_TESTFOLDER, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library was opened";
}

}  // namespace
