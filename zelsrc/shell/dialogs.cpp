// Dialog and query windows.
#include "shell/dialogs.h"

#include <dirent.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "canvas/windows.h"
#include "model/dialog_entries.h"
#include "model/install.h"
#include "model/text_buffer.h"
#include "shell/info_test.h"
#include "shell/main_loop.h"


// One more than the number of "%n": "a %n b" has 2 lines. Null and empty formats have 0.
int CountLinesInFmt(const char* fmt) {
  if (!fmt || !*fmt) return 0;
  int n = 1;
  for (const char* p = std::strstr(fmt, "%n"); p; p = std::strstr(p + 2, "%n")) ++n;
  return n;
}

// Leaves room for one line more than the text has. With a font height of 12, two lines give 3 * 16
// = 48.
int findWdwHeight(const char* fmt) {
  return (CountLinesInFmt(fmt) + 1) * static_cast<int>(4 + gfVokCurrentFontDy);
}


// Places the window at the corner of the circuit window, or just under that window when below is
// not 0. The height follows from the line count of the format.
unitptr makeQueryWdw(const char* title, const char* fmt, int below) {
  const IconWindow& c = gasIconWdw[ZEL_WDW_CIRCUIT];
  int h = CountLinesInFmt(fmt) * static_cast<int>(4 + gfVokCurrentFontDy);
  int y = c.y;
  if (below) y = c.y + c.h + giVokWdwTitlebarwidth;
  std::string t = title ? title : "";
  // Title and geometry share one blank-separated string, so "Load file" goes in as "Load~file".
  for (char& ch : t)
    if (ch == ' ') ch = '~';
  std::string spec = zel::Format("%s: %d %d %d %d", t.c_str(), c.x, y, 100, h);
  return E_input_window(__LINE__, __FILE__, 0, spec.c_str(), fmt, ROOT);
}

namespace {

// Ok or Cancel of the closing pair pressed.
bool closed(unitptr w, int n, bool* ok) {
  // The last value of the window is Ok and the one before it Cancel, so formats run here must end
  // with that pair. Ok wins if both are set.
  float* okp = n >= 1 ? ZelValuePin(w, 0, n - 1) : nullptr;
  float* cancel = n >= 2 ? ZelValuePin(w, 0, n - 2) : nullptr;
  if (okp && *okp != 0) {
    *ok = true;
    return true;
  }
  *ok = false;
  return cancel && *cancel != 0;
}

// Back to the values before the dialog; the two buttons keep their state.
void restore(unitptr w, unitptr copy, int n) {
  // The current button states go into the copy first; otherwise copying everything back would
  // overwrite them with the states from before the dialog.
  if (n >= 2) {
    *ZelValuePin(copy, 0, n - 2) = *ZelValuePin(w, 0, n - 2);
    *ZelValuePin(copy, 0, n - 1) = *ZelValuePin(w, 0, n - 1);
  }
  copy_input_window_items(0, 251, w, copy);
}

// Opens the window and runs it until Ok or Cancel; true for Ok.
bool run_until_closed(unitptr w, int n) {
  ctrl_unit(W_OPEN, w);
  bool ok = false;
  do {
    exec_unit(w);
  } while (!closed(w, n, &ok));
  return ok;
}

// Answers 0 for Cancel, 1 for Ok with changed values and -1 for Ok with nothing changed, so
// callers test for nonzero to learn of an Ok. With create set, an Ok in a circuit that may not be
// modified is handled like Cancel: the old values return and the answer is 0.
int modal_run(unitptr w, bool create) {
  if (!w) return 0;
  int n = ZelNumValues(w);
  unitptr copy = copy_of_input_window(w, 0, 0, ROOT);
  bool ok = run_until_closed(w, n);
  ctrl_unit(W_CLOSE, w);
  int result = 0;
  if (ok && !(create && ZelCircuitIsNotModifyable())) {
    result = ZelQueryWdwValuesDiffer(w, copy, 2) ? 1 : -1;
  } else if (copy) {
    restore(w, copy, n);
  }
  if (copy) remove_unit(copy);
  return result;
}

}  // namespace

int QueryLoop(unitptr window) { return modal_run(window, false); }

int ZelDialogToCreateIcon(unitptr window) {
  if (vok_get_warping(8)) vok_warp_to_button("Cancel", window);
  return modal_run(window, true);
}

// Gives the same answers as modal_run, but closes the window only in mode 1; in other modes it is
// still open on return. A negative mode also keeps the edited values after Cancel.
int ZelDialogToCreateIcon1(unitptr window, int mode) {
  if (!window) return 0;
  if (vok_get_warping(8)) vok_warp_to_button("Cancel", window);
  int n = ZelNumValues(window);
  unitptr copy = copy_of_input_window(window, 0, 0, ROOT);
  bool ok = run_until_closed(window, n);
  // Ok is read again after the close, and that later state decides.
  if (mode == 1) {
    ctrl_unit(W_CLOSE, window);
    float* okp = n >= 1 ? ZelValuePin(window, 0, n - 1) : nullptr;
    ok = okp && *okp != 0;
  }
  int result = 0;
  if (ok && !ZelCircuitIsNotModifyable()) {
    result = ZelQueryWdwValuesDiffer(window, copy, 2) ? 1 : -1;
  } else if (mode >= 0 && copy) {
    restore(window, copy, n);
  }
  if (copy) remove_unit(copy);
  return result;
}

// Walks the format of w and compares the entries of both windows in step, so copy must have the
// same layout. The last skip values, normally the closing buttons, are left out: with 5 values and
// skip 2, values 0 to 2 count. Without a format or a copy the answer is 0.
int ZelQueryWdwValuesDiffer(unitptr w, unitptr copy, int skip) {
  const char* fmt = input_wdw_fmt(w);
  if (!fmt || !copy) return 0;
  int compared = ZelNumValues(w) - skip;
  int vi = 0, ti = 0;
  const char* pos = fmt;
  for (;;) {
    int argc = 0;
    float args[4];
    char c = parsefield(&pos, kZelDirectiveSet, &argc, args);
    if (!c) break;
    bool value = std::strchr("bBcCdDsSiIjJfFgG", c) != nullptr;
    bool text = std::strchr("iIjJfFgGtTmMA", c) != nullptr;
    if (value) {
      // The first skipped value ends the whole comparison, including texts that follow it.
      if (vi >= compared) return 0;
      float* a = ZelValuePin(w, 0, vi);
      float* b = ZelValuePin(copy, 0, vi);
      // NaN counts as a difference even when both sides hold it.
      if (a && b && (std::isnan(*a) || std::isnan(*b) || *a != *b)) return 1;
      ++vi;
    }
    // Text entries are numbered from 1, values from 0. Number entries advance both counters, but
    // their text is not compared because their value already was.
    if (text) {
      ++ti;
      if (!value) {
        const char* ta = ZelTextOfField(w, ti);
        const char* tb = ZelTextOfField(copy, ti);
        if (ta && tb && std::strcmp(ta, tb) != 0) return 1;
      }
    }
  }
  return 0;
}

// Answers like modal_run, except that Cancel does not put the old entries back. The copy is taken
// anew in each round, so 1 or -1 speaks only of changes since the last directory move.
int ZelQueryFile(unitptr w) {
  if (!w) return 0;
  int n = ZelNumValues(w);
  for (;;) {
    unitptr copy = copy_of_input_window(w, 0, 0, ROOT);
    bool ok = run_until_closed(w, n);
    if (!ok) {
      if (copy) remove_unit(copy);
      ctrl_unit(W_CLOSE, w);
      return 0;
    }
    int r = ZelQueryWdwValuesDiffer(w, copy, 2) ? 1 : -1;
    if (copy) remove_unit(copy);
    const char* sel = ZelTextOfField(w, 3);
    std::string selected = sel ? sel : "";
    size_t slash = selected.rfind('/');
    // "/tmp/a.VOK" and "a.VOK" name files; "/tmp/" has nothing after the last slash and is a
    // directory.
    bool file = slash == std::string::npos || !isBlankField(selected.c_str() + slash + 1);
    if (file) {
      ctrl_unit(W_CLOSE, w);
      return r;
    }
    char* e = vok_expand_file_name(nullptr, selected.substr(0, slash + 1).c_str());
    std::string dir = e;
    std::free(e);
    // A relative directory is appended to the first line of the browser entry: "sub/" with
    // "/home/" there gives "/home/sub/".
    if (dir.empty() || dir[0] != '/') {
      const char* browser = ZelTextOfField(w, 1);
      std::string b = browser ? browser : "";
      dir = b.substr(0, b.find('\n')) + dir;
    }
    // Opened only to test it. A directory that cannot be opened ends the dialog with the typed
    // text still in the entry.
    DIR* d = opendir(dir.c_str());
    if (!d) {
      ctrl_unit(W_CLOSE, w);
      return r;
    }
    closedir(d);
    // The new directory becomes the first line of the browser entry, which the next relative
    // directory builds on.
    vok_input_wdw_strcpy(w, 1, (dir + "\n").c_str());
    ctrl_unit(T_GETPINS, w);
    ctrl_unit(W_REDRAW, w);
  }
}

unitptr InfoBox(const char* text) {
  unitptr box = vok_info_box(text);
  if (box && vok_get_warping(4)) vok_warp_to_button("OK|Done", box);
  return box;
}

int AlertBox(const char* text) {
  // A test run never waits for an answer.
  if (ZelTestMode()) {
    vok_fprintf(stderr, "%s\n", text ? text : "");
    return 0;
  }
  vok_alert_box(text);
  return 0;
}

unitptr ChooseBox(const char* text) { return vok_choice_box(text); }

// Expands the name and cuts its suffix; the caller frees the result. The alternate home path is
// set only during the expansion, and the second vok_set_homepath call hands that temporary path
// back to be freed.
char* mkBaseName(const char* name) {
  char* prev = nullptr;
  if (gpcZelAlternateHomePath) prev = vok_set_homepath(gpcZelAlternateHomePath);
  char* e = vok_expand_file_name(nullptr, name ? name : "");
  if (prev) {
    std::free(vok_set_homepath(prev));
    std::free(prev);
  }
  char* dot = std::strrchr(e, '.');
  // The dot of "./" or "../" does not start a suffix.
  if (dot && dot[1] != '/') *dot = 0;
  return e;
}

// "a/b.VOK" gives "a" and a name without a slash gives "."; the caller frees the string.
char* ZelPathFromFile(const char* name) {
  const char* slash = name ? std::strrchr(name, '/') : nullptr;
  if (!slash) return VokStrDup(".");
  std::string d(name, static_cast<size_t>(slash - name));
  return VokStrDup(d.c_str());
}

// The circuit name gets the suffix in capitals while the data name keeps it as given: "amp.vok"
// gives "amp.VOK" and "amp.vok", and so does plain "amp". Outputs that are null are skipped.
void mkFileNames(const char* spec, std::string* circuit, std::string* data, std::string* help) {
  std::string s = spec ? spec : "";
  std::string c = s, d = s;
  size_t dot = s.rfind('.');
  // A dot with a slash somewhere after it belongs to a directory. A version is no suffix either,
  // so "amp.2.1" becomes "amp.2.1.VOK" instead of having its "1" taken for one.
  bool has_suffix = dot != std::string::npos && s.find('/', dot) == std::string::npos;
  int major = 0, minor = 0;
  if (has_suffix && vok_sscanf_version(s.c_str(), &major, &minor)) has_suffix = false;
  if (has_suffix && dot + 1 < s.size()) {
    for (size_t k = dot + 1; k < c.size(); ++k) c[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(c[k])));
  } else if (has_suffix) {
    // A lone dot at the end asks for no suffix: "amp." gives "amp" for both names.
    c.pop_back();
    d.pop_back();
  } else {
    c += ".VOK";
    d += ".vok";
  }
  if (circuit) *circuit = c;
  if (data) *data = d;
  if (help) {
    std::string h = dot != std::string::npos ? s.substr(0, dot) : s;
    *help = h + ".HLP";
  }
}

