/*
 * Opens, closes and replaces files for the editor, with search paths, gzip compression and
 * questions to the user. ZelOpenFile chooses the way by its mode string. A stream that needs more
 * than fclose gets an OpenRecord in g_open, which ZelCloseFile finds again by the FILE pointer, so
 * such a stream must end there or in ZelDiscardFile. Written files grow under a temporary name and
 * replace their target only in finish_write; compressed input is unpacked into memory before the
 * caller reads it. The last part replaces tokens in the dialogs of icons.
 */
#include "shell/file_access.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/text_buffer.h"
#include "shell/dialogs.h"
#include "shell/main_loop.h"
#include "replace_file.h"

namespace {

constexpr int kMaxPipes = 256;
// Longest file name accepted, without the ending zero. fits() rejects a longer one as a whole.
constexpr size_t kMaxName = 499;

const char* const kCompressed[] = {".gz", ".Z", nullptr};

// One stream of ZelOpenFile that needs more than fclose: a gunzip or gzip
// pipe, or a written file that is still under its temporary name.
struct OpenRecord {
  FILE* fp = nullptr;
  pid_t pid = -1;       // gunzip/gzip child, or -1
  int out_fd = -1;      // gzip's output file (kept to sync and close it)
  std::string tmp;      // temporary name of a written file
  std::string target;   // the name it replaces
  char* mem = nullptr;  // the decompressed text a read stream is over
  int status = 0;       // the wait status of a finished gunzip child
};

std::vector<OpenRecord> g_open;
// The files this run of the editor has written (their real paths).
std::vector<std::string> g_written;

std::string real_path(const std::string& name) {
  char* r = ::realpath(name.c_str(), nullptr);
  // A name that cannot be resolved, such as one of a file that does not exist, is used as it
  // stands.
  if (!r) return name;
  std::string s = r;
  std::free(r);
  return s;
}

// Counts gzip writers only: a gunzip child has already ended when its stream is recorded, and its
// record keeps pid -1.
int pipe_count() {
  int n = 0;
  for (const OpenRecord& r : g_open)
    if (r.pid > 0) ++n;
  return n;
}

void record(const OpenRecord& r) {
  if (r.pid > 0 && pipe_count() >= kMaxPipes) vok_warning("too many popen'ed files (max %d)\n", kMaxPipes);
  // Recorded in any case, so that it is closed as what it is.
  g_open.push_back(r);
}

void alert(const char* fmt, const std::string& name) {
  // The name is escaped because the finished text is read for %n marks once more by the box; a '%'
  // in a file name would otherwise be taken for one.
  AlertBox(zel::Format(fmt, zel::EscapeForFormat(name.c_str()).c_str()).c_str());
}

void alert_create(const std::string& name) {
  alert("  Error - unable to create (or write) %%n  file \"%s\" %%n       ", name);
}

// Substitutions and "~" (the -HOME directory when given).
std::string expand_name(const char* name) {
  char* prev = nullptr;
  if (gpcZelAlternateHomePath) prev = vok_set_homepath(gpcZelAlternateHomePath);
  char* e = vok_expand_file_name(nullptr, name ? name : "");
  if (gpcZelAlternateHomePath) {
    // vok_set_homepath hands back the path it replaces, and that string is freed here: first the
    // alternate path, as the old one is put back, then prev itself.
    std::free(vok_set_homepath(prev));
    std::free(prev);
  } else {
    std::free(vok_set_homepath(nullptr));
  }
  std::string s = e ? e : "";
  std::free(e);
  return s;
}

// Empty parts are kept: "a::b" gives "a", "" and "b". The result has at least one entry, which is
// why search_dirs returns early for an empty list.
std::vector<std::string> split_path(const std::string& s) {
  std::vector<std::string> out;
  size_t a = 0;
  for (;;) {
    size_t b = s.find(':', a);
    out.push_back(s.substr(a, b == std::string::npos ? std::string::npos : b - a));
    if (b == std::string::npos) return out;
    a = b + 1;
  }
}

// Directories of $VOKPATH, then (when asked) of the runtime's additional path.
std::vector<std::string> search_dirs(bool additional) {
  std::string list;
  const char* vp = std::getenv("VOKPATH");
  if (vp) list = vp;
  if (additional && vok_additional_path && *vok_additional_path)
    list = list.empty() && !vp ? std::string(vok_additional_path) : list + ":" + vok_additional_path;
  if (list.empty()) return {};
  return split_path(list);
}

bool fits(const std::string& s) { return s.size() <= kMaxName; }

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A file that can be read: a directory opens, but holds nothing to read.
bool readable(const std::string& path) {
  if (is_directory(path)) return false;
  FILE* fp = std::fopen(path.c_str(), "r");
  if (!fp) return false;
  std::fclose(fp);
  return true;
}

bool ask_overwrite(const std::string& name) {
  std::string text = zel::Format("  Warning - overwrite existing file  %%n  %s? %%n       ",
                                 zel::EscapeForFormat(name.c_str()).c_str());
  // A long name must not make an endless question: the text is cut after 599 characters.
  if (text.size() > 599) text.resize(599);
  unitptr box = ChooseBox(text.c_str());
  if (!box) return false;
  int answer = QueryLoop(box);
  remove_unit(box);
  return answer != 0;
}

// Runs prog with its argument vector (no shell); in_fd and out_fd become its
// standard input and output when not negative. The child's pid, or -1 when
// it could not be started (errno set).
pid_t spawn(const std::vector<std::string>& args, int in_fd, int out_fd) {
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which stay alive until the child has called
  // execvp.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // This pipe tells the parent whether execvp worked. Both ends close on exec, so a started
  // program makes the read below return 0 bytes, while a failed start sends its errno through it.
  int status_pipe[2];
  if (::pipe2(status_pipe, O_CLOEXEC) != 0) return -1;
  pid_t pid = ::fork();
  if (pid < 0) {
    int e = errno;
    ::close(status_pipe[0]);
    ::close(status_pipe[1]);
    errno = e;
    return -1;
  }
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    // dup2 gives a copy without the close-on-exec flag. When the descriptor already has the wanted
    // number dup2 would change nothing, so the flag is cleared directly.
    if (in_fd >= 0) {
      if (in_fd == 0) ::fcntl(0, F_SETFD, 0);
      else ::dup2(in_fd, 0);
    }
    if (out_fd >= 0) {
      if (out_fd == 1) ::fcntl(1, F_SETFD, 0);
      else ::dup2(out_fd, 1);
    }
    ::execvp(argv[0], argv.data());
    int e = errno;
    ssize_t w = ::write(status_pipe[1], &e, sizeof e);
    (void)w;
    ::_exit(127);
  }
  ::close(status_pipe[1]);
  int e = 0;
  ssize_t n;
  do n = ::read(status_pipe[0], &e, sizeof e);
  while (n < 0 && errno == EINTR);
  ::close(status_pipe[0]);
  // A whole errno value came, so the program did not start. The child is reaped here, and the
  // caller gets -1 with no process left to wait for.
  if (n == static_cast<ssize_t>(sizeof e)) {
    int st;
    ::waitpid(pid, &st, 0);
    errno = e;
    return -1;
  }
  return pid;
}

int wait_child(pid_t pid) {
  int st = 0;
  // Only an interrupted wait is repeated; the raw wait status is returned, not the exit code.
  while (::waitpid(pid, &st, 0) < 0)
    if (errno != EINTR) return -1;
  return st;
}

// A writer must not be ended by a gzip child that goes away: its writes fail
// instead, and the failure is reported when the file is closed.
void ignore_sigpipe() {
  struct sigaction sa {};
  // A handler that someone else has installed stays; only the default action, which would end the
  // editor, is replaced.
  if (::sigaction(SIGPIPE, nullptr, &sa) == 0 && sa.sa_handler == SIG_DFL) {
    sa.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &sa, nullptr);
  }
}

// A new file "<dir>/.<base>.XXXXXX" beside target (stale ones of killed
// saves removed first), with the mode target has or would get.
int make_temp_beside(const std::string& target, std::string* tmp) { return zelfile::makeTempBeside(target, tmp); }

FILE* open_for_writing(const std::string& name, bool compressed) {
  OpenRecord r;
  // A symbolic link keeps pointing to the file, which is replaced.
  std::string target = name;
  struct stat lst {};
  if (::lstat(name.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode))
    if (char* real = ::realpath(name.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  r.target = target;
  // The temporary file lies in the target's directory because rename cannot move a file from one
  // file system to another.
  int fd = make_temp_beside(target, &r.tmp);
  if (fd < 0) {
    alert_create(target);
    return nullptr;
  }
  if (!compressed) {
    r.fp = ::fdopen(fd, "w");
    if (!r.fp) {
      ::close(fd);
      ::unlink(r.tmp.c_str());
      alert_create(target);
      return nullptr;
    }
    record(r);
    return r.fp;
  }
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) {
    ::close(fd);
    ::unlink(r.tmp.c_str());
    alert_create(target);
    return nullptr;
  }
  ignore_sigpipe();
  // gzip reads the pipe and writes straight to the temporary file; the caller's stream is the
  // pipe's writing end.
  r.pid = spawn({"gzip", "-5", "-c"}, p[0], fd);
  ::close(p[0]);
  if (r.pid < 0 || !(r.fp = ::fdopen(p[1], "w"))) {
    // The writing end has to be closed before the wait: gzip ends only when its input does, and
    // the wait would not return.
    if (r.pid > 0) {
      ::close(p[1]);
      wait_child(r.pid);
    } else {
      ::close(p[1]);
      std::perror("gzip");
    }
    ::close(fd);
    ::unlink(r.tmp.c_str());
    alert_create(target);
    return nullptr;
  }
  // Kept open beyond gzip's end, so that finish_write can sync the file.
  r.out_fd = fd;
  record(r);
  return r.fp;
}

// The decompressed text is read whole into memory, so that the reader can
// go back in it as in a plain file; the child's status waits for the close.
FILE* open_through_gunzip(const std::string& file) {
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return nullptr;
  // "--" ends the options, so that a file name beginning with '-' is still taken as a file.
  pid_t pid = spawn({"gunzip", "-cf", "--", file}, -1, p[1]);
  ::close(p[1]);
  if (pid < 0) {
    std::perror("gunzip");
    ::close(p[0]);
    return nullptr;
  }
  std::string text;
  char buf[65536];
  // The pipe is emptied before the child is waited for. With more text than the pipe holds, gunzip
  // would block on its write and the wait would not return.
  for (;;) {
    ssize_t n = ::read(p[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(p[0]);
  OpenRecord r;
  // A failure of gunzip does not stop the open: the text that came is readable, and ZelCloseFile
  // returns this status.
  r.status = wait_child(pid);
  r.mem = static_cast<char*>(std::malloc(text.size() + 1));
  if (!r.mem) return nullptr;
  std::memcpy(r.mem, text.data(), text.size());
  r.mem[text.size()] = 0;
  // fmemopen refuses an empty buffer: an empty text reads as one at its end.
  r.fp = ::fmemopen(r.mem, text.empty() ? 1 : text.size(), "r");
  if (!r.fp) {
    std::free(r.mem);
    return nullptr;
  }
  // For an empty text the stream lies over the single ending zero. Reading that byte away puts it
  // at its end, so the caller's first read finds nothing.
  if (text.empty()) std::fgetc(r.fp);
  record(r);
  return r.fp;
}

void set_found(char** found, const std::string& name) {
  if (found) *found = VokStrDup(name.c_str());
}

// Finishes a written file: every write, the close and the gzip child must
// have succeeded before it replaces the old file.
int finish_write(OpenRecord& r) {
  bool ok = std::fflush(r.fp) == 0 && !std::ferror(r.fp);
  // Asked for before the fclose, after which the stream can no longer tell its descriptor.
  int fd = r.pid > 0 ? r.out_fd : ::fileno(r.fp);
  // A plain file is synced while its descriptor is open. A gzip file has to wait until the child
  // is done, since it is still writing until then. EINVAL means that this kind of file cannot be
  // synced and is no failure.
  if (r.pid <= 0 && ok) ok = ::fsync(fd) == 0 || errno == EINVAL;
  if (std::fclose(r.fp) != 0) ok = false;
  int status = 0;
  if (r.pid > 0) {
    // The fclose above ended gzip's input, so the child can finish; waiting earlier would hang.
    status = wait_child(r.pid);
    if (status != 0) ok = false;
    if (ok && ::fsync(r.out_fd) != 0 && errno != EINVAL) ok = false;
    if (::close(r.out_fd) != 0) ok = false;
  }
  // The last step, so that any failure before it leaves the old file as it was.
  if (ok && ::rename(r.tmp.c_str(), r.target.c_str()) != 0) ok = false;
  if (ok) {
    // Resolved after the rename, when the file is there under its final name.
    // ZelFileWrittenThisSession compares against this form.
    std::string done = real_path(r.target);
    bool known = false;
    for (const std::string& w : g_written) known = known || w == done;
    if (!known) g_written.push_back(done);
    return 0;
  }
  // Saved before the unlink below can change it.
  int e = errno;
  ::unlink(r.tmp.c_str());
  if (r.pid > 0 && status != 0)
    std::fprintf(stderr, "zel: %s; \"%s\" not written\n", ZelDescribeExit("gzip", status).c_str(),
                 r.target.c_str());
  else
    std::fprintf(stderr, "zel: \"%s\" not written: %s\n", r.target.c_str(), std::strerror(e));
  alert_create(r.target);
  return status != 0 ? status : -1;
}

}  // namespace

FILE* ZelFopen(const char* name, char** found) {
  if (found) *found = nullptr;
  if (!name) return nullptr;
  // The name itself comes first, then each directory of the path in order: "a.vok" with $VOKPATH
  // "/x:/y" tries "a.vok", "/x/a.vok", "/y/a.vok", and after them the additional path.
  std::vector<std::string> cands{name};
  for (const std::string& d : search_dirs(true)) cands.push_back(d + "/" + name);
  for (const std::string& c : cands) {
    if (!fits(c) || is_directory(c)) continue;  // a cut name would be another file
    if (FILE* fp = std::fopen(c.c_str(), "r")) {
      set_found(found, c);
      return fp;
    }
  }
  return nullptr;
}

FILE* ZelOpenFile(const char* name, char** found, const char* mode) {
  if (found) *found = nullptr;
  // A small first letter asks before overwriting and shows an alert when reading fails; a capital
  // does neither. A file that cannot be created is alerted in both cases.
  const char* m = mode ? mode : "";
  std::string e = expand_name(name);
  bool gz = std::strcmp(m, "rgz") == 0 || std::strcmp(m, "Rgz") == 0;
  if ((gz || std::strcmp(m, "r") == 0 || std::strcmp(m, "R") == 0) && is_directory(e)) {
    if (m[0] == 'r') alert("  Error - unable to read file  %%n  %s %%n  [is a directory] %%n       ", e);
    return nullptr;
  }
  if (std::strcmp(m, "w") == 0 || std::strcmp(m, "W") == 0) {
    // Only a file that can be read brings up the question. A refusal returns null without an
    // alert, like any other null result to the caller.
    if (m[0] == 'w' && readable(e) && !ask_overwrite(e)) return nullptr;
    FILE* fp = open_for_writing(e, false);
    if (fp) set_found(found, e);
    return fp;
  }
  if (std::strcmp(m, "r") == 0 || std::strcmp(m, "R") == 0) {
    FILE* fp = ZelFopen(e.c_str(), found);
    if (!fp && m[0] == 'r') alert("  Error - unable to read file  %%n  %s %%n       ", e);
    return fp;
  }
  if (gz) {
    const char* const plain[] = {"", nullptr};
    // For "c.vok" the plain file is tried first along the whole path, then "c.vok.gz" and
    // "c.vok.Z" in each place. A name that already ends in one of these suffixes goes to gunzip
    // unchanged.
    const char* const* sfx = kCompressed;
    if (ZelHasSuffixFromList(e.c_str(), kCompressed)) {
      sfx = plain;
    } else if (FILE* fp = ZelFopen(e.c_str(), found)) {
      return fp;
    }
    std::vector<std::string> cands{e};
    // The additional path is left out for compressed files; the plain search through ZelFopen
    // includes it.
    for (const std::string& d : search_dirs(false)) cands.push_back(d + "/" + e);
    for (const std::string& c : cands)
      for (const char* const* s = sfx; *s; ++s) {
        std::string f = c + *s;
        if (!fits(f) || !readable(f)) continue;
        // The first readable candidate decides: if it cannot be opened, the later ones are not
        // tried.
        FILE* fp = open_through_gunzip(f);
        if (fp) set_found(found, f);
        else if (m[0] == 'r') alert("  Error - unable to read file  %%n  %s %%n       ", f);
        return fp;
      }
    if (m[0] == 'r') alert("  Error - unable to read file  %%n  %s or compressed version %%n       ", e);
    return nullptr;
  }
  if (std::strcmp(m, "wgz") == 0 || std::strcmp(m, "Wgz") == 0) {
    std::string z = e + ".gz";
    if (!fits(z)) {
      alert_create(z);
      return nullptr;
    }
    if (m[0] == 'w' && readable(z) && !ask_overwrite(z)) return nullptr;
    FILE* fp = open_for_writing(z, true);
    if (fp) set_found(found, z);
    return fp;
  }
  std::fprintf(stderr, "Open File: illegal mode '%s'\n", m);
  return nullptr;
}

int ZelCloseFile(FILE* fp, const char* mode) {
  (void)mode;  // the record of the stream says what it is
  if (!fp) return 0;
  for (size_t k = 0; k < g_open.size(); ++k) {
    if (g_open[k].fp != fp) continue;
    // Copied out first, because the erase destroys the entry.
    OpenRecord r = g_open[k];
    g_open.erase(g_open.begin() + static_cast<long>(k));
    // A temporary name marks a written file. The result is 0 only when the target was really
    // replaced.
    if (!r.tmp.empty()) return finish_write(r);
    std::fclose(fp);
    if (r.mem) {
      // Freed after the fclose, since the stream reads from this memory. The status returned is
      // that of gunzip, 0 when it ended well.
      std::free(r.mem);
      return r.status;
    }
    return wait_child(r.pid);
  }
  // Streams without a record are plain files. stdin stays open, as it belongs to the whole
  // program.
  if (fp != stdin) std::fclose(fp);
  return 0;
}

void ZelDiscardFile(FILE* fp) {
  if (!fp) return;
  for (size_t k = 0; k < g_open.size(); ++k) {
    if (g_open[k].fp != fp) continue;
    OpenRecord r = g_open[k];
    // Reading streams have nothing to throw away and are closed in the usual way below.
    if (r.tmp.empty()) break;
    g_open.erase(g_open.begin() + static_cast<long>(k));
    // Ends gzip's input, so that the wait returns; the temporary file is then removed and the
    // target stays untouched.
    std::fclose(fp);
    if (r.pid > 0) {
      wait_child(r.pid);
      ::close(r.out_fd);
    }
    ::unlink(r.tmp.c_str());
    return;
  }
  ZelCloseFile(fp, "r");
}

int ZelOpenPipeCount() { return pipe_count(); }

char* ZelFileExists(const char* name, const char* const* suffixes) {
  if (!name || !suffixes) return nullptr;
  for (const char* const* s = suffixes; *s; ++s) {
    std::string c = std::string(name) + *s;
    // The first suffix that gives a readable file wins, so the order of the list is the order of
    // preference. The result is a new string for the caller.
    if (fits(c) && readable(c)) return VokStrDup(c.c_str());
  }
  return nullptr;
}

const char* ZelHasSuffixFromList(const char* name, const char* const* suffixes) {
  if (!name || !suffixes) return nullptr;
  size_t n = std::strlen(name);
  for (const char* const* s = suffixes; *s; ++s) {
    size_t k = std::strlen(*s);
    // Returns the list's own pointer, not a copy. A name that consists of the suffix alone matches
    // too.
    if (k <= n && std::strcmp(name + n - k, *s) == 0) return *s;
  }
  return nullptr;
}

char* ZelStrSubst(const char* text, const char* token, const char* value) {
  // Without a match the text itself comes back, not a copy; callers compare the pointers to know
  // whether there is something to free.
  if (!text || !token || !*token) return const_cast<char*>(text);
  const char* at = std::strstr(text, token);
  if (!at) return const_cast<char*>(text);
  // Only the first occurrence is replaced: "a$Xb$X" with token "$X" and value "1" gives "a1b$X".
  std::string s(text, static_cast<size_t>(at - text));
  s += value ? value : "";
  s += at + std::strlen(token);
  return VokStrDup(s.c_str());
}

int ReplaceTokenForWdw(unitptr w, const char* token, const char* value) {
  if (!w || is_not_unit(w)) return 0;
  int count = 0;
  bool has_token = token && *token;
  // Counts fields, not occurrences: a field holding the token twice adds 1. With a null value
  // nothing is changed, so the same call serves for counting.
  for (int f = 1; f < w->nout; ++f) {
    const char* t = ZelTextOfField(w, f);
    if (!t || !has_token || !std::strstr(t, token)) continue;
    ++count;
    if (!value) continue;
    char* r = ZelStrSubst(t, token, value);
    vok_input_wdw_strcpy(w, f, r);
    if (r != t) std::free(r);
  }
  if (value) ctrl_unit(T_GETPINS, w);
  return count;
}

int ZelReplaceToken_1(unitptr icon, const char* token, const char* value) {
  if (!icon || !isIconUnit(icon)) return 0;
  int count = 0;
  if (IconRecord* r = ZelIconRecord(icon)) {
    if (r->user_dialog) {
      // An icon's fields are counted in one dialog only, the user dialog when there is one. The
      // creation and parameter dialogs are changed along with it but not added, so that the same
      // token is not counted twice.
      count += ReplaceTokenForWdw(r->user_dialog, token, value);
      if (value) ReplaceTokenForWdw(r->creation_dialog, token, value);
    } else {
      count += ReplaceTokenForWdw(r->creation_dialog, token, value);
    }
    if (value) ReplaceTokenForWdw(r->param_dialog, token, value);
  }
  // Goes down into nested icons whether or not they are selected; the selection matters only at
  // the top level.
  for (unitptr s = icon->first; s; s = s->next)
    if (isIconUnit(s)) count += ZelReplaceToken_1(s, token, value);
  return count;
}

int ZelReplaceToken(unitptr container, const char* token, const char* value, int mode) {
  if (!container) return 0;
  int count = 0;
  for (unitptr s = container->first; s; s = s->next) {
    if (!isIconUnit(s)) continue;
    IconRecord* r = ZelIconRecord(s);
    // Mode 0 takes only the selected icons directly in the container, any other mode takes all of
    // them.
    if (mode == 0 && !(r && (r->flags & ZEL_ICON_SELECTED))) continue;
    count += ZelReplaceToken_1(s, token, value);
  }
  return count;
}

std::string ZelDescribeExit(const char* program, int status) {
  // status is a raw wait status: exit code 1 typically arrives as 256, so the macros must unpack
  // it.
  if (WIFEXITED(status)) return zel::Format("%s ended with exit code %d", program, WEXITSTATUS(status));
  if (WIFSIGNALED(status))
    return zel::Format("%s was ended by signal %d (%s)", program, WTERMSIG(status), strsignal(WTERMSIG(status)));
  return zel::Format("%s ended with status %d", program, status);
}

int ZelFileWrittenThisSession(const char* name) {
  if (!name) return 0;
  // Expanded and resolved in the same way as the stored names, so that "~", "./a" and links lead
  // to the same entry.
  std::string e = real_path(expand_name(name));
  for (const std::string& w : g_written)
    if (w == e) return 1;
  return 0;
}
