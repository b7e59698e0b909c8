/*
 * Gives the tests an editor inside their own process, ready-made icons, captured messages,
 * recorded drawing and a way to run the zel program as a child. Two values are shared by all
 * callers: the handle of the test folder, kept once loaded, and the list of messages, which grows
 * while capturing is on. SetUpEditor has to run before icons are made; LoadTestFolder calls it
 * itself. CaptureMessages and ReleaseMessages belong together as a pair around the code under
 * test.
 */
#include "zel_test_util.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "canvas/windows.h"
#include "folders/folders.h"
#include "model/icons.h"
#include "model/install.h"
#include "model/variables.h"
#include "shell/circuits.h"
#include "shell/dialogs.h"
#include "shell/headless.h"

extern char** environ;

namespace zt {

namespace {
void* g_handle = nullptr;
}

void SetUpEditor(bool batch) { ZelSetUpHeadlessEditor(batch ? 1 : 0); }

void* LoadTestFolder() {
  // Only a successful load is remembered; after a failure the next call tries again.
  if (g_handle) return g_handle;
  SetUpEditor();
  if (ZelAddDynamicFolder(ZEL_TESTFOLDER, "ztest") == 1) {
    FolderSlot* s = ZelFindFolderByName("ztest");
    g_handle = s ? s->info->handle : nullptr;
  }
  return g_handle;
}

void* SymAddress(const char* name) {
  void* h = LoadTestFolder();
  return h ? dlsym(h, name) : nullptr;
}

void GiveUserDialog(unitptr icon, const char* fmt, const std::vector<std::string>& names) {
  IconRecord* r = ZelIconRecord(icon);
  r->user_dialog = makeQueryWdw("Dialog", fmt, 0);
  r->nvars = static_cast<int32_t>(names.size());
  // The extra zeroed slot ends the list with a null pointer, and the names are duplicated so that
  // the record does not depend on the caller's vector.
  r->var_names = static_cast<char**>(std::calloc(names.size() + 1, sizeof(char*)));
  for (size_t k = 0; k < names.size(); ++k) r->var_names[k] = VokStrDup(names[k].c_str());
}

unitptr MakeContainerIcon(unitptr host, const char* user_fmt, const std::vector<std::string>& names) {
  unitptr c = ZelMakeContainer(ZelWrappedUnit(host));
  unitptr icon = icon_unit(0, 0, nullptr, nullptr, nullptr, c, host);
  if (user_fmt) GiveUserDialog(icon, user_fmt, names);
  return icon;
}

unitptr MakeLabelledIcon(const char* label, int serial) {
  unitptr icon = icon_unit(0, 0, nullptr, nullptr, nullptr, void_unit(0, 0, ROOT), guRootIcon);
  IconRecord* r = ZelIconRecord(icon);
  // The record owns its label on the heap, so the old one is freed and a copy stored, never the
  // caller's pointer.
  std::free(r->label);
  r->label = VokStrDup(label);
  r->serial = serial;
  return icon;
}

namespace {
std::vector<std::string> g_messages;
void capture(const char* txt) { g_messages.push_back(txt ? txt : ""); }
}  // namespace

void CaptureMessages() {
  // Drops messages of earlier tests, which Said would otherwise find. Releasing does not clear the
  // list, so it can still be read afterwards.
  g_messages.clear();
  set_vok_errorhandler(capture, nullptr);
}
void ReleaseMessages() { set_vok_errorhandler(nullptr, nullptr); }
const std::vector<std::string>& Messages() { return g_messages; }
void ClearMessages() { g_messages.clear(); }

bool Said(const char* part) {
  for (const std::string& m : g_messages)
    if (m.find(part) != std::string::npos) return true;
  return false;
}

std::vector<Prim> Recorded(int id) {
  std::vector<Prim> out;
  int n = vok_recorded_count(id);
  for (int i = 0; i < n; ++i) {
    vok_prim p;
    if (!vok_recorded_prim(id, i, &p)) break;
    // pts holds an x and a y per point, so 3 points give 6 numbers.
    out.push_back({p.kind, p.color, std::vector<int>(p.pts, p.pts + 2 * p.n), p.text ? p.text : "", p.w});
  }
  return out;
}

void DumpPrims(const std::vector<Prim>& v) {
  for (const Prim& p : v) {
    std::printf("kind %d colour %d", p.kind, p.color);
    for (int c : p.pts) std::printf(" %d", c);
    if (!p.text.empty()) std::printf(" '%s'", p.text.c_str());
    std::printf("\n");
  }
}

// Kind, colour, points in order and whole text must all agree; w is not compared. With the default
// text only primitives without text match.
bool HasPrim(const std::vector<Prim>& v, int kind, int colour, const std::vector<int>& pts, const char* text) {
  for (const Prim& p : v)
    if (p.kind == kind && p.color == colour && p.pts == pts && p.text == text) return true;
  return false;
}

std::string TempDir(const std::string& name) {
  std::string t = std::string("/tmp/zeltest-") + name + "-XXXXXX";
  // mkdtemp writes the final name over the X characters, so it needs a writable buffer ending in
  // zero.
  std::vector<char> b(t.begin(), t.end());
  b.push_back(0);
  char* d = mkdtemp(b.data());
  return d ? d : "/tmp";
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

Run RunZel(const std::string& dir, const std::vector<std::string>& args, const std::vector<std::string>& env) {
  Run r;
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return r;
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    bool replaced = false;
    for (const std::string& x : env) {
      size_t eq = x.find('=');
      // Comparing up to and including the '=' keeps longer names apart: "A=1" replaces "A=0" but
      // not "AB=0".
      if (v.compare(0, eq + 1, x, 0, eq + 1) == 0) replaced = true;
    }
    if (!replaced) envs.push_back(v);
  }
  for (const std::string& x : env)
    if (x.back() != '=') envs.push_back(x);
  std::vector<char*> ev;
  // Pointers are taken only once envs is complete, since growing the vector could move its
  // strings.
  for (std::string& s : envs) ev.push_back(s.data());
  ev.push_back(nullptr);
  std::vector<std::string> argv = {ZEL_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> av;
  for (std::string& s : argv) av.push_back(s.data());
  av.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execve(av[0], av.data(), ev.data());
    _exit(127);
  }
  // The parent must close its write ends, or the pipes would never report their end after the
  // child exits.
  close(out[1]);
  close(err[1]);
  pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_fds = 2;
  char buf[4096];
  // Both pipes are served together, so a child that fills one cannot block while the parent waits
  // on the other.
  while (open_fds > 0) {
    if (poll(p, 2, 60000) <= 0) break;
    for (int k = 0; k < 2; ++k) {
      if (p[k].fd < 0 || !(p[k].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(p[k].fd, buf, sizeof buf);
      if (n <= 0) {
        close(p[k].fd);
        // poll skips a negative descriptor, so a finished stream is not counted twice.
        p[k].fd = -1;
        --open_fds;
      } else {
        (k == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
      }
    }
  }
  int st = 0;
  waitpid(pid, &st, 0);
  // Death by a signal gives -1; 126 means that chdir failed and 127 that the program could not be
  // started.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string Written(const std::function<void(FILE*)>& write) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  write(f);
  // buf and len are valid only after the stream is closed or flushed, so this comes before the
  // copy.
  std::fclose(f);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

}  // namespace zt
