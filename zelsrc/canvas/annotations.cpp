// The annotation unit, its record and the ANNOTATIONS block.
#include "canvas/annotations.h"
#include "canvas/note_commands.h"

#include <cmath>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "canvas/canvas_hooks.h"
#include "canvas/hot_zones.h"
#include "canvas/selection.h"
#include "canvas/windows.h"
#include "model/icons.h"
#include "model/install.h"
#include "model/variables.h"
#include "canvas/events.h"

namespace {

// Keeps the notes of an icon as parallel arrays in a heap record, whose address is stored in an
// annotation unit below that icon. The record owns its title and comment strings: ZelAppendNote
// copies them in, and realloc_annotation_var frees those it cuts off. The unit's methods draw the
// notes on execution, add one on an annotate call and free the record on removal. Saving writes a
// counted text block, and loading reads it back note by note, appending to the icon's unit. The
// last functions copy or move notes between icons and look them up by position.
char* dup(const char* s) { return VokStrDup(s ? s : ""); }

// Elements are moved as raw bytes, so T must be trivially copyable. Size 0 is handled apart
// because realloc's answer to it varies; null then stands for an empty array.
template <typename T>
T* resize(T* p, int n) {
  if (n <= 0) {
    std::free(p);
    return nullptr;
  }
  T* q = static_cast<T*>(std::realloc(p, sizeof(T) * static_cast<size_t>(n)));
  if (!q) {
    std::fprintf(stderr, "zel: out of memory for %d notes\n", n);
    // Stopping here means callers need no check, and the record can never be left with arrays of
    // different lengths.
    std::abort();
  }
  return q;
}

}  // namespace

// Gives null for whatever is not a usable annotation unit, null included, so callers can chain
// lookups and test just the record.
AnnotationRecord* ZelAnnotationRecord(unitptr unit) {
  if (!unit || is_not_unit(unit) || !unit->vp_start || !ZelIsAnnotationUnit(unit)) return nullptr;
  // Rewinds the unit's stored data so that vp_get yields the first item: the pointer that
  // annotation_unit put there, hence the double indirection.
  vp_reset(unit);
  void* p = vp_get(unit);
  return p ? *static_cast<AnnotationRecord**>(p) : nullptr;
}

// Sets the length of all five arrays together. Strings past the new end are freed first, while
// they can still be reached; added notes start with zeros and null strings. The current index is
// left to the caller.
void realloc_annotation_var(int n, AnnotationRecord* rec) {
  if (!rec) return;
  if (n < 0) n = 0;
  for (int k = n; k < rec->n; ++k) {
    std::free(rec->title[k]);
    std::free(rec->comment[k]);
  }
  int old = rec->n;
  rec->x = resize(rec->x, n);
  rec->y = resize(rec->y, n);
  rec->attr = resize(rec->attr, n);
  rec->title = resize(rec->title, n);
  rec->comment = resize(rec->comment, n);
  for (int k = old; k < n; ++k) {
    rec->x[k] = rec->y[k] = 0;
    rec->attr[k] = 0;
    rec->title[k] = rec->comment[k] = nullptr;
  }
  rec->n = n;
}

// Anything outside plus or minus kZelNoteCoordLimit is pulled to the limit and NaN becomes 0,
// which also keeps the cast defined.
int ZelNoteCoordinate(double v) {
  if (!(v < kZelNoteCoordLimit)) return std::isnan(v) ? 0 : kZelNoteCoordLimit;
  if (!(v > -kZelNoteCoordLimit)) return -kZelNoteCoordLimit;
  return static_cast<int>(v);
}

// Returns the new index. The strings may belong to the same record: growing moves the arrays of
// pointers, not the texts they point to.
int ZelAppendNote(AnnotationRecord* rec, int x, int y, uint32_t attr, const char* title, const char* comment) {
  if (!rec) return -1;
  int k = rec->n;
  realloc_annotation_var(k + 1, rec);
  rec->x[k] = ZelNoteCoordinate(x);
  rec->y[k] = ZelNoteCoordinate(y);
  rec->attr[k] = attr;
  rec->title[k] = dup(title);
  rec->comment[k] = dup(comment);
  return k;
}

// The last note fills the gap, so order is not kept: removing index 1 from A, B, C, D leaves A, D,
// C.
int remove_annotation(int i, AnnotationRecord* rec) {
  if (!rec || i < 0 || i >= rec->n) return 0;
  std::free(rec->title[i]);
  std::free(rec->comment[i]);
  int last = rec->n - 1;
  rec->x[i] = rec->x[last];
  rec->y[i] = rec->y[last];
  rec->attr[i] = rec->attr[last];
  rec->title[i] = rec->title[last];
  rec->comment[i] = rec->comment[last];
  // These pointers now belong to slot i, or were just freed if i was the last; cleared, they are
  // not freed again by the shrink.
  rec->title[last] = rec->comment[last] = nullptr;
  realloc_annotation_var(last, rec);
  // An emptied record ends with -1 as its current note.
  if (rec->current >= rec->n) rec->current = rec->n - 1;
  return 1;
}

const char* ZelNoteKeywordStart(const char* title) {
  if (!title) return "";
  while (*title == '>') ++title;
  return title;
}

// A prefix test after any leading '>' characters: ">>@COMMAND ls" begins with "@COMMAND", but so
// does "@COMMANDER".
int ZelNoteTitleBegins(const char* title, const char* keyword) {
  return std::strncmp(ZelNoteKeywordStart(title), keyword, std::strlen(keyword)) == 0 ? 1 : 0;
}

void setAnnotationAttributes(int alignment, int placement, int length, int bullet, int cComment, int i,
                             AnnotationRecord* rec) {
  if (!rec || i < 0 || i >= rec->n) return;
  // Clears bits 0 to 6 and 8 to 10, which are rebuilt below, and leaves the others as they are.
  // Alignment 2, placement 1 and length 1 then give 2 + 4 + 16 = 22.
  uint32_t a = rec->attr[i] & ~0x77fu;
  a |= static_cast<uint32_t>(alignment) & 3u;
  a |= (static_cast<uint32_t>(placement) * 4u) & 0xcu;
  if (length < 3) a |= (static_cast<uint32_t>(length) * 16u) & 0x30u;
  else a |= ZEL_NOTE_NOPOINTER;
  if (cComment) a |= ZEL_NOTE_CCOMMENT;
  if (bullet) a |= ZEL_NOTE_BULLET;
  // Command notes are recognised by their title, so the title must be stored before this function
  // is called.
  if (ZelNoteTitleBegins(rec->title[i], "@COMMAND")) a |= ZEL_NOTE_COMMAND | ZEL_NOTE_NOPOINTER;
  else a &= ~ZEL_NOTE_COMMAND;
  rec->attr[i] = a;
}

// ---- the unit ----------------------------------------------------------------

unitptr annotation_unit(unitptr host) {
  if (!host || is_not_unit(host)) {
    error_msg(2, "annotation_unit", 1, nullptr);
    return nullptr;
  }
  // Four inputs mirrored by four outputs: a pair of scalars, two strings and a single scalar.
  // ctrl_annotation_unit reads the first three inputs as position, title and comment.
  unitptr u = primitive_unit(VOK_INP, VOK_SCALAR, 2, VOK_INP, VOK_STRING, 80, VOK_INP, VOK_STRING, 80, VOK_INP,
                             VOK_SCALAR, 1, VOK_OUT, VOK_SCALAR, 2, VOK_OUT, VOK_STRING, 80, VOK_OUT, VOK_STRING,
                             80, VOK_OUT, VOK_SCALAR, 1, VOK_HOST, host);
  if (!u) {
    error_msg(30, "annotation_unit", 1, nullptr);
    return nullptr;
  }
  *vok_inp_cell(u, 3, 0) = 1.0f;
  // Zeroed memory is a valid empty record: a count of 0, and null arrays that resize can grow.
  AnnotationRecord* rec = static_cast<AnnotationRecord*>(std::calloc(1, sizeof(AnnotationRecord)));
  rec->unit = u;
  rec->highlight = 3;
  static const vok_unit_methods methods = {exec_annotation_unit, adapt_annotation_unit, ctrl_annotation_unit,
                                           load_annotation_unit, save_annotation_unit,  remove_annotation_unit};
  vok_apply_methods(u, &methods);
  // Stores the pointer itself, not the record. ZelAnnotationRecord finds it from now on, as the
  // exec method by which it knows the unit has been set above.
  v_put(u, 8, &rec);
  label(u, "annotation_unit");
  return u;
}

int ZelIsAnnotationUnit(const def_unittype* unit) {
  return unit && !is_not_unit(unit) && unit->exec == exec_annotation_unit ? 1 : 0;
}

unitptr ZelAnnotationUnitOf(unitptr icon) {
  for (unitptr s = icon && !is_not_unit(icon) ? icon->first : nullptr; s; s = s->next)
    if (ZelIsAnnotationUnit(s)) return s;
  return nullptr;
}

int ZelGetNumAnnotationsInQueue(unitptr icon) {
  int n = 0;
  for (unitptr s = icon && !is_not_unit(icon) ? icon->first : nullptr; s; s = s->next)
    if (ZelIsAnnotationUnit(s)) ++n;
  return n;
}

int exec_annotation_unit(unitptr unit) {
  AnnotationRecord* rec = ZelAnnotationRecord(unit);
  if (!rec) return 0;
  // Must come before the drawing, which substitutes variables in the note texts.
  ZelResolveVarsWithSlotsOf(unit->host);
  IconWindow* cw = &gasIconWdw[ZEL_WDW_CIRCUIT];
  IconWindow* prev = gpsCurrentIconWdw;
  // With the Circuit window closed the notes go to whichever window is current.
  if (cw->visible && cw->id >= 0) {
    vok_winset(cw->id);
    gpsCurrentIconWdw = cw;
  }
  for (int i = 0; i < rec->n; ++i) draw_annotation1(i, rec, (rec->attr[i] & ZEL_NOTE_SELECTED) ? 7 : 0);
  gpsCurrentIconWdw = prev;
  return 0;
}

int remove_annotation_unit(unitptr unit) {
  AnnotationRecord* rec = ZelAnnotationRecord(unit);
  // The record has to go before DELETE_DEFAULT, since its address is held in the unit.
  if (rec) {
    realloc_annotation_var(0, rec);
    std::free(rec);
  }
  ZelInvalidateAsFocusObj(unit);
  return DELETE_DEFAULT(unit);
}

int ctrl_annotation_unit(int code, unitptr unit) {
  AnnotationRecord* rec = ZelAnnotationRecord(unit);
  if (!rec) return 0;
  if (code == VOK_CTRL_ANNOTATE) {
    const char* t = static_cast<const char*>(unit->inp[1]->pins[0]->val);
    const char* c = static_cast<const char*>(unit->inp[2]->pins[0]->val);
    ZelAppendNote(rec, ZelNoteCoordinate(*vok_inp_cell(unit, 0, 0)), ZelNoteCoordinate(*vok_inp_cell(unit, 0, 1)), 0,
                  t, c);
  } else if (code == C_BEGIN_RUN) {
    ZelRunNamingNotes(unit);
  }
  return 0;
}

// ---- quoted text lines ---------------------------------------------------------

void aux_write_text_lines(FILE* stream, int indent, const char* text) {
  // Empty text writes nothing at all, not even a pair of quotes.
  if (!stream || !text || !*text) return;
  const char* p = text;
  bool first = true;
  while (*p) {
    // The first line is not indented, as the caller has already placed the stream there.
    if (!first)
      for (int k = 0; k < indent; ++k) std::fputc(' ', stream);
    first = false;
    std::fputc('"', stream);
    for (; *p && *p != '\n'; ++p) {
      if (*p == '"' || *p == '\\') std::fputc('\\', stream);
      std::fputc(*p, stream);
    }
    std::fputs("\"\n", stream);
    // A newline at the very end opens no further line: "a" and "a\n" are written alike.
    if (*p == '\n') ++p;
  }
}

namespace {

// One line of the stream without its line end; false at end of file.
bool read_line(FILE* fp, std::string* line) {
  line->clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(fp)) != EOF) {
    any = true;
    if (c == '\n') return true;
    line->push_back(static_cast<char>(c));
  }
  // A last line without a newline still counts as a line.
  return any;
}

// A quoted line (its opening quote at the start) as text ending in '\n'.
void append_quoted(std::string* out, const std::string& line) {
  // The last quote on the line closes it, and what follows is ignored. Without a second quote the
  // text runs to the end of the line.
  size_t end = line.rfind('"');
  if (end == 0 || end == std::string::npos) end = line.size();
  for (size_t k = 1; k < end; ++k) {
    // A backslash just makes the next character literal, the reverse of aux_write_text_lines; a
    // backslash and n give an n, not a new line.
    if (line[k] == '\\') {
      if (++k >= end) break;
    }
    out->push_back(line[k]);
  }
  out->push_back('\n');
}

int skip_spaces(FILE* fp) {
  int c;
  while ((c = std::fgetc(fp)) == ' ') {
  }
  return c;
}

void skip_white(FILE* fp) {
  int c;
  while ((c = std::fgetc(fp)) != EOF && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
  }
  if (c != EOF) std::ungetc(c, fp);
}

}  // namespace

// With first given, that line is already in hand and the stream supplies the continuation; without
// it everything comes from the stream. Each line of the result ends in '\n', and the caller frees
// it.
char* aux_read_text_lines(FILE* stream, const char* first) {
  std::string out, line;
  if (first) {
    while (*first == ' ') ++first;
    if (*first != '"') return VokStrDup("");
    line = first;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    append_quoted(&out, line);
  } else if (stream) {
    int c = skip_spaces(stream);
    if (c == '"') {
      std::ungetc(c, stream);
      if (read_line(stream, &line)) append_quoted(&out, line);
    } else if (c != EOF) {
      std::ungetc(c, stream);
    }
  }
  // Runs also when a direct read found no quoted line. For an empty title the stream stands at the
  // blank separator, which skip_white then removes, so that the next call finds the comment.
  if (stream && (first == nullptr || !out.empty())) {
    for (;;) {
      int c = skip_spaces(stream);
      if (c != '"') {
        if (c != EOF) std::ungetc(c, stream);
        break;
      }
      std::ungetc(c, stream);
      if (!read_line(stream, &line)) break;
      append_quoted(&out, line);
    }
    skip_white(stream);
  }
  return VokStrDup(out.c_str());
}

// ---- the ANNOTATIONS block -------------------------------------------------------

int save_annotation_unit(FILE* stream, unitptr unit) {
  AnnotationRecord* rec = ZelAnnotationRecord(unit);
  if (!stream || !rec) return 0;
  std::fprintf(stream, "\nANNOTATIONS: %d\n", rec->n);
  for (int i = 0; i < rec->n; ++i) {
    std::fprintf(stream, "%d %d %u :\n", rec->x[i], rec->y[i], rec->attr[i]);
    aux_write_text_lines(stream, 0, rec->title[i]);
    // The blank line parts title from comment; without it the comment's quoted lines would be read
    // as more title.
    std::fputc('\n', stream);
    aux_write_text_lines(stream, 0, rec->comment[i]);
  }
  return std::ferror(stream) ? -1 : 0;
}

namespace {

// A decimal number of a note line, clamped to the 32-bit range; false when
// there is none.
bool scan_number(const char** pos, long long* v, long long high = INT_MAX) {
  // Works on a copy, so a failed scan leaves the caller's position and value alone.
  const char* p = *pos;
  while (*p == ' ' || *p == '\t') ++p;
  char* end = nullptr;
  errno = 0;
  long long r = std::strtoll(p, &end, 10);
  if (end == p) return false;
  if (r > high) r = high;
  if (r < INT_MIN) r = INT_MIN;
  *v = r;
  *pos = end;
  return true;
}

int32_t stretched(long long x) {
  return ZelNoteCoordinate(static_cast<double>(x) * static_cast<double>(ZelXStretchFactor()));
}

void drop_last_newline(std::string* s) {
  if (!s->empty() && s->back() == '\n') s->pop_back();
}

}  // namespace

int load_annotation_unit(FILE* stream, unitptr host) {
  if (!stream || !host || is_not_unit(host)) {
    error_msg(2, "load_annotation_unit", 1, nullptr);
    return -1;
  }
  skip_comments(stream, '#');
  // Just the new format has the keyword here. A wrong token is reported, and reading goes on with
  // the count.
  if (giNewFormat) {
    char token[100] = "";
    if (std::fscanf(stream, "%99s", token) != 1 || std::strcmp(token, "ANNOTATIONS:") != 0)
      vok_error("unexpected token: \"%s\" (\"ANNOTATIONS:\" expected!)\n", token);
  }
  long long count = 0;
  {
    skip_white(stream);
    std::string line;
    read_line(stream, &line);
    const char* p = line.c_str();
    if (!scan_number(&p, &count) || count < 0) {
      vok_error("load_annotation_unit: unreadable count of notes \"%s\"\n", line.c_str());
      return -1;
    }
  }
  // No unit is created for an empty block.
  if (count == 0) return 0;
  if (giTraceLoading) std::fprintf(stderr, "reading %lld annotations...", count);

  // An existing unit is reused, so loaded notes are added to those the icon already has.
  unitptr unit = ZelAnnotationUnitOf(host);
  if (!unit) unit = annotation_unit(host);
  AnnotationRecord* rec = ZelAnnotationRecord(unit);
  if (!rec) return -1;
  skip_comments(stream, '#');
  int result = 0;
  // Notes are added as they are read, so a count the file does not hold
  // takes no memory.
  for (long long k = 0; k < count; ++k) {
    std::string line;
    bool got = false;
    // Lines without a colon are passed over until the head of the next note appears.
    while (read_line(stream, &line)) {
      if (line.find(':') != std::string::npos) {
        got = true;
        break;
      }
    }
    if (!got) {
      error_msg(1, "scanf_annotation", 0, "unexpected end of file!\n");
      if (count - k > 1)
        vok_error("load_annotation_unit: %lld of %lld notes missing\n", count - k, count);
      result = -1;
      break;
    }
    size_t colon = line.find(':');
    size_t after = colon;
    while (after < line.size() && line[after] == ':') ++after;
    int colons = static_cast<int>(after - colon);
    if (after < line.size() && line[after] == ' ') ++after;
    std::string head = line.substr(0, colon);
    std::string rest = line.substr(after);
    // Two forms are told apart by what follows the colons. "10 20 5 :" is followed by quoted
    // lines; "10 20 5 2 :: first" holds the first title line itself, has as many title lines as
    // colons, here two, and then as many comment lines as its fourth number says.
    bool current_form = rest.find_first_not_of(" \t\r") == std::string::npos;

    long long v[4] = {0, 0, 0, 0};
    const char* p = head.c_str();
    int numbers = current_form ? 3 : 4;
    // The attribute word is unsigned: it keeps all 32 bits.
    for (int j = 0; j < numbers; ++j)
      if (!scan_number(&p, &v[j], j == 2 ? UINT32_MAX : INT_MAX)) {
        vok_error("load_annotation_unit: note %lld: unreadable numbers \"%s\"\n", k, line.c_str());
        result = -1;
        // Leaves just the loop over the numbers. The note is still read and added, with zeros for
        // what is missing, which keeps the stream in step for the next one.
        break;
      }
    std::string title, comment;
    if (current_form) {
      char* t = aux_read_text_lines(stream, nullptr);
      title = t;
      std::free(t);
      drop_last_newline(&title);
      char* c = aux_read_text_lines(stream, nullptr);
      comment = c;
      std::free(c);
    } else {
      title = rest + "\n";
      std::string more;
      for (int j = 1; j < colons && read_line(stream, &more); ++j) title += more + "\n";
      drop_last_newline(&title);
      for (long long j = 0; j < v[3] && read_line(stream, &more); ++j) comment += more + "\n";
    }
    // Just x is stretched; y is clamped but otherwise taken as read.
    ZelAppendNote(rec, stretched(v[0]), ZelNoteCoordinate(static_cast<double>(v[1])), static_cast<uint32_t>(v[2]), title.c_str(),
                  comment.c_str());
  }
  if (giTraceLoading) std::fprintf(stderr, " done.\n");
  return result;
}

// ---- carrying notes between icons -------------------------------------------------

namespace {

AnnotationRecord* notes_of(unitptr icon, bool make) {
  unitptr u = ZelAnnotationUnitOf(icon);
  if (!u && make) {
    u = annotation_unit(icon);
    if (u) RepositionLastIcon(icon);
  }
  return ZelAnnotationRecord(u);
}

}  // namespace

// Creates a unit of its own below newIcon and copies every note, selection bits included.
unitptr ZelCopyOfAnnotationUnit(unitptr unit, unitptr newIcon) {
  AnnotationRecord* from = ZelAnnotationRecord(unit);
  if (!from) return nullptr;
  unitptr copy = annotation_unit(newIcon);
  AnnotationRecord* to = ZelAnnotationRecord(copy);
  if (!to) return nullptr;
  for (int i = 0; i < from->n; ++i)
    ZelAppendNote(to, from->x[i], from->y[i], from->attr[i], from->title[i], from->comment[i]);
  return copy;
}

int ZelMoveAllAnnotations(unitptr icon, unitptr destination) {
  if (!icon || !destination || icon == destination) return 0;
  // Without notes to move nothing is refused (a unit loaded into a circuit
  // that has notes brings none).
  unitptr u = ZelAnnotationUnitOf(icon);
  if (!u) return 0;
  if (ZelAnnotationUnitOf(destination)) {
    error_msg(1, "ZelMoveAllAnnotations", 0, "destination must not yet have any annotations (refused request)");
    return 0;
  }
  // The unit itself changes its host, so its record and strings stay where they are.
  change_host(u, destination);
  RepositionLastIcon(destination);
  return 1;
}

// A null destination deletes the selected notes. The result is the number taken out of the source.
int ZelMoveAnnotations(unitptr icon, unitptr destination) {
  if (icon == destination) return 0;
  AnnotationRecord* from = notes_of(icon, false);
  if (!from) return 0;
  int selected = 0;
  for (int i = 0; i < from->n; ++i)
    if (from->attr[i] & ZEL_NOTE_SELECTED) ++selected;
  // Decided before notes_of can create a unit, so an empty selection leaves no empty unit at the
  // destination.
  if (selected == 0) return 0;
  AnnotationRecord* to = destination ? notes_of(destination, true) : nullptr;
  int moved = 0;
  int keep = 0;
  for (int i = 0; i < from->n; ++i) {
    if (from->attr[i] & ZEL_NOTE_SELECTED) {
      if (to) ZelAppendNote(to, from->x[i], from->y[i], from->attr[i], from->title[i], from->comment[i]);
      std::free(from->title[i]);
      std::free(from->comment[i]);
      ++moved;
      continue;
    }
    // The notes that stay keep their order.
    from->x[keep] = from->x[i];
    from->y[keep] = from->y[i];
    from->attr[keep] = from->attr[i];
    from->title[keep] = from->title[i];
    from->comment[keep] = from->comment[i];
    ++keep;
  }
  // These slots hold pointers that were freed or have moved to lower slots. With note 1 of four
  // moved, slot 3 still names the strings slot 2 now owns; clearing keeps the shrink from freeing
  // them.
  for (int i = keep; i < from->n; ++i) from->title[i] = from->comment[i] = nullptr;
  realloc_annotation_var(keep, from);
  // A source without notes loses its unit, and the record goes with it; from must not be used
  // afterwards.
  if (from->n == 0) remove_unit(from->unit);
  return moved;
}

int ZelCopySelectedAnnotations(unitptr icon, unitptr destination) {
  AnnotationRecord* from = notes_of(icon, false);
  if (!from || !destination) return 0;
  int selected = 0;
  for (int i = 0; i < from->n; ++i)
    if (from->attr[i] & ZEL_NOTE_SELECTED) ++selected;
  if (selected == 0) return 0;
  AnnotationRecord* to = notes_of(destination, true);
  if (!to) return 0;
  // Fixed beforehand, because with icon as its own destination each append raises from->n and the
  // copies would be copied in turn.
  int n = from->n, copied = 0;
  const int shift = gZelCanvasHooks.shift_of_copy();
  for (int i = 0; i < n; ++i) {
    if (!(from->attr[i] & ZEL_NOTE_SELECTED)) continue;
    // The selection passes from the originals to their copies.
    from->attr[i] &= ~ZEL_NOTE_SELECTED;
    // With the source as destination the copies land behind the originals.
    ZelAppendNote(to, from->x[i] + shift, from->y[i] - shift, from->attr[i] | ZEL_NOTE_SELECTED,
                from->title[i], from->comment[i]);
    ++copied;
  }
  return copied;
}

void ReplaceVarsByValuesForAnnotation(const char* prefixes, unitptr unit) {
  AnnotationRecord* rec = ZelAnnotationRecord(unit);
  if (!prefixes || !rec) return;
  ZelResolveVarsWithSlotsOf(unit->host);
  for (int i = 0; i < rec->n; ++i) {
    // Titles without a prefix character cannot change and keep their string.
    if (!rec->title[i] || !std::strpbrk(rec->title[i], prefixes)) continue;
    std::string s;
    SubstituteVariables(0, prefixes, &s, rec->title[i], nullptr, guCurrentDefWdw);
    // Freed just after the substitution, which reads from it.
    std::free(rec->title[i]);
    rec->title[i] = VokStrDup(s.c_str());
  }
}

// Finds the first titled note whose anchor lies on field k of the given side. The text still
// belongs to the record, so the caller must not free it.
const char* ZelTitleOfAnnotationForField(int k, int side, unitptr icon) {
  IconWindow* cw = &gasIconWdw[ZEL_WDW_CIRCUIT];
  AnnotationRecord* rec = ZelAnnotationRecord(ZelAnnotationUnitOf(icon));
  if (gpsCurrentIconWdw != cw || !rec || rec->n <= 0) return nullptr;
  unitptr shown = cw->shown;
  // The field test runs with icon as the circuit on show; the loop has no early return, so the
  // former one is put back below in every case.
  cw->shown = icon;
  const char* title = nullptr;
  for (int i = 0; i < rec->n && !title; ++i) {
    vok_field* f = nullptr;
    if (ZelSelectsBoxField(&f, icon, rec->x[i], rec->y[i]) && is_out_f(f) == side && id_of_f(f) == k)
      title = rec->title[i];
  }
  cw->shown = shown;
  return title;
}
