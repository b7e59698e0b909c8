// The reader of the circuit section: one call of load_icon_unit reads one
// unit block (or a whole circuit's root header) and recurses for the
// children; units of unknown types become dummies that keep their text.
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "canvas/selection.h"
#include "canvas/windows.h"
#include "folders/folders.h"
#include "model/dialog_entries.h"
#include "model/move_icons.h"
#include "model/icons.h"
#include "model/install.h"
#include "model/loadable.h"
#include "model/pin_info.h"
#include "model/wires.h"
#include "model/variables.h"
#include "shell/app_windows.h"
#include "shell/circuit_dummy.h"
#include "shell/circuit_file.h"
#include "shell/circuit_load.h"
#include "shell/circuits.h"
#include "shell/dialogs.h"
#include "shell/file_access.h"
#include "shell/main_loop.h"
#include "shell/prefs.h"
#include "shell/startup.h"
#include "vok_dialog.h"

// error_exit jumps here while giJmpLoadIconError is nonzero, so setjmp must have filled the buffer
// before that flag is set.
std::jmp_buf gpJmpLoadIconError;
int giJmpLoadIconError = 0;

namespace {

// Deepest nesting of unit blocks read; deeper files are refused.
constexpr int kMaxDepth = 200;
// Largest pin count or vector length a field format of a file may ask for.
constexpr long kMaxFieldSize = 1 << 20;

// Number of load_icon_unit calls now active; 1 is the outermost. read_by_reference sets it to 0
// for a while, so that the definition's first block counts as outermost too.
int iCallLevel = 0;
// When nonzero, the level whose children are given up: loops in read_children stop, and the
// read_one call of that level clears it. Zero means no cancelling.
int giCancelLoading = 0;
// Set once the end line of the circuit section was passed. ZelSkipComments then does nothing,
// which leaves the text behind that line to the readers of the data sections.
int giEndOfCircuit = 0;
// Carries a DISABLED header line from the header reader to read_one, which moves it to the wrapped
// unit's flags once the icon exists.
int giDisableFlag = 0;
// Counts the dummies of one outermost load and gives each its serial and the number in its anchor.
int giNumDummyIcons = 0;
float gfXStretchFactor = 1.0f;
char acFormatInfo[100] = "";
bool g_abort = false;   // the load is given up: every level returns
bool g_failed = false;  // something of the file was left unread
bool g_no_circuit = false;   // the stream held no unit or circuit
bool g_reached_end = false;  // the end line of the circuit section was read
// Mutes only the messages; g_no_circuit is still set, so ZelLoadFoundNoCircuit answers the same
// either way.
bool g_quiet_no_circuit = false;
// Major and minor number from the ZEL_V token, then those from the VOK_V token of the status line;
// zeros where the file names none.
int g_versions[4] = {0, 0, 0, 0};
char* g_saved_home = nullptr;
bool g_home_changed = false;
// The outer stream whose instance header a by-reference definition takes,
// and the format that applies to it.
FILE* g_pending_outer = nullptr;
int g_pending_format = 1;
// The header being read is that of a unit block read into a stand-in icon
// without type (its user dialog entries follow a separator line).
bool g_block_header = false;

const char* kDefineInterfaceFmt =
    " Define interface format for unit      %20t : %n Associated activation window (if any) %30t %n "
    "%71:15:0:40t %2^ %n List of associated popup commands: %n %1'%71:4:0:5t %2^ %n - for cascaded "
    "menus enclose command subgroups in {}-brackets %n %[%d%l`Mod~Field %d%l`Del~Field%] %0:0b%l[Unused] "
    "%[%0:1:0:28d%l`Insert~defs~of~outer~scope %n %0:1:0:10d%lTest %d%l`Cancel %d%l`Ok%]%H ";

void trace_text(const std::string& t) {
  if (giTraceLoading) std::fputs(t.c_str(), stderr);
}

// A word read from a file as it may be shown: bytes that are not printable
// become '?'.
std::string printable(const std::string& w) {
  std::string out = w;
  // The loop variable is a signed char on many platforms; the cast keeps bytes above 127 from
  // reaching isprint as negative values.
  for (char& c : out)
    if (!std::isprint(static_cast<unsigned char>(c))) c = '?';
  return out;
}

// x times the stretch factor, truncated; beyond the int range it stays at
// the range's end.
int stretched_x(int x) {
  // The product is formed in double and checked before the conversion, as converting a value
  // outside the int range is undefined. With factor 1.5, 101 gives 151 and -101 gives -151. The
  // tests are negated so that a product that is not a number also ends at INT_MIN.
  double v = static_cast<double>(x) * static_cast<double>(gfXStretchFactor);
  if (!(v > INT_MIN)) return INT_MIN;
  if (!(v < INT_MAX)) return INT_MAX;
  return static_cast<int>(v);
}

// The name of an icon's wrapped unit for messages.
const char* unit_name_of(unitptr icon) {
  unitptr w = ZelWrappedUnit(icon);
  return w ? w->name : "?";
}

// Reads one line (its end not included); at most max characters are kept,
// the rest of a longer line is passed over. False at the end of the file.
bool read_line(FILE* fp, std::string* line, size_t max = std::string::npos) {
  line->clear();
  int c;
  // An empty line is told from the end of the file by this flag; a last line without line break
  // still counts as a line.
  bool any = false;
  while ((c = getc_unlocked(fp)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (line->size() < max) *line += static_cast<char>(c);
  }
  if (any) trace_text(*line + "\n");
  return any;
}

// Consumes the white space, line breaks included, and pushes back one character, so the next read
// starts at what was seen. The readers use that character to decide which entry follows: 'B' a
// unit, 'W' a wire, 'A' notes, 'E' an end line.
int peek_nonblank(FILE* fp) {
  int c;
  while ((c = getc_unlocked(fp)) != EOF && std::isspace(c)) {
  }
  if (c != EOF) std::ungetc(c, fp);
  return c;
}

// Splits off the first word of a text.
std::string first_word(const std::string& s, std::string* rest = nullptr, size_t max = 99) {
  size_t a = 0;
  while (a < s.size() && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  size_t b = a;
  while (b < s.size() && !std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  // rest starts behind the whole word, even when the returned word is cut to max. "  LABEL: abc"
  // gives "LABEL:" and the rest " abc".
  if (rest) *rest = s.substr(b);
  return s.substr(a, std::min(b - a, max));
}

bool all_dashes(const std::string& w) {
  // Six dashes are the least that count, so "------" closes a header while "-----" does not.
  if (w.size() < 6) return false;
  for (char c : w)
    if (c != '-') return false;
  return true;
}

// Skips white space and every following line that starts with '<'.
void skip_link_lines(FILE* fp) {
  std::string line;
  while (peek_nonblank(fp) == '<') read_line(fp, &line);
}

// A token of at most max characters (a longer one is cut; its rest is read).
bool read_token(FILE* fp, std::string* t, size_t max = 99) {
  t->clear();
  int c;
  while ((c = getc_unlocked(fp)) != EOF && std::isspace(c)) {
  }
  while (c != EOF && !std::isspace(c)) {
    if (t->size() < max) *t += static_cast<char>(c);
    c = getc_unlocked(fp);
  }
  // The character that ended the token goes back into the stream, so a line break behind it is
  // still there for a reader that works by lines.
  if (c != EOF) std::ungetc(c, fp);
  return !t->empty();
}

// With the jump armed, this does not return. Otherwise the caller gets back control, returns null,
// and g_abort makes each enclosing level leave without reading on.
void error_exit() {
  g_failed = true;
  if (giJmpLoadIconError) {
    if (giTraceLoading) std::fputs("<failed>\n", stderr);
    std::longjmp(gpJmpLoadIconError, 1);
  }
  vok_error("%S: failed to make dummy icon!\n(probably fatal)\n", "load_icon");
  // Nothing more of the file can be trusted: the load ends here.
  g_abort = true;
}

// Checks the numbers of an interface text: no field may ask for more pins
// or elements than a circuit file can sensibly hold.
bool interface_sizes_ok(const std::string& t) {
  for (size_t k = 0; k < t.size();) {
    if (!std::isdigit(static_cast<unsigned char>(t[k]))) {
      ++k;
      continue;
    }
    long v = 0;
    while (k < t.size() && std::isdigit(static_cast<unsigned char>(t[k]))) {
      // The number stops growing once it is past the limit, so a digit run of any length cannot
      // overflow. 1048576 is accepted; 1048577 and above are refused.
      if (v <= kMaxFieldSize) v = v * 10 + (t[k] - '0');
      ++k;
    }
    if (v > kMaxFieldSize) return false;
  }
  return true;
}

// Splits an interface text into input and output field formats; false on
// an illegal character (reported).
bool split_interface(const std::string& text, std::vector<std::string> groups[2]) {
  // "{f:i}{s}" gives the inputs "f" and "i" and the output "s". The two brace groups must follow
  // each other with nothing but blanks between; blanks inside a group are dropped, except within
  // angle brackets.
  size_t p = 0;
  for (int side = 0; side < 2; ++side) {
    while (p < text.size() && text[p] == ' ') ++p;
    if (p >= text.size() || text[p] != '{') {
      error_msg(0, "dummy_icon", 0, "illegal char in file!");
      std::fprintf(stderr, "offending: '%c', read so far:\n\"%s\"\n", p < text.size() ? text[p] : ' ',
                   text.substr(0, p).c_str());
      return false;
    }
    ++p;
    std::string cur;
    bool closed = false;
    while (p < text.size() && !closed) {
      char c = text[p];
      if (c == ' ') {
        ++p;
      } else if (c == '<') {
        // A part in angle brackets is copied whole, so a ':' in it does not split the field.
        // Without a closing '>' the rest of the text is swallowed and the missing '}' is then
        // reported.
        size_t gt = text.find('>', p);
        if (gt == std::string::npos) gt = text.size() - 1;
        cur += text.substr(p, gt - p + 1);
        p = gt + 1;
      } else if (std::strchr("sciftx0123456789", c)) {
        cur += c;
        ++p;
      } else if (c == ':' || c == '}') {
        if (groups[side].size() >= 251) {
          error_msg(0, "dummy_icon", 0, "illegal char in file!");
          std::fprintf(stderr, "offending: '%c', read so far:\n\"%s\"\n", c, text.substr(0, p).c_str());
          return false;
        }
        // "{}" stands for a side without fields, so its empty text is not stored. In "{f:}" the
        // empty second field is stored, and the check behind the loop refuses it.
        if (!(c == '}' && groups[side].empty() && cur.empty())) groups[side].push_back(cur);
        cur.clear();
        ++p;
        closed = c == '}';
      } else {
        error_msg(0, "dummy_icon", 0, "illegal char in file!");
        std::fprintf(stderr, "offending: '%c', read so far:\n\"%s\"\n", c, text.substr(0, p).c_str());
        return false;
      }
    }
    if (!closed) {
      error_msg(0, "dummy_icon", 0, "illegal char in file!");
      std::fprintf(stderr, "offending: '%c', read so far:\n\"%s\"\n", ' ', text.c_str());
      return false;
    }
    for (const std::string& f : groups[side])
      if (f.empty() && groups[side].size() > 1) {
        error_msg(0, "dummy_icon", 0, "illegal char in file!");
        std::fprintf(stderr, "offending: ':', read so far:\n\"%s\"\n", text.c_str());
        return false;
      }
  }
  return true;
}

// ---- dummy units -------------------------------------------------------------

void free_dummy_record(DummyRecord* d) {
  if (!d) return;
  std::free(d->type);
  std::free(d->head);
  std::free(d->kept);
  std::free(d->data);
  std::free(d);
}

// The template word of an old block without its leading '-'.
std::string template_letters(const std::string& w) {
  // "--IL-P" gives "IL-P"; a word made of dashes alone gives an empty text, as does an empty word.
  size_t a = w.find_first_not_of('-');
  return a == std::string::npos ? std::string() : w.substr(a);
}

// The letter of the template after the one at k (skipping '-'), or 0.
char next_letter(const std::string& t, size_t k) {
  // In "I-L" the letter after position 0 is 'L'. read_dummy_head uses this to learn whether a
  // label follows the interface.
  for (size_t j = k + 1; j < t.size(); ++j)
    if (t[j] != '-') return t[j];
  return 0;
}

// A dummy of the new format keeps its header lines; one of the old format
// keeps only its interface and label, written as a block of the new format.
bool read_dummy_head(FILE* fp, const std::string& type, const std::string& origin, std::string* kept,
                     std::string* lab, std::string* interface) {
  std::string line;
  if (!giNewFormat) {
    *kept = " # <A NAME=[DUMMY_UNIT]" + std::to_string(giNumDummyIcons) + "></A>\n";
    ZelSkipComments(fp);
    std::string t;
    if (read_line(fp, &line, 998)) t = template_letters(first_word(line));
    // An old block can become a dummy only when its template starts with 'I', because the
    // interface, the next line, is what the pins are made from.
    if (t.empty() || t[0] != 'I' || !read_line(fp, &line, 1003)) {
      vok_error("%S: unable to make dummy icon! \n(no interface info in input file!)\n", "dummy_icon");
      return false;
    }
    size_t a = line.find_first_not_of(" \t");
    *interface = a == std::string::npos ? std::string() : line.substr(a);
    while (!interface->empty() && std::isspace(static_cast<unsigned char>(interface->back()))) interface->pop_back();
    *kept += "INTERFACE:   " + *interface + "\n";
    if (next_letter(t, 0) == 'L') {
      ZelSkipComments(fp);
      if (read_line(fp, &line, 998)) *lab = first_word(line, nullptr, 19);
      *kept += "LABEL:       " + *lab + "\n";
    }
    *kept += "------\nENDOF [DUMMY_UNIT] }\n";
    return true;
  }
  *kept = " # <A NAME=" + type + std::to_string(giNumDummyIcons) + "></A>\n";
  // read_by_reference has already consumed this line of the block, so it is put back into the kept
  // text, where a later load of the saved dummy finds it.
  if (!origin.empty()) *kept += "ORIGIN:     " + origin + "\n";
  bool have_interface = false, ended = false;
  // Each header line is kept whole while the label and the first interface are picked out. The
  // dash line ends the header and is itself kept; the rest of the block is collected by
  // make_dummy.
  while (read_line(fp, &line)) {
    *kept += line + "\n";
    std::string rest;
    std::string w = first_word(line, &rest, std::string::npos);
    if (w == "LABEL:") {
      *lab = first_word(rest, nullptr, 19);
    } else if (w == "INTERFACE:" && !have_interface) {
      size_t a = rest.find_first_not_of(" \t");
      *interface = a == std::string::npos ? std::string() : rest.substr(a, 1003);
      while (!interface->empty() && std::isspace(static_cast<unsigned char>(interface->back())))
        interface->pop_back();
      have_interface = true;
    } else if (all_dashes(w)) {
      ended = true;
      break;
    }
  }
  if (!ended) {
    vok_error("file ended before \"%s\" entry was found for unit \"%s\"\n", "INTERFACE:", type.c_str());
    return false;
  }
  if (!have_interface) {
    vok_error("%S: unable to make dummy icon! \n(no interface info in input file!)\n", "dummy_icon");
    return false;
  }
  return true;
}

unitptr make_dummy(FILE* fp, const std::string& type, int x, int y, unitptr host, const std::string& origin) {
  if (giTraceLoading) std::fprintf(stderr, ">>> UNKNOWN CLASS: \"%s\" [will make dummy instance]\n", type.c_str());
  const bool old = !giNewFormat;
  std::string kept, lab = "NO_LABEL", interface;
  if (!read_dummy_head(fp, type, origin, &kept, &lab, &interface)) {
    error_exit();
    return nullptr;
  }
  std::vector<std::string> groups[2];
  if (!split_interface(interface, groups)) {
    error_exit();
    return nullptr;
  }
  // Checked before any unit is made, since the numbers come from the file and set the sizes that
  // primitive_unit3 would be asked for.
  if (!interface_sizes_ok(interface)) {
    vok_error("%S: interface of unit \"%s\" asks for fields too large to be made\n", "dummy_icon", type.c_str());
    error_exit();
    return nullptr;
  }
  // These pointers lead into the strings held by groups, so groups must stay alive and unchanged
  // until primitive_unit3 returns.
  std::vector<char*> in, out;
  for (std::string& f : groups[0]) in.push_back(f.data());
  for (std::string& f : groups[1]) out.push_back(f.data());
  unitptr u = primitive_unit3(static_cast<int>(in.size()), in.data(), static_cast<int>(out.size()), out.data(),
                              ZelWrappedUnit(host));
  if (!u) {
    error_msg(0, "dummy_icon", 0, "unable to make unit!");
    error_exit();
    return nullptr;
  }
  label(u, "dummy_unit");
  unitptr icon = icon_unit_fp(nullptr, x, y, nullptr, nullptr, u, host);
  if (!icon) {
    // Without an icon nothing would own the primitive unit, so it is removed here.
    remove_unit(u);
    error_msg(0, "dummy_icon", 0, "unable to make unit!");
    error_exit();
    return nullptr;
  }
  // The rest of the block up to its end line. In the new format inner
  // blocks of the same type have end lines of their own and the text is
  // kept; an old block ends at the first end mark.
  std::string line;
  // For type foo, the lines "BEGIN foo", "ENDOF foo", "ENDOF foo" take depth to 1, back to 0, and
  // end the block at the third. Counting the BEGIN lines keeps an inner block from closing the
  // outer one.
  int depth = 0;
  bool closed = false;
  while (read_line(fp, &line)) {
    if (old) {
      if (line.compare(0, 21, "#EndOfUnit:icon_unit#") == 0) {
        closed = true;
        break;
      }
      continue;
    }
    kept += line + "\n";
    std::string rest;
    std::string w = first_word(line, &rest, std::string::npos);
    if (w == "BEGIN") {
      ++depth;
    } else if (line.compare(0, 6, "ENDOF ") == 0) {
      if (depth == 0 && first_word(rest, nullptr, std::string::npos) == type) {
        closed = true;
        break;
      }
      if (depth > 0) --depth;
    }
  }
  // The dummy is still made from what was there, but the load is marked as failed, so that callers
  // learn that the file was cut short.
  if (!closed) {
    vok_warning("file ended inside the block of unit \"%s\"\n", type.c_str());
    g_failed = true;
  }
  ZelSkipComments(fp);
  // The old block's text ends like a new one, so that its first save in the
  // new format is already the text later loads and saves keep.
  kept += "#\n";
  DummyRecord* d = static_cast<DummyRecord*>(std::calloc(1, sizeof(DummyRecord)));
  d->type = VokStrDup(old ? "[DUMMY_UNIT]" : type.c_str());
  d->head = VokStrDup(("\nBEGIN " + std::string(old ? "[DUMMY_UNIT]" : type) + " { ").c_str());
  d->kept = VokStrDup(kept.c_str());
  d->data = nullptr;
  // A stand-in of an old unit stays one when its block is read again.
  d->old_format = old || type == "[DUMMY_UNIT]" ? 1 : 0;
  // The unit's variable pointer now leads to the record. ZelDummyRecordOf and the load and save
  // methods fetch it from there, and remove_dummy_icon frees it.
  v_put(u, 8, &d);
  // The save methods in these two tables also serve as type marks: isDummyIcon and
  // ZelDummyRecordOf recognize a dummy by comparing them. Another save method here would hide the
  // dummies from both.
  static const vok_unit_methods dummy_unit = {nullptr, nullptr, nullptr, load_dummy_unit, save_dummy_unit, nullptr};
  static const vok_unit_methods dummy_icon = {nullptr, nullptr, ctrl_dummy_icon, nullptr, save_dummy_icon,
                                              remove_dummy_icon};
  vok_apply_methods(u, &dummy_unit);
  vok_apply_methods(icon, &dummy_icon);
  zel_set_iconlabel(icon, lab.c_str());
  // The number is raised only now, so the serial equals the one read_dummy_head wrote into the
  // anchor.
  ZelIconRecord(icon)->serial = giNumDummyIcons++;
  if (giTraceLoading) std::fprintf(stderr, ">>> dummy instance for \"%s\" created.\n", type.c_str());
  return icon;
}

// ---- the parts of a unit -------------------------------------------------------

// The counts of an old block: children, wires and note units.
struct OldCounts {
  long children = 0, wires = 0, notes = 0;
};

// Children, wires and notes of a unit: in the new format led by their
// keywords, in the old one as many as the counts say.
void read_children(FILE* fp, unitptr icon, const OldCounts* counts = nullptr) {
  // While a strict copy is read, each child has the source's unit at its place.
  unitptr orig = guStrictCopyOrig;
  // Source child and copied child advance together; once the source has no more children, the
  // further ones are read with a null original.
  unitptr orig_child = orig ? orig->first : nullptr;
  // Nested reads change guStrictCopyOrig, so the guard puts it back on each way out, the early
  // returns included.
  struct OrigGuard {
    unitptr orig;
    ~OrigGuard() { guStrictCopyOrig = orig; }
  } orig_guard{orig};
  // With counts the loop runs that many times; without, it goes on while a 'B' follows. A wire, a
  // note or an end line therefore ends the children without being consumed.
  for (long k = 0;; ++k) {
    if (g_abort || giCancelLoading) return;
    if (counts ? k >= counts->children : peek_nonblank(fp) != 'B') break;
    // A count larger than the blocks in the file would otherwise call the reader again and again
    // at the end of the stream.
    if (counts && peek_nonblank(fp) == EOF) {
      vok_warning("file ended before the %ld units of \"%s\" were read\n", counts->children, unit_name_of(icon));
      g_failed = true;
      return;
    }
    if (orig) guStrictCopyOrig = orig_child;
    load_icon_unit(fp, icon);
    if (orig_child) orig_child = orig_child->next;
    ZelSkipComments(fp);
  }
  guStrictCopyOrig = orig;
  // Wire entries name icons by their place in the queue.
  std::vector<unitptr> places;
  if (counts ? counts->wires > 0 : peek_nonblank(fp) == 'W')
    for (unitptr s = icon->first; s; s = s->next) places.push_back(s);
  // ZelSetWirePlaces is given the address of a local vector. The guard is declared after that
  // vector and so is destroyed before it, which withdraws the address in time on each return.
  struct PlacesGuard {
    ~PlacesGuard() { ZelSetWirePlaces(nullptr, nullptr); }
  } guard;
  ZelSetWirePlaces(icon, &places);
  for (long k = 0;; ++k) {
    if (g_abort || giCancelLoading) return;
    if (counts ? k >= counts->wires : peek_nonblank(fp) != 'W') break;
    // An entry that load_wire_unit cannot read may leave the stream where it was; the next
    // character would still be 'W' and the loop would never end. Streams that give no position
    // skip this check.
    long before = vok_ftell(fp);
    load_wire_unit(fp, icon);
    // A new wire moves only a note unit standing before it.
    if (icon->last && icon->last->prev && ZelIsAnnotationUnit(icon->last->prev)) RepositionLastIcon(icon);
    if (before >= 0 && vok_ftell(fp) == before) {
      vok_error("zel: unreadable wire entry in circuit file\n");
      g_failed = true;
      g_abort = true;
      return;
    }
    ZelSkipComments(fp);
  }
  if (counts ? counts->notes != 0 : peek_nonblank(fp) == 'A') {
    if (load_annotation_unit(fp, icon) < 0) g_failed = true;
    RepositionLastIcon(icon);
  }
}

// The three counts that follow an old block's header; false when the file
// holds none (reported).
bool read_old_counts(FILE* fp, OldCounts* c, unitptr icon) {
  // All three numbers must be there and none negative; otherwise the counts stay untouched and the
  // caller reads no contents.
  ZelSkipComments(fp);
  long v[3] = {0, 0, 0};
  if (std::fscanf(fp, "%ld %ld %ld", &v[0], &v[1], &v[2]) != 3 || v[0] < 0 || v[1] < 0 || v[2] < 0) {
    vok_error("zel: no counts of units, wires and notes for \"%s\" in circuit file\n", unit_name_of(icon));
    g_failed = true;
    return false;
  }
  c->children = v[0];
  c->wires = v[1];
  c->notes = v[2];
  ZelSkipComments(fp);
  return true;
}

void read_end_line(FILE* fp, const std::string& type) {
  ZelSkipComments(fp);
  // A missing end line is accepted silently and the next text left in place. A line with the wrong
  // word or type is consumed and only warned about.
  if (peek_nonblank(fp) != 'E') return;
  std::string line;
  read_line(fp, &line, 998);
  char w1[20] = "", w2[100] = "";
  std::sscanf(line.c_str(), "%19s %99s", w1, w2);
  if (std::strcmp(w1, "ENDOF") != 0 || type != w2)
    vok_warning("expected \"%s %s\" but found \"%s %s\"\n", "ENDOF", type.c_str(), w1, w2);
}

void read_status(FILE* fp) {
  g_versions[0] = g_versions[1] = g_versions[2] = g_versions[3] = 0;
  // The default holds when the line has no area token. Otherwise the factor is the present window
  // width over the saved one: 1420 now and "area=710x500" give 2.
  ZelSetDefaultStretchFactors();
  std::string w;
  const int width = gasIconWdw[ZEL_WDW_CIRCUIT].w;
  // Tokens are read up to a lone "}" or the end of the file. Unknown ones are passed over, so a
  // status line with further entries can still be read.
  while (read_token(fp, &w)) {
    if (w == "}") break;
    int a = 0, b = 0;
    if (w.compare(0, 5, "area=") == 0) {
      if (std::sscanf(w.c_str(), "area=%dx%d", &a, &b) == 2 && a > 0)
        gfXStretchFactor = static_cast<float>(width) / static_cast<float>(a);
    } else if (w == "adapt") {
      giPrefAdapt = 1;
    } else if (w == "noadapt") {
      giPrefAdapt = 0;
    } else if (w == "hide") {
      giDoHide = 1;
    } else if (w.compare(0, 6, "steps=") == 0) {
      if (std::sscanf(w.c_str() + 6, "%d", &a) == 1) giPrefSteps = a;
    } else if (w == "nowarn") {
      giPrefTrace = -1;
    } else if (w.compare(0, 5, "VOK_V") == 0) {
      std::sscanf(w.c_str() + 5, "%d.%d", &g_versions[2], &g_versions[3]);
    } else if (w.compare(0, 5, "ZEL_V") == 0) {
      std::sscanf(w.c_str() + 5, "%d.%d", &g_versions[0], &g_versions[1]);
    }
  }
  // Called once, after all tokens have set their preferences.
  ZelSetNewPrefs();
}

void read_root(FILE* fp, unitptr host) {
  // No selected icon is the sign of a whole circuit; ZelLoadDataIntoCircuit then reads data for
  // each icon instead of one.
  guSelectedIcon = nullptr;
  std::string w;
  if (peek_nonblank(fp) == '{') {
    read_token(fp, &w);
    if (w == "{folders}") {
      ZelSetFolderGroup("+");
      // The count before the call tells how many folders the file added; the menu is rebuilt only
      // when there are new ones.
      int before = NUMICONFOLDERS;
      ZelAddFoldersFromFile(fp, nullptr, "???", 0);
      if (NUMICONFOLDERS != before) guMenue = ZelUpdateMenue(guMenue, NUMICONFOLDERS - before);
      skip_comments(fp, '#');
      w.clear();
      if (peek_nonblank(fp) == '{') read_token(fp, &w);
    }
    if (!w.empty()) {
      if (w == "{status") read_status(fp);
      else vok_error("zel: read illegal token (\"%s\") in header section of input file!\n", w.c_str());
    }
  }
  // The root's header never takes the instance header a by-reference
  // definition waits for.
  int noted = 0;
  // A flag is passed both when the stream is taken out and when it is put back. Without it, the
  // second call would overwrite the noted format with the one of this root.
  FILE* pending = ZelRedefineUserDefWdw(nullptr, &noted);
  std::free(ZelReadHeaderInfo(fp, nullptr, nullptr, nullptr, nullptr, host));
  ZelRedefineUserDefWdw(pending, &noted);
  ZelSkipComments(fp);
  if (giNewFormat) {
    skip_link_lines(fp);
    read_children(fp, host);
  } else {
    OldCounts counts;
    if (read_old_counts(fp, &counts, host)) read_children(fp, host, &counts);
  }
  guSelectedIcon = nullptr;
}

// Tells whether a new icon already stands where it belongs, so that read_one can leave out the
// repositioning. The order is by growing x and, at the same x, by falling y: behind an icon at
// 100,50 both 120,10 and 100,40 are in order, while 100,60 is not.
bool in_order_at_end(unitptr host, unitptr icon) {
  if (host->last != icon) return false;
  unitptr prev = icon->prev;
  if (!prev) return true;
  if (!isIconUnit(prev)) return false;
  float lx, ly, px, py;
  ZelIconPos(icon, &lx, &ly);
  ZelIconPos(prev, &px, &py);
  unitptr w = ZelWrappedUnit(icon);
  // The wrapped units form a queue of their own, and the new one must be last there too.
  if (w && w->host && w->host->last != w) return false;
  return lx > px || (lx == px && py >= ly);
}

// Passes over the header of a unit block (up to its "------" and the
// entries of its user dialog) without keeping anything.
void skip_unit_header(FILE* fp) {
  // The header reader needs an icon to store into, so a throwaway one around an empty unit takes
  // the entries and is removed with them.
  unitptr temp = icon_unit_fp(nullptr, 0, 0, nullptr, nullptr, void_unit(0, 0, ROOT), ROOT);
  if (!temp) return;
  g_block_header = true;
  std::free(ZelReadHeaderInfo(fp, nullptr, nullptr, nullptr, nullptr, temp));
  g_block_header = false;
  RemoveUnit(temp);
}

// Nesting of by-reference definitions being read (each read from its own
// file); a definition that refers to itself would never end.
int g_byref_depth = 0;
constexpr int kMaxByRefDepth = 20;

// A by-reference instance: the definition's circuit read from its folder
// directory, the instance's own header lines over it. None when a dummy is
// to be made instead (warned); *origin is the origin read.
unitptr read_by_reference(FILE* fp, const std::string& type, int x, int y, unitptr host, std::string* origin) {
  // "*foo" names the definition foo. A type without the star leaves the name empty, which leads to
  // the dummy.
  const std::string name = type[0] == '*' ? type.substr(1) : std::string();
  ZelSkipComments(fp);
  char folder[500] = "", fv[100] = "", iv[100] = "";
  if (peek_nonblank(fp) == 'O') {
    std::string o;
    read_line(fp, &o, 998);
    // The keyword is passed over; folder, folder version and icon version follow. Missing words
    // stay empty.
    std::sscanf(o.c_str(), "%*s %499s %99s %99s", folder, fv, iv);
  }
  *origin = std::string(folder) + " " + fv + " " + iv;
  // The instance's own text starts here. It is read once over the definition, and a second time
  // from this place if a dummy is needed after all.
  const long after_origin = vok_ftell(fp);
  // An empty folder or "-" sets no folder for the search.
  const char* wanted = *folder && std::strcmp(folder, "-") != 0 ? folder : nullptr;
  auto cannot_find = [&]() {
    vok_warning("when trying to load by-reference icon \"%s\": \ncannot find folder that contains such icon!\n",
                printable(name.empty() ? type : name).c_str());
    return nullptr;
  };
  // Names from the file become parts of a path only when they are names.
  if (name.empty() || !ZelNameIsSafeForPath(name.c_str())) return cannot_find();
  if (g_byref_depth >= kMaxByRefDepth) {
    vok_warning("by-reference icon \"%s\": definitions nested deeper than %d [will create dummy unit]\n",
                name.c_str(), kMaxByRefDepth);
    return nullptr;
  }
  // The definition is read as a file of its own.
  const int saved_level = iCallLevel, saved_end = giEndOfCircuit, saved_cancel = giCancelLoading;
  const float saved_stretch = gfXStretchFactor;
  const unitptr saved_selected = guSelectedIcon;
  const bool saved_reached = g_reached_end, saved_no_circuit = g_no_circuit;
  // The definition runs through the same globals as the file around it, so they must be put back
  // on each way out from here. g_abort is cleared because trouble within a definition must not end
  // the outer load; end_outermost has by then recorded it in g_failed.
  auto restore = [&]() {
    iCallLevel = saved_level;
    giEndOfCircuit = saved_end;
    giCancelLoading = saved_cancel;
    gfXStretchFactor = saved_stretch;
    guSelectedIcon = saved_selected;
    g_reached_end = saved_reached;
    g_no_circuit = saved_no_circuit;
    g_abort = false;
  };
  iCallLevel = 0;
  ZelSetDefaultStretchFactors();
  char available[50] = "";
  const char* path = folder_path_and_version_for_loadable_icon(name.c_str(), wanted, available);
  if (!path) {
    restore();
    return cannot_find();
  }
  FolderVersionsOk(name.c_str(), folder, fv, available);
  std::string dir = std::string(path) + "/circuits/";
  if (dir.size() > 999) dir.resize(999);
  int rmajor = 0, rminor = 0;
  // "2.3" gives 2 and 3, "2" gives 2 and 0, and a text that starts with no number gives 0 and 0.
  if (std::sscanf(iv, "%d.%d", &rmajor, &rminor) < 1) rmajor = rminor = 0;
  const bool exact = ZelExactVersion() != 0, closest = ZelClosestVersion() != 0;
  char version[50];
  // For a requested 2.3 the search text is "2.3+" when exact or closest versions are wanted, else
  // just "2". The buffer is read back after the call as the version of the file found.
  if (exact || closest) std::snprintf(version, sizeof version, "%d.%d+", rmajor, rminor);
  else std::snprintf(version, sizeof version, "%d", rmajor);
  char* file = vok_find_file_version(dir.c_str(), name.c_str(), ".VOK:.VOK.gz", version);
  if (!file) {
    vok_warning(
        "When trying to load \nicon \"%s\" from folder \"%s\": \nrequested major version %d.* unavailable!\n[will "
        "create dummy unit]\n",
        name.c_str(), folder, rmajor);
    restore();
    return nullptr;
  }
  int fmajor = rmajor, fminor = rminor;
  std::sscanf(version, "%d.%d", &fmajor, &fminor);
  // A different minor version is refused when exact versions are wanted and announced when the
  // closest is wanted; otherwise it is taken without a message here. An icon made from it is
  // flagged below, so that LoadData passes over its saved data.
  if (fminor != rminor) {
    if (exact) {
      vok_warning(
          "Requested exact version %d.%d of \nicon \"%s\" from folder \"%s\": \nnot available!\n[will create dummy "
          "unit]\n",
          rmajor, rminor, name.c_str(), folder);
      std::free(file);
      restore();
      return nullptr;
    }
    if (closest)
      vok_warning(
          "When trying to load closest version of \nicon \"%s\" from folder \"%s\": \nminor version numbers "
          "differ!\nrequested: %d.%d closest available: %s\n[will use closest available version %s]\n",
          name.c_str(), folder, rmajor, rminor, version, version);
  }
  std::string full = dir + file;
  std::free(file);
  FILE* def = ZelOpenFile(full.c_str(), nullptr, "rgz");
  if (!def) {
    restore();
    return nullptr;
  }
  // From here on the instance's header waits in fp. The header reader, working on def, takes it
  // when it reaches the end of the definition's header and lays it over what it has just read.
  ZelRedefineUserDefWdw(fp, nullptr);
  const int format = giNewFormat;
  guSelectedIcon = nullptr;
  ++g_byref_depth;
  load_icon_unit(def, host);
  --g_byref_depth;
  giNewFormat = format;
  int flag = 0;
  // A stream still pending means that the definition's header never took the instance's, so fp
  // still stands before it. The slot is emptied in either case, or a later unit would take the
  // header.
  const bool header_left = ZelRedefineUserDefWdw(nullptr, &flag) != nullptr;
  // Fetched before restore, which puts the earlier selection back. The outermost read_one call
  // left the new icon here.
  unitptr icon = guSelectedIcon;
  if (!icon || !isIconUnit(icon) || icon->host != host) {
    ZelCloseFile(def, "r");
    restore();
    // The instance's text is read again for its dummy.
    if (!header_left && (after_origin < 0 || std::fseek(fp, after_origin, SEEK_SET) != 0)) {
      vok_error("%S: by-reference icon \"%s\" not made and its text passed\n", "load_icon", name.c_str());
      g_failed = true;
      g_abort = true;
    }
    return nullptr;
  }
  // The instance's header has to be passed over, or read_one would look for the block's contents
  // and end line in the middle of it.
  if (header_left) skip_unit_header(fp);
  ZelSetIconOrigin(name.c_str(), folder, available, version, icon);
  ZelAddVersionCmd(icon);
  if (fminor != rminor) {
    ZelIconRecord(icon)->flags |= ZEL_ICON_SKIP;
    CorrectVersionInPopupCmd(fmajor, fminor, icon);
  }
  queue_unit(icon, 99999);
  if (unitptr w = ZelWrappedUnit(icon)) queue_unit(w, 99999);
  // The place comes from the instance's own BEGIN line and replaces the one written in the
  // definition.
  ZelSetIconPos(icon, static_cast<float>(x), static_cast<float>(y));
  RepositionLastIcon(host);
  ZelUpdateLoadPathFor(icon, dir.c_str());
  ZelDeselectAllSubicons(icon);
  snapIcon(icon);
  ZelCloseFile(def, "r");
  restore();
  return icon;
}

// Reads one block: the word that starts it decides between a whole circuit, a new-format unit and
// an old-format one, and sets giNewFormat for the readers below. A unit is then made by reference,
// by its constructor or as a dummy, put in its place in the queue, and filled with its children.
// Results are left in globals: guSelectedIcon, and the flags behind ZelLoadFailed and its
// companions.
void read_one(FILE* fp, unitptr host) {
  ZelSkipComments(fp);
  std::string line;
  if (!read_line(fp, &line, 998)) {
    // Only the outermost level reports that there is no circuit; a nested block that finds nothing
    // just returns.
    if (iCallLevel == 1) g_no_circuit = true;
    if (!(iCallLevel == 1 && g_quiet_no_circuit)) vok_warning("cannot find keyword in file!\n");
    return;
  }
  if (iCallLevel == 1 && !line.empty() && line[0] == '/') {
    // The mark line of a circuit that joins the shown one (the input FIFO).
    ZelSkipComments(fp);
    if (!read_line(fp, &line, 998)) {
      g_no_circuit = true;
      return;
    }
  }
  std::string rest;
  std::string word = first_word(line, &rest);
  if (word == "BOUNDING_AREA:") {
    int a = 0, b = 0;
    if (std::sscanf(rest.c_str(), "%d %d", &a, &b) == 2 && a > 0)
      gfXStretchFactor = static_cast<float>(gasIconWdw[ZEL_WDW_CIRCUIT].w) / static_cast<float>(a);
    ZelSkipComments(fp);
    if (!read_line(fp, &line, 998)) {
      vok_warning("cannot find keyword in file!\n");
      return;
    }
    word = first_word(line, &rest);
  }
  bool whole = word == "{header}" || word == "<header>";
  std::string type;
  int x = 0, y = 0;
  if (word == "BEGIN") {
    giNewFormat = 1;
    char t[100] = "";
    // "BEGIN foo { %120,45" gives type "foo", x 120 and y 45; the bracket item passes over the
    // percent sign.
    std::sscanf(rest.c_str(), "%99s { %*[%]%d,%d", t, &x, &y);
    type = t;
  } else {
    long third = 0;
    int got = std::sscanf(rest.c_str(), "%d %d %ld", &x, &y, &third);
    // Both formats know the root header word. Numbers behind it mark the old format, their absence
    // the new one.
    giNewFormat = whole && got < 1 ? 1 : 0;
    if (!whole) type = word;
    // An old block begins with its type and position: anything else is no
    // circuit text.
    if (!whole && (got < 2 || printable(word) != word)) {
      if (iCallLevel == 1) g_no_circuit = true;
      if (!(iCallLevel == 1 && g_quiet_no_circuit))
        vok_error("zel: \"%.60s\" begins no unit block of a circuit file\n", printable(word).c_str());
      g_failed = true;
      g_abort = true;
      return;
    }
    if (!giNewFormat && giTraceLoading) std::fprintf(stderr, "old file format: unit \"%s\"\n", word.c_str());
  }
  if (type.empty() && !whole) {
    vok_error("zel: unit block without type in circuit file\n");
    g_failed = true;
    g_abort = true;
    return;
  }
  // Only x is stretched; y stays as read. A factor of zero leaves x alone too.
  if (gfXStretchFactor != 0) x = stretched_x(x);
  ZelSkipComments(fp);
  if (whole) {
    read_root(fp, host);
    return;
  }
  unitptr icon = nullptr;
  bool dummy = false;
  // Noted before the header is touched, to find out later whether a constructor that failed has
  // consumed text, and to return to this place for a dummy.
  long pos = vok_ftell(fp);
  skip_link_lines(fp);
  std::string origin;
  giDisableFlag = 0;
  if (type[0] == '*' || type == "--BY_REFERENCE--") {
    icon = read_by_reference(fp, type, x, y, host, &origin);
    if (g_abort) return;
    dummy = !icon;
  } else {
    int cancel = 0;
    if (giTraceLoading && !giNewFormat) std::fprintf(stderr, "going to create instance of \"%s\"\n", type.c_str());
    icon = icon_unit_fp(fp, x, y, type.c_str(), &cancel, nullptr, host);
    // A cancelled constructor ends the whole load, not just this unit. An icon made so far is
    // removed and nothing stays selected.
    if (cancel) {
      if (icon) RemoveUnit(icon);
      giCancelLoading = 0;
      g_abort = true;
      g_failed = true;
      guSelectedIcon = nullptr;
      return;
    }
    if (!icon) {
      // An unmoved position means that the constructor did not know the type, and the text is
      // still there for a dummy. If text was consumed, a new-format block is read again from pos.
      // Where that is impossible, the surrounding unit is given up.
      long now = vok_ftell(fp);
      if (now == pos) {
        dummy = true;
      } else if (giNewFormat && pos >= 0 && std::fseek(fp, pos, SEEK_SET) == 0) {
        vok_warning("%s: failed to create unit, replacing by dummy\n", type.c_str());
        dummy = true;
      } else {
        // A failure at level 3 stores 2, so the children loop of level 2 stops. At level 1 the
        // value would be 0, which means no cancelling, and therefore g_abort is set instead.
        giCancelLoading = iCallLevel - 1;
        if (giTraceLoading) std::fprintf(stderr, "%s: illegal parameters! [cancelling load]\n", type.c_str());
        g_failed = true;
        if (giCancelLoading == 0) g_abort = true;
        return;
      }
    }
  }
  if (dummy) {
    // The failed constructor may have read a DISABLED line; the flag must not pass to the dummy.
    giDisableFlag = 0;
    icon = make_dummy(fp, type, x, y, host, origin);
    if (!icon) return;
  }
  // Inside a unit being read the queue holds only what this load made, in
  // order so far: an icon that comes after the one before it stays last.
  if (iCallLevel == 1 || !in_order_at_end(host, icon)) RepositionLastIcon(host);
  ZelSelectIcon(icon);
  // Tells ZelLoadDataIntoCircuit, and read_by_reference for a definition, that a single unit was
  // loaded and which one.
  if (iCallLevel == 1) guSelectedIcon = icon;
  if (giDisableFlag) {
    if (unitptr w = ZelWrappedUnit(icon)) w->flags |= VOK_F_DISABLED;
    giDisableFlag = 0;
  }
  // Only these types are read with contents. A dummy is left out because its inner blocks are
  // already in its kept text.
  const bool may_hold = !dummy && (type == "container" || type == "void_unit" || type == "thread_box");
  if (!giNewFormat) {
    // An old block: the counts of a container's contents, then its end mark.
    OldCounts counts;
    if (may_hold && read_old_counts(fp, &counts, icon)) read_children(fp, icon, &counts);
    ZelSkipComments(fp);
    return;
  }
  if (may_hold) {
    // A line starting with a brace takes the place of the children and is passed over.
    if (peek_nonblank(fp) == '{') {
      std::string skipped;
      read_line(fp, &skipped);
    } else {
      read_children(fp, icon);
    }
  }
  // Cancelling ends at the level it was set for, so this unit can still read its end line and the
  // levels above go on.
  if (giCancelLoading && giCancelLoading == iCallLevel) giCancelLoading = 0;
  if (!dummy && !g_abort && !giCancelLoading) read_end_line(fp, type);
}

// Resets the state of one load. While a definition is read, only the first two values are reset:
// the results and the dummy count belong to the load around it, so that serials go on counting.
void begin_outermost() {
  giEndOfCircuit = 0;
  giCancelLoading = 0;
  // A by-reference definition is read within the load of its instance.
  if (g_byref_depth > 0) return;
  giNumDummyIcons = 0;
  g_abort = false;
  g_failed = false;
  g_no_circuit = false;
  g_reached_end = false;
  if (gpcZelAlternateHomePath && *gpcZelAlternateHomePath) {
    // The alternate home path holds for the duration of the load only; the earlier one is copied
    // here and set again by end_outermost.
    char* old = vok_set_homepath(gpcZelAlternateHomePath);
    g_saved_home = old ? VokStrDup(old) : nullptr;
    g_home_changed = true;
  }
}

void end_outermost() {
  if (g_home_changed && g_byref_depth == 0) {
    vok_set_homepath(g_saved_home);
    std::free(g_saved_home);
    g_saved_home = nullptr;
    g_home_changed = false;
  }
  giEndOfCircuit = 0;
  giCancelLoading = 0;
  // g_abort has to be cleared for the next load, so its meaning is first moved to g_failed, which
  // callers can still ask for afterwards.
  if (g_abort) g_failed = true;
  g_abort = false;
}

// Fits ZelReadHeaderInfo to the constructor's hook. failed arrives there as loadable, which
// take_pending_outer sets to 1 when the user cancels the dialog and to 0 when the user accepts.
char* header_reader(FILE* fp, int* flags, int* op1, int* op2, int* failed, unitptr icon) {
  return ZelReadHeaderInfo(fp, flags, op1, op2, failed, icon);
}

}  // namespace

// ---- exported reader state ------------------------------------------------------

void ZelSkipComments(FILE* fp) {
  if (giEndOfCircuit || !fp) return;
  int c;
  while ((c = getc_unlocked(fp)) != EOF && std::isspace(c)) {
  }
  while (c == '#') {
    std::ungetc(c, fp);
    std::string line;
    read_line(fp, &line, 999);
    // The end line is consumed and the scan stops at once, without looking at the white space or
    // comments that follow. Other lines starting with '#' are dropped whole, whatever their
    // length.
    if (line.compare(0, 26, "##_____END_OF_CIRCUIT_____") == 0) {
      giEndOfCircuit = 1;
      g_reached_end = true;
      return;
    }
    while ((c = getc_unlocked(fp)) != EOF && std::isspace(c)) {
    }
  }
  if (c != EOF) std::ungetc(c, fp);
}

const char* ZelFormatInfo() { return acFormatInfo; }

void ZelSetDefaultStretchFactors() {
  // Files without a width of their own are taken as 710 wide: a circuit window of 1065 then gives
  // a factor of 1.5.
  gfXStretchFactor = static_cast<float>(gasIconWdw[ZEL_WDW_CIRCUIT].w) / 710.0f;
}
void ZelSetXStretchFactor(float f) { gfXStretchFactor = f; }
float ZelXStretchFactor() { return gfXStretchFactor; }

int isSubcircuit(const char* text) {
  if (!text) return 0;
  // Any first word other than the two root header words counts as a subcircuit, and so does an
  // empty text; only a null pointer gives 0 without a look.
  std::string w = first_word(text, nullptr, 49);
  return w == "{header}" || w == "<header>" ? 0 : 1;
}

int ZelLoadFailed() { return g_failed ? 1 : 0; }

int ZelLoadFoundNoCircuit() { return g_no_circuit ? 1 : 0; }

int ZelLoadIncomplete() {
  return g_no_circuit || g_failed || !g_reached_end ? 1 : 0;
}

void ZelSetLoadReportsNoCircuit(int on) { g_quiet_no_circuit = !on; }

void ZelFileVersions(int* zm, int* zn, int* vm, int* vn) {
  if (zm) *zm = g_versions[0];
  if (zn) *zn = g_versions[1];
  if (vm) *vm = g_versions[2];
  if (vn) *vn = g_versions[3];
}

void ZelInstallCircuitReader() {
  ZelSetHeaderReader(header_reader);
  ZelSetFormatInfoSource(ZelFormatInfo);
}

// The entry for a file as well as for each nested block. The return value is 0 in every case; what
// was loaded is told by guSelectedIcon and the ZelLoad functions. The level is raised and lowered
// around the reading, and the first and last steps of a load hang on it being 1 going in and 0
// coming out.
int load_icon_unit(FILE* fp, unitptr host) {
  if (!fp || !host || is_not_unit(host)) return 0;
  if (giTraceLoading && !giNewFormat) std::fprintf(stderr, "enter load_icon, call level=%d\n", iCallLevel);
  if (giCancelLoading && !giNewFormat) return 0;
  ZelInstallCircuitReader();
  if (++iCallLevel == 1) begin_outermost();
  // Each nested block costs several stack frames, so the depth is limited; level 200 is still read
  // and level 201 ends the load.
  if (iCallLevel > kMaxDepth) {
    vok_error("zel: units nested deeper than %d levels in circuit file (load ended)\n", kMaxDepth);
    g_abort = true;
    g_failed = true;
  } else if (!g_abort) {
    read_one(fp, host);
    // A unit's file goes on to the end line of its circuit section.
    if (iCallLevel == 1 && !g_abort && !g_no_circuit) ZelSkipComments(fp);
  }
  if (--iCallLevel == 0) end_outermost();
  if (giTraceLoading && !giNewFormat) std::fprintf(stderr, "Returning (iCallLevel=%d).\n", iCallLevel);
  return 0;
}

// ---- header keywords -------------------------------------------------------------

namespace {

// The header lines of a by-reference instance, waiting in the outer file
// while its definition is read, go over the definition's (the interface
// text and format information of the definition stay). False when the user
// cancelled the dialog asked instead of a header on standard input.
bool take_pending_outer(unitptr icon, int* loadable, bool in_user_dialog) {
  // The stream is taken out of its slot before it is read. The header read below ends by asking
  // for a pending stream too, and finding none there keeps it from reading the instance twice.
  int flag = 1;
  FILE* outer = ZelRedefineUserDefWdw(nullptr, &flag);
  if (!outer) return true;
  if (outer == stdin && in_user_dialog) {
    int ok = ZelDialogToCreateLoadableIcon(icon);
    if (loadable) *loadable = ok ? 0 : 1;
    return ok != 0;
  }
  const int saved = giNewFormat;
  char info[sizeof acFormatInfo];
  // The instance's header may have a FORMATINFO line of its own, so the definition's text is saved
  // here and put back. Its interface text is freed for the same reason: the pins follow the
  // definition.
  std::memcpy(info, acFormatInfo, sizeof info);
  giNewFormat = flag;
  std::free(ZelReadHeaderInfo(outer, nullptr, nullptr, nullptr, nullptr, icon));
  skip_comments(outer, '#');
  giNewFormat = saved;
  std::memcpy(acFormatInfo, info, sizeof info);
  return true;
}

// The application window read with a header replaces the icon's.
// The window description read replaces the icon's, which is registered again
// with its variables translated.
void register_appl_window(unitptr icon, IconRecord* r, bool have, char* appl) {
  // Without a new description the icon keeps both its text and its registration. With one,
  // ownership of appl passes to the icon, and the old records go first, since a changed title
  // would otherwise leave the former one registered.
  if (!have) return;
  std::free(r->appl_window);
  r->appl_window = appl;
  ZelUnregisterAppIcon(icon);
  if (appl) {
    char* text = ZelTranslateStr(appl, 't', nullptr, icon);
    ZelRegisterAppWindow(text ? text : appl, icon);
    std::free(text);
  }
}

}  // namespace

FILE* ZelRedefineUserDefWdw(FILE* stream, int* flag) {
  // Three uses occur: a stream without flag parks it and notes the format, null with a flag takes
  // it out, and a stream with a flag puts it back without touching the noted format.
  FILE* previous = g_pending_outer;
  g_pending_outer = stream;
  if (!flag) g_pending_format = giNewFormat;
  else *flag = g_pending_format;
  return previous;
}

char* ZelReadHeaderInfo(FILE* fp, int* flags, int* operands1, int* operands2, int* loadable, unitptr icon) {
  if (giNewFormat) return ZelReadHeaderInfo1(fp, flags, operands1, operands2, loadable, icon);
  return ZelReadHeaderInfo2(fp, flags, operands1, loadable, icon);
}

// Reads the header line by line until something ends it, storing each item into the icon's record.
// It returns the interface as a new string that the caller frees, or null. A dash line, a dialog
// or a FORMATINFO of dashes is a regular end, where a waiting instance header is laid over this
// one; an unexpected word or the end of the file ends it without that.
char* ZelReadHeaderInfo1(FILE* fp, int* flags, int* operands1, int* operands2, int* loadable, unitptr icon) {
  IconRecord* r = ZelIconRecord(icon);
  if (!fp || !r) return nullptr;
  giDisableFlag = 0;
  std::string result;
  bool have_result = false;
  char* appl = nullptr;
  bool have_appl = false;
  std::string line;
  // The application window is registered only here, so a second APPLWINDOW line just replaces the
  // first, and registration sees the icon with all header lines applied.
  auto finish = [&]() -> char* {
    ZelSkipComments(fp);
    register_appl_window(icon, r, have_appl, appl);
    return have_result ? VokStrDup(result.c_str()) : nullptr;
  };
  // The end of the header that an instance's own lines may follow.
  auto finish_taking = [&](bool in_user_dialog) -> char* {
    char* text = finish();
    if (!take_pending_outer(icon, loadable, in_user_dialog)) {
      std::free(text);
      return nullptr;
    }
    return text;
  };
  while (read_line(fp, &line, 998)) {
    size_t a = line.find_first_not_of(" \t\r");
    if (a == std::string::npos) continue;
    if (line[a] == '#' && (a + 1 >= line.size() || line[a + 1] != '#')) continue;
    std::string rest;
    std::string w = first_word(line, &rest);
    std::string value = first_word(rest, nullptr, std::string::npos);
    if (w[0] == '<') {
      skip_link_lines(fp);
      skip_comments(fp, '#');
    } else if (w == "BEGIN") {
    } else if (w == "FORMATINFO:") {
      std::snprintf(acFormatInfo, sizeof acFormatInfo, "%s", value.c_str());
      // For the icon root only the format word is wanted, so the rest of the header is left
      // unread.
      if (icon == guIconRoot) return nullptr;
      if (all_dashes(value)) {
        skip_comments(fp, '#');
        skip_link_lines(fp);
        return finish_taking(false);
      }
    } else if (w == "INTERFACE:") {
      result = value.substr(0, 1003);
      have_result = true;
      if (!interface_sizes_ok(result)) {
        vok_error("zel: interface \"%.60s\" asks for fields too large to be made\n", result.c_str());
        result.clear();
        have_result = false;
      }
    } else if (w == "LABEL:") {
      std::string l = value.substr(0, 19);
      // A '~' in the file stands for a blank, since the label is read as one word: "my~unit"
      // becomes "my unit". The cut to 19 characters comes first.
      for (char& c : l)
        if (c == '~') c = ' ';
      zel_set_iconlabel(icon, l.c_str());
    } else if (w == "NAME:") {
      std::string n = value.substr(0, 99);
      std::free(r->user_name);
      // The first and last characters are taken off as quotes: a quoted abc gives abc. A word too
      // short to hold both gives an empty name.
      r->user_name = n.size() >= 2 ? VokStrDup(n.substr(1, n.size() - 2).c_str()) : VokStrDup("");
    } else if (w == "UNIQUE_ID:") {
      int id = 0;
      if (std::sscanf(rest.c_str(), "%d", &id) != 1 || id < 1)
        vok_error("did'nt read or read illegal id=%d for icon %s (ignored)\n", id, r->label ? r->label : "");
      else {
        r->unique_id = id;
        ZelMarkIconId(icon);
      }
    } else if (w == "DISABLED") {
      giDisableFlag = 1;
    } else if (w == "OPERANDS:") {
      int n1 = 0, n2 = 0;
      std::sscanf(rest.c_str(), "%d %d", &n1, &n2);
      if (operands1) *operands1 = n1;
      if (operands2) *operands2 = n2;
    } else if (w == "VARNAME_DEFS:") {
      char* t = aux_read_text_lines(fp, rest.c_str());
      if (!t || !*t) {
        vok_error("could not read var name definitions for icon %s\n", r->label ? r->label : "");
      } else {
        // The old names are freed and the count set to 0 before the text is split. The new array
        // has one element more than names, so it ends with a null pointer.
        for (int k = 0; k < r->nvars; ++k) std::free(r->var_names[k]);
        std::free(r->var_names);
        r->var_names = nullptr;
        r->nvars = 0;
        char** names = vok_tokenize_str(t, ",\n");
        int n = 0;
        while (names && names[n]) ++n;
        r->var_names = static_cast<char**>(std::calloc(static_cast<size_t>(n) + 1, sizeof(char*)));
        for (int k = 0; k < n; ++k) r->var_names[k] = VokStrDup(names[k]);
        r->nvars = n;
        for (int k = 0; k < n; ++k) std::free(names[k]);
        std::free(names);
      }
      std::free(t);
    } else if (w == "POPUP_CMDS:") {
      char* t = aux_read_text_lines(fp, rest.c_str());
      if (!t || !*t) {
        vok_error("could not read popup commands for icon %s\n", r->label ? r->label : "");
        std::free(t);
      } else {
        size_t n = std::strlen(t);
        // Only one line break at the end is removed; those between the commands stay.
        if (n && t[n - 1] == '\n') t[n - 1] = 0;
        std::free(r->popup_commands);
        r->popup_commands = t;
      }
    } else if (w == "APPLWINDOW:") {
      char* t = aux_read_text_lines(fp, rest.c_str());
      if (!t || !*t) {
        vok_error("could not read application window def for icon %s\n", r->label ? r->label : "");
        std::free(t);
      } else {
        std::free(appl);
        appl = t;
        have_appl = true;
      }
    } else if (w == "FLAGS:") {
      unsigned long f = 0;
      // Read as unsigned and cut to 32 bits, so the bit pattern survives: 4294967295 arrives as
      // -1.
      if (flags && std::sscanf(rest.c_str(), "%lu", &f) == 1) *flags = static_cast<int>(f & 0xffffffffUL);
    } else if (w[0] == '"') {
      // The user dialog: its format, then the entries of its window.
      if (!r->user_dialog_def) r->user_dialog_def = makeQueryWdw("Define_Interface:", kDefineInterfaceFmt, 0);
      // The text starts at the quote itself, and aux_read_text_lines gets the stream as well
      // because a format may go on over further lines.
      char* t = aux_read_text_lines(fp, line.c_str() + a);
      if (!t || !*t) {
        vok_error("could not read format string for definition window of icon %s\n", r->label ? r->label : "");
        std::free(t);
        return finish();
      }
      std::free(r->user_dialog_fmt);
      r->user_dialog_fmt = t;
      skip_comments(fp, '#');
      // Icons write a separator line before the entries; the root does not,
      // and there a line of dashes is the end of an empty entry list.
      if (r->def || g_block_header) {
        int c;
        while ((c = getc_unlocked(fp)) == '-') {
        }
        // The separator's line break belongs to it, not to the entries.
        if (c != EOF && c != '\n') std::ungetc(c, fp);
      }
      // An existing window is used again. An instance's header, read after the definition's, thus
      // writes its entries into the window the definition made, and they replace the values there.
      if (!r->user_dialog) r->user_dialog = makeQueryWdw("Create_Unit", r->user_dialog_fmt, 0);
      if (!r->user_dialog) {
        vok_error("zel: the user dialog of icon %s cannot be made from its format\n", r->label ? r->label : "");
        return finish();
      }
      if (giTraceLoading) std::fputs("loading variables of user def'd dialog window...", stderr);
      vok_fscanf_input_window(fp, 0, r->user_dialog);
      if (giTraceLoading) std::fputs(" done.\n", stderr);
      return finish_taking(true);
    } else if (all_dashes(w)) {
      return finish_taking(false);
    } else if (w[0] == '-') {
      vok_warning("unexpected token: \"%s\"\n", w.c_str());
    } else {
      if (icon != guIconRoot) vok_warning("missing delimiter \"%s\" expected!\n", "------");
      return finish();
    }
  }
  return finish();
}

// The first word is a template whose letters name the items that follow, in that order: "I-L-P"
// means interface, label, popup commands. Each letter must consume just its own item, or the next
// one starts in the wrong place. The result is a new string for the caller or null.
char* ZelReadHeaderInfo2(FILE* fp, int* flags, int* operands1, int* loadable, unitptr icon) {
  (void)flags;
  IconRecord* r = ZelIconRecord(icon);
  if (!fp || !r) return nullptr;
  giDisableFlag = 0;
  ZelSkipComments(fp);
  std::string word;
  read_token(fp, &word);
  std::snprintf(acFormatInfo, sizeof acFormatInfo, "%s", word.c_str());
  if (icon == guIconRoot) return nullptr;
  const std::string t = template_letters(word);
  // The label may change while the items are read.
  auto who = [r]() { return r->label ? r->label : ""; };
  std::string result;
  bool have_result = false, links_skipped = false, took_pending = false;
  char* appl = nullptr;
  bool have_appl = false;
  std::string w;
  auto make_def_window = [&]() {
    if (!r->user_dialog_def) r->user_dialog_def = makeQueryWdw("Define_Interface:", kDefineInterfaceFmt, 0);
  };
  ZelSkipComments(fp);
  for (char c : t) {
    if (c == '-') continue;
    // Link lines may stand before the first of these items; they are looked for once only.
    if (!links_skipped && std::strchr("OFAPMUV", c)) {
      skip_link_lines(fp);
      ZelSkipComments(fp);
      links_skipped = true;
    }
    switch (c) {
      case 'I':
        if (read_token(fp, &w, 1003)) {
          result = w;
          have_result = interface_sizes_ok(result);
          if (!have_result) vok_error("zel: interface \"%.60s\" asks for fields too large to be made\n", w.c_str());
        }
        break;
      case 'L':
        if (read_token(fp, &w)) {
          std::string l = w.substr(0, 19);
          for (char& ch : l)
            if (ch == '~') ch = ' ';
          zel_set_iconlabel(icon, l.c_str());
        }
        break;
      case 'N':
        // Two words are read: the first is passed over, the second is the name, whose first and
        // last characters are taken off.
        if (read_token(fp, &w) && read_token(fp, &w)) {
          std::free(r->user_name);
          r->user_name = VokStrDup(w.size() >= 2 ? w.substr(1, w.size() - 2).c_str() : "");
        }
        skip_link_lines(fp);
        links_skipped = true;
        break;
      case 'O': {
        int n = 0;
        if (read_token(fp, &w) && std::fscanf(fp, "%d", &n) == 1 && operands1) *operands1 = n;
        break;
      }
      case 'F':
        vok_warning(
            " when reading the header info for icon \"%s\" I hit upon \n a *very* old-style definition for the "
            "contents of its \n definition window; I may be unable to parse this correctly, \n and should I die , "
            "you know at least the reason...\n",
            who());
        make_def_window();
        if (r->user_dialog_def) load_unit(fp, r->user_dialog_def);
        break;
      case 'A': {
        char* text = vok_fscanf_str(fp, 0);
        if (!text) {
          vok_error("could not read application window def for icon %s\n", who());
        } else {
          std::free(appl);
          appl = text;
          have_appl = true;
        }
        break;
      }
      case 'P': {
        char* text = vok_fscanf_str(fp, 0);
        if (!text) {
          vok_error("could not read popup commands for icon %s\n", who());
        } else {
          std::free(r->popup_commands);
          r->popup_commands = text;
        }
        break;
      }
      case 'M': {
        make_def_window();
        char* text = vok_fscanf_str(fp, 0);
        if (!text) {
          vok_error("could not read format string for definition window of icon %s\n", who());
        } else {
          std::free(r->user_dialog_fmt);
          r->user_dialog_fmt = text;
        }
        break;
      }
      case 'U':
      case 'V':
        if (!r->user_dialog && r->user_dialog_fmt) {
          // The format comes from an item 'M', or from a definition read before, so the window can
          // be made only after one of these.
          std::string fmt = std::string(r->user_dialog_fmt) + kZelBareFormat;
          r->user_dialog = makeQueryWdw("Create_Unit", fmt.c_str(), 0);
        }
        if (r->user_dialog) load_unit(fp, r->user_dialog);
        else vok_error("zel: the user dialog of icon %s cannot be made from its format\n", who());
        if (c == 'V') {
          // 'V' also marks the place where an instance's header is laid over this one. The
          // definition's window is registered before that, so that one from the instance can
          // replace it.
          register_appl_window(icon, r, have_appl, appl);
          if (have_appl) appl = nullptr;  // the icon's now
          have_appl = false;
          took_pending = true;
          if (!take_pending_outer(icon, loadable, true)) return nullptr;
        }
        break;
      default:  // letters that announce no item
        break;
    }
    ZelSkipComments(fp);
  }
  if (!took_pending && g_pending_outer) vok_warning("zel8 %d : this should never be called!\n", 1763);
  register_appl_window(icon, r, have_appl, appl);
  // This format has no item for an id, so a number left from before is dropped.
  r->unique_id = 0;
  return have_result ? VokStrDup(result.c_str()) : nullptr;
}

char* ZelFindHeaderParameter(FILE* fp, const char* keyword) {
  // The returned text lives in this static string: the caller does not free it, and the next
  // successful call overwrites it.
  static std::string g_line;
  std::string line;
  while (fp && read_line(fp, &line, 998)) {
    std::string rest;
    std::string w = first_word(line, &rest);
    // The end of the header is an ordinary "not there" and gives null without a message; running
    // out of file is reported.
    if (all_dashes(w)) return nullptr;
    if (keyword && w == keyword) {
      g_line = rest;
      return g_line.data();
    }
  }
  vok_error("file ended before \"%s\" keyword was found!\n", keyword ? keyword : "");
  return nullptr;
}

unitptr ZelGetUserWdw(const char* dir, char* file) {
  std::string path = std::string(dir ? dir : ".") + "/" + (file ? file : "");
  std::free(file);
  FILE* fp = ZelOpenFile(path.c_str(), nullptr, "Rgz");
  if (!fp) return nullptr;
  unitptr dialog = nullptr;
  std::string line;
  bool found = false;
  while (!found && read_line(fp, &line, 998)) found = first_word(line) == "BEGIN";
  if (found) {
    // A throwaway icon takes the header, so that the dialog is made by the same code as in a load.
    unitptr temp = icon_unit_fp(nullptr, 0, 0, nullptr, nullptr, void_unit(0, 0, ROOT), ROOT);
    if (IconRecord* r = ZelIconRecord(temp)) {
      const int format = giNewFormat;
      int noted = 0;
      // A header that waits for a by-reference definition must not be taken by this read, so it is
      // set aside and put back afterwards with its format unchanged.
      FILE* pending = ZelRedefineUserDefWdw(nullptr, &noted);
      giNewFormat = 1;
      g_block_header = true;
      std::free(ZelReadHeaderInfo(fp, nullptr, nullptr, nullptr, nullptr, temp));
      g_block_header = false;
      giNewFormat = format;
      ZelRedefineUserDefWdw(pending, &noted);
      dialog = r->user_dialog;
      // With the pointer cleared, removing the icon leaves the window alive for the caller.
      r->user_dialog = nullptr;
    }
    if (temp) RemoveUnit(temp);
  }
  ZelCloseFile(fp, "r");
  return dialog;
}

// ---- dummies ---------------------------------------------------------------------

DummyRecord* ZelDummyRecordOf(unitptr icon) {
  unitptr w = ZelWrappedUnit(icon);
  // The save method proves that the variable pointer leads to a DummyRecord; on another unit the
  // cast would misread foreign data.
  if (!w || !w->vp_start || w->save != save_dummy_unit) return nullptr;
  vp_reset(w);
  void* p = vp_get(w);
  return p ? *static_cast<DummyRecord**>(p) : nullptr;
}

std::string ZelDummyTypeName(unitptr icon) {
  DummyRecord* d = ZelDummyRecordOf(icon);
  return d && d->type ? d->type : "";
}

int isDummyIcon(unitptr unit) { return unit && !is_not_unit(unit) && unit->save == save_dummy_icon ? 1 : 0; }

int HasOldFormatDummyUnit(unitptr icon) {
  if (!icon || is_not_unit(icon)) return 0;
  if (isDummyIcon(icon)) {
    DummyRecord* d = ZelDummyRecordOf(icon);
    if (d && d->old_format) return 1;
  }
  // The walk goes through icon children only and stops at the first hit.
  for (unitptr s = icon->first; s; s = s->next)
    if (isIconUnit(s) && HasOldFormatDummyUnit(s)) return 1;
  return 0;
}

int save_dummy_icon(FILE* fp, unitptr icon) {
  DummyRecord* d = ZelDummyRecordOf(icon);
  if (!fp || !d) return 0;
  float x, y;
  ZelIconPos(icon, &x, &y);
  // The head ends behind the opening brace, so the position written here is the icon's present one
  // and a moved dummy is saved where it stands. A head for foo at 120,45 gives "BEGIN foo {" and
  // "%120,45", the form read_one scans, followed by the kept text.
  std::fprintf(fp, "%s %%%d,%d %s", d->head ? d->head : "\nBEGIN [DUMMY_UNIT] { ", ZelTruncToInt(x),
               ZelTruncToInt(y), d->kept ? d->kept : "");
  return 0;
}

int remove_dummy_icon(unitptr icon) {
  // The record is found through the save method, so it is fetched before that method is cleared.
  // Pointer and methods are then reset, which keeps remove_icon_unit from reaching freed memory
  // through them.
  if (DummyRecord* d = ZelDummyRecordOf(icon)) {
    unitptr w = ZelWrappedUnit(icon);
    free_dummy_record(d);
    vp_reset(w);
    DummyRecord* none = nullptr;
    std::memcpy(vp_get(w), &none, sizeof none);
    w->save = nullptr;
    w->load = nullptr;
  }
  return remove_icon_unit(icon);
}

// A dummy answers every control code with 0 and does nothing.
int ctrl_dummy_icon(int, unitptr) { return 0; }

void ZelModifyDummyIcon(unitptr icon) {
  IconRecord* r = ZelIconRecord(icon);
  std::string text = "  dummy substitute for unavailable unit: %n  >>";
  text += r && r->label ? r->label : "";
  text += "<< %n  [cannot be modified]  %n ";
  AlertBox(text.c_str());
}
