// Command notes, naming notes, manual notes and field notes.
#include "canvas/note_commands.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "canvas/annotations.h"
#include "canvas/canvas_hooks.h"
#include "canvas/draw.h"
#include "canvas/hot_zones.h"
#include "canvas/windows.h"
#include "model/modify.h"
#include "model/popup_cmds.h"
#include "model/icons.h"
#include "model/variables.h"

// Turns note titles into actions. A command note's title is parsed into the global pending list,
// which ZelDoAnnotationCommands later detaches, runs line by line and frees; the other functions
// name icons from notes, find an icon's manual identifier, and keep notes on their interface
// fields during an edit. For such an edit the calls go store, change (once per field operation),
// update, with the number of notes unchanged in between, because the lists are indexed by note.
char*** gpppcZelAnnotationCommand = nullptr;

namespace {

// Words of one line beyond this number are dropped by the parser.
constexpr int kMaxWords = 100;
// A longer word is split, not cut: 1200 characters become words of 500, 500 and 200.
constexpr size_t kMaxWord = 500;

// A newline is excluded because it ends a command line and must not be skipped as a gap between
// words. The cast keeps negative char values out of isspace, which is undefined for them.
bool blank(char c) { return c != '\n' && std::isspace(static_cast<unsigned char>(c)); }

// The extra zeroed slot is the terminating null. An empty line therefore becomes an array holding
// just that null, which the runner skips.
char** words_of(const std::vector<std::string>& words) {
  char** w = static_cast<char**>(std::calloc(words.size() + 1, sizeof(char*)));
  for (size_t k = 0; k < words.size(); ++k) w[k] = VokStrDup(words[k].c_str());
  return w;
}

bool is(const char* word, const char* name) { return word && std::strcmp(word, name) == 0; }

// The shown container while a lookup runs in the Circuit window.
struct ShownAs {
  // The field lookups work on whatever container the Circuit window shows, so the icon is put
  // there for the lifetime of this object and the destructor restores the old one on any way out
  // of the scope.
  IconWindow* cw = &gasIconWdw[ZEL_WDW_CIRCUIT];
  unitptr saved;
  explicit ShownAs(unitptr icon) : saved(cw->shown) { cw->shown = icon; }
  ~ShownAs() { cw->shown = saved; }
};

bool circuit_window_current() { return gpsCurrentIconWdw == &gasIconWdw[ZEL_WDW_CIRCUIT]; }

}  // namespace

// Frees words, lines and the list itself, each level ending at its null. The pointer is cleared
// afterwards, so a second call does nothing.
void ZelFreeAnnotationCommands() {
  if (!gpppcZelAnnotationCommand) return;
  for (char*** line = gpppcZelAnnotationCommand; *line; ++line) {
    for (char** w = *line; *w; ++w) std::free(*w);
    std::free(*line);
  }
  std::free(gpppcZelAnnotationCommand);
  gpppcZelAnnotationCommand = nullptr;
}

void ParseAnnotationCommands(int i, int n, char** titles) {
  // A bad index leaves a list that is already pending untouched.
  if (!titles || i < 0 || i >= n) return;
  ZelFreeAnnotationCommands();
  const char* t = titles[i] ? titles[i] : "";
  // One slot more than the newlines for the last line, and one for the terminating null: "a\nb"
  // has one newline and gets three slots.
  size_t lines = 2;
  for (const char* p = t; *p; ++p) lines += *p == '\n';
  gpppcZelAnnotationCommand = static_cast<char***>(std::calloc(lines, sizeof(char**)));
  size_t stored = 0;
  const char* p = t;
  while (*p) {
    // A '#' starts a comment just in the first column; after leading blanks it is an ordinary
    // character.
    if (*p == '#') {  // a comment line
      while (*p && *p != '\n') ++p;
      if (*p) ++p;
      continue;
    }
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    auto finish = [&] {
      if (in_word && words.size() < kMaxWords) words.push_back(word);
      word.clear();
      in_word = false;
    };
    for (; *p && *p != '\n'; ++p) {
      // Neither character is stored and the word is not ended, so "ab", backslash, newline, "cd"
      // gives the single word "abcd". The loop's own increment steps over the newline.
      if (*p == '\\' && p[1] == '\n') {  // the next line joins this one
        ++p;
        continue;
      }
      if (blank(*p)) {
        finish();
        continue;
      }
      if (word.size() == kMaxWord) finish();
      word += *p;
      in_word = true;
    }
    finish();
    if (*p) ++p;
    // Keeps the last slot null, as the terminator that the runner and ZelFreeAnnotationCommands
    // look for.
    if (stored + 1 < lines) gpppcZelAnnotationCommand[stored++] = words_of(words);
  }
}

// Starts after the command word. For example "-F name" gives 2 + 1 = 3 and "-F -N" gives 2 + 4 =
// 6; when both -N and -R are present, -N wins. Options and file name may come in any order, and
// later names are ignored.
int ZelAnnotationLoadMode(char** words, const char** file) {
  bool force = false, next = false, current = false;
  const char* name = nullptr;
  for (char** w = words && *words ? words + 1 : words; w && *w; ++w) {
    if (is(*w, "-F")) force = true;
    else if (is(*w, "-N")) next = true;
    else if (is(*w, "-R")) current = true;
    else if (!name && (*w)[0] != '-') name = *w;
  }
  if (file) *file = name;
  return (force ? 2 : 0) + (next ? 4 : current ? 8 : 1);
}

// REMAKE: the words after the first set entries @0 to @9 of the root's user
// dialog, and the root is rebuilt; only at the circuit's top level.
static void remake_root(char** words) {
  IconRecord* r = guRootIcon ? ZelIconRecord(guRootIcon) : nullptr;
  if (gasIconWdw[ZEL_WDW_CIRCUIT].shown != guRootIcon || !r || !r->user_dialog) return;
  bool set = false;
  // Word k + 1 goes to entry @k, and the loop ends at the line's null or after ten entries.
  for (int k = 0; k < 10 && words[k + 1]; ++k) {
    if (!*words[k + 1]) continue;
    if (MkUserWdwEntry(r->user_dialog, k, words[k + 1])) set = true;
  }
  if (set) vok_set_widgets(r->user_dialog, -1);
  // The rebuild happens even if no entry was set. The call may return another unit, so the global
  // is replaced and r must not be used after this.
  guRootIcon = ZelModifyIcon(guRootIcon);
}

// Lines are told apart by their first word; empty lines and unknown words are skipped. Most
// commands go through optional canvas hooks, and a command whose hook is not set does nothing.
void ZelDoAnnotationCommands() {
  char*** list = gpppcZelAnnotationCommand;
  gpppcZelAnnotationCommand = nullptr;  // commands may click a note again
  const ZelCanvasHooks& h = gZelCanvasHooks;
  for (char*** line = list; line && *line; ++line) {
    char** w = *line;
    if (!w[0]) continue;
    int count = 0;
    while (w[count]) ++count;
    if (is(w[0], "@LOADNEXT")) {
      if (h.define_example_dir) h.define_example_dir();
      if (h.load_circuit) h.load_circuit(count > 1 ? w[1] : "", 4);
    } else if (is(w[0], "@LOAD")) {
      const char* file = nullptr;
      int mode = ZelAnnotationLoadMode(w, &file);
      if (h.define_example_dir) h.define_example_dir();
      if (h.load_circuit) h.load_circuit(file ? file : "", mode);
    } else if (is(w[0], "@INFO")) {
      if (count > 1 && h.show_info) h.show_info(w[1], count > 2 ? w[2] : nullptr);
    } else if (is(w[0], "STEP")) {
      if (h.step_icon) h.step_icon(nullptr);
    } else if (is(w[0], "RUN")) {
      // A word that is not a number reads as 0.
      if (count > 1 && h.run_steps) h.run_steps(static_cast<int>(std::strtol(w[1], nullptr, 10)));
    } else if (is(w[0], "PRINTF")) {
      bool to_stderr = false;
      for (char** k = w; *k; ++k) to_stderr = to_stderr || is(*k, "-E");
      if (to_stderr) {
        if (count > 2) std::fputs(w[2], stderr);
      } else if (count > 1) {
        // The word is passed as data, so a percent sign in a note is printed as it stands. The
        // flush is needed because no newline is added.
        std::printf("%s", w[1]);
        std::fflush(stdout);
      }
    } else if (is(w[0], "REMAKE")) {
      remake_root(w);
    }
  }
  gpppcZelAnnotationCommand = list;
  ZelFreeAnnotationCommands();
}

// Returns 0 without a record or at the first name that name_icon refuses, leaving later notes
// unread; otherwise 1, also when there is no naming note. The NOPOINTER flag is cleared before
// each attempt and set again on a refusal, so it reflects the latest try.
int ZelRunNamingNotes(unitptr unit) {
  AnnotationRecord* rec = ZelAnnotationRecord(unit);
  if (!rec) return 0;
  for (int i = 0; i < rec->n; ++i) {
    const char* t = rec->title[i] ? rec->title[i] : "";
    // The blank after the colon is part of the keyword, so "NAME:x" does not match.
    if (std::strncmp(ZelNoteKeywordStart(t), "NAME: ", 6) != 0) continue;
    rec->attr[i] &= ~ZEL_NOTE_NOPOINTER;
    const char* rest = ZelNoteKeywordStart(t) + 6;
    if (isBlankField(rest)) continue;
    // The host's slots must be resolved before the substitution below, which puts variable values
    // into the name.
    ZelResolveVarsWithSlotsOf(unit->host);
    std::string name;
    SubstituteVariables(0, "$@", &name, rest, nullptr, guCurrentDefWdw);
    if (!gZelCanvasHooks.name_icon(name.c_str(), unit->host)) {
      rec->attr[i] |= ZEL_NOTE_NOPOINTER;
      return 0;
    }
  }
  return 1;
}

void ZelBeginRunOfNotes(unitptr icon) {
  if (!icon || is_not_unit(icon) || !isIconUnit(icon)) return;
  for (unitptr s = icon->first; s; s = s->next) {
    if (ZelIsAnnotationUnit(s)) ctrl_unit(C_BEGIN_RUN, s);
    else if (isIconUnit(s)) ZelBeginRunOfNotes(s);
  }
}

// The first manual note found decides: "MANPAGE: foo_1 bar" gives "foo_1". The result points into
// a static string, so it holds until a later call finds another manual note; callers that keep it
// must copy it.
const char* ZelIconManpageDefinesIdent(unitptr icon) {
  static std::string ident;
  if (!icon || is_not_unit(icon)) return nullptr;
  for (unitptr s = icon->first; s; s = s->next) {
    AnnotationRecord* rec = ZelIsAnnotationUnit(s) ? ZelAnnotationRecord(s) : nullptr;
    for (int i = 0; rec && i < rec->n; ++i) {
      const char* t = ZelNoteKeywordStart(rec->title[i] ? rec->title[i] : "");
      if (std::strncmp(t, "MANPAGE", 7) != 0) continue;
      const char* p = t + 7;
      while (*p == ' ' || *p == ':') ++p;
      ident.clear();
      while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_') ident += *p++;
      return ident.c_str();
    }
  }
  return nullptr;
}

// Both lists stay null when the Circuit window is not current or there are no notes. Otherwise a
// note on a field gets that field's id in the list of its side and -10 in the other.
void ZelStoreAnnotationsOfFields(unitptr icon, int** inputs, int** outputs) {
  *inputs = *outputs = nullptr;
  AnnotationRecord* rec = ZelAnnotationRecord(ZelAnnotationUnitOf(icon));
  if (!circuit_window_current() || !rec || rec->n <= 0) return;
  int* in = static_cast<int*>(std::malloc(rec->n * sizeof(int)));
  int* out = static_cast<int*>(std::malloc(rec->n * sizeof(int)));
  ShownAs shown(icon);
  for (int i = 0; i < rec->n; ++i) {
    in[i] = out[i] = -10;
    vok_field* f = nullptr;
    if (ZelSelectsBoxField(&f, icon, rec->x[i], rec->y[i]) && f) (is_out_f(f) ? out : in)[i] = id_of_f(f);
  }
  *inputs = in;
  *outputs = out;
}

// Works on the list of one side. An entry turns to -1 when its field is removed, and negative
// entries are left alone from then on. With {0, 2, 3}, removing field 2 gives {0, -1, 2}.
void ZelChangeAnnotationsOfFields(unitptr icon, int* list, int k, int operation) {
  AnnotationRecord* rec = ZelAnnotationRecord(ZelAnnotationUnitOf(icon));
  if (!list || !rec) return;
  for (int i = 0; i < rec->n; ++i) {
    int& e = list[i];
    if (e < 0) continue;
    switch (operation) {
      case 0: e = e == k ? -1 : e > k ? e - 1 : e; break;
      // The entry at k itself stays, so the new field comes after k: inserting with k = 1 turns
      // {0, 1, 2} into {0, 1, 3}.
      case 1: e = e > k ? e + 1 : e; break;
      case 2: e = e == k ? k - 1 : e == k - 1 ? k : e; break;
      case 3: e = e == k ? k + 1 : e == k + 1 ? k : e; break;
      default: break;
    }
  }
}

void ZelUpdateAnnotationsOfFields(unitptr icon, int* inputs, int* outputs) {
  AnnotationRecord* rec = ZelAnnotationRecord(ZelAnnotationUnitOf(icon));
  if (rec && inputs && outputs && circuit_window_current()) {
    ShownAs shown(icon);
    // Goes from the last note down, so that removing note i does not disturb the pairing of the
    // lists with the notes still to be visited.
    for (int i = rec->n - 1; i >= 0; --i) {
      vok_field* f = nullptr;
      if (inputs[i] >= 0 && inputs[i] < icon->ninp) f = icon->inp[inputs[i]];
      else if (outputs[i] >= 0 && outputs[i] < icon->nout) f = icon->out[outputs[i]];
      float x, y;
      if (f && getFieldPos(icon, f, &x, &y)) {
        rec->x[i] = static_cast<int32_t>(x);
        rec->y[i] = static_cast<int32_t>(y + 6);
      } else if (inputs[i] == -1 || outputs[i] == -1) {
        remove_annotation(i, rec);
      }
    }
  }
  // Freed on each path, also when nothing was updated; the caller must not use the lists again.
  std::free(inputs);
  std::free(outputs);
}
