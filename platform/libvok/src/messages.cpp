// Warnings, errors and trace messages; the installable error printer and
// input filter; serialised fprintf.
#include "core_internal.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

extern "C" {
// Turns format strings and arguments into finished text and hands each message to one delivery
// point. The warning, error and trace calls expand their format first; deliver_message then counts
// the message, records its kind and passes it to the installed printer, or to stderr when there is
// none. Counters, printer and input filter are shared by all threads, while the kind is kept per
// thread so that a printer can ask for it during its own call.
VOK_API int ERRORS_FOUND = 0;
VOK_API int WARNINGS_FOUND = 0;
}

namespace {

std::atomic<void (*)(const char *)> g_printer{nullptr};
std::atomic<void (*)(void)> g_handler{nullptr};
std::atomic<vok_inputfilter_fn> g_inputfilter{nullptr};
thread_local int t_diag_type = 0;

// Allocated once and never destroyed, so printing still works from destructors that run at exit.
std::mutex &print_mutex() {
  static std::mutex *m = new std::mutex;
  return *m;
}

// Rewrites the runtime's own conversions into printf ones: "%S" takes a
// name (char*); in trace messages "%L" a line (int) and "%F" a file (char*).
std::string rewrite_format(const char *fmt, bool trace_codes) {
  std::string out;
  for (const char *s = fmt; *s; ++s) {
    if (*s != '%') {
      out += *s;
      continue;
    }
    out += '%';
    ++s;
    if (!*s) break;
    if (*s == '%') {
      out += '%';
      continue;
    }
    // Tested before the modifier loop because 'L' is also a printf length modifier: "%L" becomes
    // "%d" in a trace message, while without trace codes "%Lf" passes through unchanged.
    if (trace_codes && (*s == 'L' || *s == 'F')) {
      out += *s == 'L' ? 'd' : 's';
      continue;
    }
    while (*s && std::strchr("-+ #0123456789.*hlLqjzt", *s)) out += *s++;
    if (!*s) break;
    out += *s == 'S' ? 's' : *s;
  }
  return out;
}

}  // namespace

namespace vok {

std::string vformat_str(const char *fmt, va_list ap, bool trace_codes) {
  if (!fmt) return {};
  std::string f = rewrite_format(fmt, trace_codes);
  // The arguments are walked twice, once to measure and once to write. The first pass needs its
  // own copy, since a va_list can't be reused after vsnprintf has consumed it.
  va_list aq;
  va_copy(aq, ap);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = std::vsnprintf(nullptr, 0, f.c_str(), aq);
  va_end(aq);
  if (n < 0) return fmt;
  // One byte more than the text, for the terminator vsnprintf writes; the resize below cuts it off
  // again.
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), f.c_str(), ap);
#pragma GCC diagnostic pop
  out.resize(static_cast<size_t>(n));
  return out;
}

void deliver_message(MsgKind kind, const std::string &text) {
  if (kind == MsgKind::warning || kind == MsgKind::alert) __atomic_fetch_add(&WARNINGS_FOUND, 1, __ATOMIC_RELAXED);
  if (kind == MsgKind::error) __atomic_fetch_add(&ERRORS_FOUND, 1, __ATOMIC_RELAXED);
  // Saved and put back so that a printer which raises a message itself finds its own kind again
  // afterwards.
  int saved = t_diag_type;
  t_diag_type = static_cast<int>(kind);
  auto printer = g_printer.load();
  if (printer) {
    printer(text.c_str());
    // The handler runs only after an installed printer; the stderr path below doesn't call it.
    if (auto h = g_handler.load()) h();
  } else {
    const char *tag = kind == MsgKind::error ? "VOK error: " : kind == MsgKind::warning ? "VOK warning: " : "";
    bool nl = !text.empty() && text.back() == '\n';
    vok_fprintf(stderr, "%s%s%s", tag, text.c_str(), nl ? "" : "\n");
  }
  t_diag_type = saved;
}

}  // namespace vok

using namespace vok;

extern "C" {

VOK_API char *vok_vformat(const char *fmt, va_list ap) { return xstrdup(vformat_str(fmt, ap, false).c_str()); }

VOK_API void vok_vwarning(const char *fmt, va_list ap) { deliver_message(MsgKind::warning, vformat_str(fmt, ap, false)); }

VOK_API void vok_verror(const char *fmt, va_list ap) { deliver_message(MsgKind::error, vformat_str(fmt, ap, false)); }

VOK_API void vok_warning(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vok_vwarning(fmt, ap);
  va_end(ap);
}

VOK_API void vok_error(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vok_verror(fmt, ap);
  va_end(ap);
}

VOK_API void vok_message(int level, const char *fmt, ...) {
  if (level > VOK_TRACE) return;
  va_list ap;
  va_start(ap, fmt);
  std::string t = vformat_str(fmt, ap, true);
  va_end(ap);
  deliver_message(MsgKind::info, t);
}

// Code 0 is delivered as a warning, other codes as errors. Codes 2 and 30 have built-in texts,
// used when txt is null. With where "load", n 5 and txt "bad size %d", the message is "load: bad
// size 5".
VOK_API void error_msg(int code, const char *where, int n, const char *txt) {
  const char *w = where ? where : "vok";
  std::string body;
  if (!txt && code == 2) {
    body = std::string(w) + ": illegal host unit!";
  } else if (!txt && code == 30) {
    body = std::string(w) + ": failed to create unit!";
  } else {
    // The text may take n through "%d"; other conversions stay as written.
    std::string t;
    for (const char *s = txt ? txt : ""; *s; ++s) {
      if (s[0] == '%' && s[1] == '%') {
        t += '%';
        ++s;
      } else if (s[0] == '%' && (s[1] == 'd' || s[1] == 'i')) {
        t += std::to_string(n);
        ++s;
      } else {
        t += *s;
      }
    }
    body = std::string(w) + ": " + t;
  }
  deliver_message(code == 0 ? MsgKind::warning : MsgKind::error, body);
}

VOK_API void set_vok_errorhandler(void (*printer)(const char *txt), void (*handler)(void)) {
  g_printer = printer;
  g_handler = handler;
}

VOK_API int vok_diagnostics_type(void) { return t_diag_type; }

VOK_API void vok_alert_message(const char *text) { deliver_message(MsgKind::alert, text ? text : ""); }

VOK_API void *set_vok_inputfilter(vok_inputfilter_fn fn, void *unused) {
  (void)unused;
  return reinterpret_cast<void *>(g_inputfilter.exchange(fn));
}

VOK_API vok_inputfilter_fn vok_inputfilter(void) { return g_inputfilter.load(); }

VOK_API int vok_fprintf(FILE *fp, const char *fmt, ...) {
  if (!fp || !fmt) return -1;
  va_list ap;
  va_start(ap, fmt);
  std::lock_guard<std::mutex> lk(print_mutex());
  int n = std::vfprintf(fp, fmt, ap);
  std::fflush(fp);
  va_end(ap);
  return n;
}

}  // extern "C"
