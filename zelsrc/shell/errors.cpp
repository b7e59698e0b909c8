// The error printer and the collection of rebuild messages.
//
// Lock order: a report takes the runtime's graphics lock before the error
// mutex, in every thread. A thread that finds the mutex held by another
// report gives the graphics lock up completely while it waits, so the
// report on screen (whose dialog takes the graphics lock again between
// events) can end.
#include "shell/errors.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "canvas/bottom_menu.h"
#include "canvas/selection.h"
#include "canvas/windows.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "shell/circuits.h"
#include "shell/dialogs.h"

void* gpZelErrorMutex = nullptr;
int giErrorPrinterActive = 0;

namespace {

constexpr int kRemembered = 5;  // keys 0..4: skipped messages, newest first
constexpr int kOffKey = 5;      // key 5: the reports-off mark
pthread_key_t gaiKeyForErrorMsg[6];
pthread_once_t g_once = PTHREAD_ONCE_INIT;

char* g_collection = nullptr;
char* g_previous_collection = nullptr;

void make_mutex_and_keys() {
  gpZelErrorMutex = vok_create_mutex(1);
  // A thread's remembered messages and mark go with it.
  for (pthread_key_t& k : gaiKeyForErrorMsg) pthread_key_create(&k, std::free);
}

bool reports_off() { return pthread_getspecific(gaiKeyForErrorMsg[kOffKey]) != nullptr; }

bool remembered(const std::string& text) {
  for (int k = 0; k < kRemembered; ++k) {
    const char* m = static_cast<const char*>(pthread_getspecific(gaiKeyForErrorMsg[k]));
    if (!m) return false;
    if (text == m) return true;
  }
  return false;
}

void remember(const std::string& text) {
  if (reports_off()) return;
  std::free(pthread_getspecific(gaiKeyForErrorMsg[kRemembered - 1]));
  for (int k = kRemembered - 1; k > 0; --k)
    pthread_setspecific(gaiKeyForErrorMsg[k], pthread_getspecific(gaiKeyForErrorMsg[k - 1]));
  pthread_setspecific(gaiKeyForErrorMsg[0], VokStrDup(text.c_str()));
}

// The graphics lock, then the error mutex.
void lock_report() {
  int held = vok_graphics_held();
  for (;;) {
    vok_get_graphics();
    if (vok_trylock_mutex(gpZelErrorMutex) == 0) return;
    for (int k = 0; k <= held; ++k) vok_release_graphics();
    // Another thread's report is shown: wait for its end holding nothing.
    vok_lock_mutex(gpZelErrorMutex);
    vok_unlock_mutex(gpZelErrorMutex);
    for (int k = 0; k < held; ++k) vok_get_graphics();
  }
}

void unlock_report() {
  vok_unlock_mutex(gpZelErrorMutex);
  vok_release_graphics();
}

// The message without the part from " in line" to the first "\")".
std::string shown_text(const char* text) {
  std::string t = text;
  size_t a = t.find(" in line");
  if (a == std::string::npos) return t;
  size_t b = t.find("\")", a);
  if (b == std::string::npos) return t;
  return t.erase(a, b + 2 - a);
}

bool ends_with(const std::string& s, const char* tail) {
  size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The batch answer: 'y', 'n', 'Y' or 'N'; no more input counts as 'y'.
int batch_answer() {
  for (;;) {
    int c = vok_keystroke();
    if (c < 0) return 'y';
    if (c == 0) {
      ::usleep(10000);
      continue;
    }
    if (std::strchr("ynYN", c)) return c;
  }
}

}  // namespace

void ZelInitErrorReporting() { pthread_once(&g_once, make_mutex_and_keys); }

void ErrorHandler() {}

void ZelEnableErrorReport() {
  ZelInitErrorReporting();
  for (pthread_key_t k : gaiKeyForErrorMsg) {
    std::free(pthread_getspecific(k));
    pthread_setspecific(k, nullptr);
  }
}

void ZelDisableErrorReport() {
  ZelInitErrorReporting();
  if (!reports_off()) pthread_setspecific(gaiKeyForErrorMsg[kOffKey], std::malloc(1));
}

int ZelErrorPrinterActive() { return giErrorPrinterActive; }

void ErrorPrinter(const char* text) {
  ZelInitErrorReporting();
  lock_report();
  if (!text) {
    ZelEnableErrorReport();
    unlock_report();
    return;
  }
  if (giErrorPrinterActive) {
    unlock_report();
    return;
  }
  giErrorPrinterActive = 1;
  const int kind = vok_diagnostics_type();
  const bool batch = vok_batchmode() != 0;
  const bool main_thread = vok_is_main_thread() != 0;
  std::string shown = shown_text(text);
  if (batch && kind == 3) {
    // An alert (on one line already) asks nothing.
    vok_fprintf(stderr, "%s%s", shown.c_str(), ends_with(shown, "\n") ? "" : "\n");
    giErrorPrinterActive = 0;
    unlock_report();
    return;
  }
  if (reports_off() || remembered(shown)) {
    giErrorPrinterActive = 0;
    unlock_report();
    return;
  }

  std::string buf = " ";
  buf.reserve(shown.size() + 500);
  for (char c : shown) {
    if (c == '%' && !batch) buf += "%%";  // a dialog format; standard error shows it as is
    else if (c == '\n' && !batch) buf += "%n ";
    else buf += c;
  }
  if (ends_with(buf, " ")) buf.pop_back();
  unitptr icon = nullptr;
  if (batch) {
    if (ends_with(buf, "\n\n")) buf.pop_back();
    buf += " When continuing: report further errors/warnings? \n";
  } else {
    if (ends_with(buf, "%n%n")) buf.resize(buf.size() - 2);
    buf += "%0l%n";
    unitptr current = vok_current_unit();
    if (current && main_thread) icon = getErrorIconFromOrig1(current, guRootIcon);
    if (icon)
      buf += kind == 1   ? " %d%l`Display warning location in circuit? %n"
             : kind == 2 ? " %d%l`Display error location in circuit? %n"
                         : " %d%l`Display message location in circuit? %n";
    if (kind == 1)
      buf += " %b%l`Skip all repetitions of present warning %n When continuing: report further errors/warnings? %n";
    else if (kind == 2)
      buf += " %b%l`Skip all repetitions of present error message %n When continuing: report further "
             "errors/warnings? %n";
    else
      buf += " %b%l`Skip all repetitions of present info message %n When continuing: report further info messages? %n";
  }

  // The counters keep their values whatever the answer: callers test them.
  const int errors = ERRORS_FOUND, warnings = WARNINGS_FOUND, trace = TRACE_ON;
  ERRORS_FOUND = WARNINGS_FOUND = TRACE_ON = 0;
  bool skip = false;
  if (batch) {
    vok_fprintf(stderr, "%s\nEnter 'y' or 'n' -->: ", buf.c_str());
    int c = batch_answer();
    vok_fprintf(stderr, "%c\n", c);
    if (c == 'n' || c == 'N') ZelDisableErrorReport();
  } else {
    vok_fprintf(stderr, "%c\n", 7);
    int window = vok_winget();
    unitptr box = ChooseBox(buf.c_str());
    if (!box) {
      vok_fprintf(stderr, "%s\n", text);
    } else {
      const int first = icon ? 1 : 0;  // the Skip toggle; Display before it
      ctrl_unit(W_OPEN, box);
      for (;;) {
        exec_unit(box);
        float* display = icon ? ZelValuePin(box, 0, 0) : nullptr;
        float* skipped = ZelValuePin(box, 0, first);
        float* no = ZelValuePin(box, 0, first + 1);
        float* yes = ZelValuePin(box, 0, first + 2);
        if (display && *display > 0 && main_thread) {
          *display = 0;
          ZelDisplayError(icon);
          continue;
        }
        if (skipped && *skipped > 0) {
          skip = true;
          break;
        }
        if (no && *no > 0) {
          ZelDisableErrorReport();
          break;
        }
        if (yes && *yes > 0) break;
        if (!skipped || !no || !yes) break;
      }
      remove_unit(box);
      if (!main_thread) vok_XSync();
    }
    vok_winset(window);
  }
  if (skip) remember(shown);
  ERRORS_FOUND = errors;
  WARNINGS_FOUND = warnings;
  TRACE_ON = trace;
  giErrorPrinterActive = 0;
  unlock_report();
}

unitptr getErrorIconFromOrig1(unitptr unit, unitptr icon) {
  if (!icon || is_not_unit(icon)) return nullptr;
  if (isIconUnit(icon) && ZelWrappedUnit(icon) == unit) return icon;
  for (unitptr s = icon->first; s; s = s->next)
    if (unitptr found = getErrorIconFromOrig1(unit, s)) return found;
  if (unit && unit != ROOT && isIconUnit(icon)) {
    unitptr w = ZelWrappedUnit(icon);
    for (unitptr h = unit->host; w && h; h = h->host) {
      if (h == w) return icon;
      if (h == ROOT) break;
    }
  }
  return nullptr;
}


const char* ZelCollectErrorMsg(const char* text, int mode) {
  if (!text) text = "";
  if (mode == 0) {
    std::free(g_previous_collection);
    g_previous_collection = g_collection;
    g_collection = VokStrDup(text);
    return g_previous_collection ? g_previous_collection : "";
  }
  if (mode == 1) {
    g_collection = VokStrCat(g_collection, text);
  } else if (mode == -1 && *text) {
    // The whole text goes in front (its own length, not the collection's).
    g_collection = VokStrCat1(g_collection, text, -static_cast<int>(std::strlen(text)));
  }
  return g_collection ? g_collection : "";
}
