// Data sections of units and the text-record helpers.
//
// One block per unit, written by save_unit in queue order (a unit, then its
// subunits):
//   =DATA <name>
//   <what the unit's save method writes>
//   =END
// The default save method writes the pin record of ivwrite.
#include "core_internal.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace vok;

namespace {

// The begin mark is matched as a prefix of the trimmed line and what follows it is taken as the
// name, while the end mark has to be the entire trimmed line.
const char kBegin[] = "=DATA";
const char kEnd[] = "=END";
// Set by vok_read_until_endmark when it has consumed the =END line for a load method, and read by
// load_own_block to decide whether the rest of the block must still be skipped. It is kept per
// thread, so loads on two threads do not disturb each other.
thread_local bool t_endmark_seen = false;

// False means that the file ended before a single character was read. A last line without a
// newline is still delivered, and an empty line gives true with an empty string.
bool read_line(FILE *fp, std::string &line) {
  line.clear();
  int c;
  while ((c = std::fgetc(fp)) != EOF && c != '\n') line += static_cast<char>(c);
  return !(c == EOF && line.empty());
}

std::string trimmed(const std::string &s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// Trimming first means that indentation or a carriage return left at the end of the line does not
// hide the mark.
bool is_end_line(const std::string &line, const char *mark) { return trimmed(line) == mark; }

// Reads the block header; false at end of file or on another line.
bool read_header(FILE *fp, def_unittype *u, const char *who) {
  // This passes over blank lines as well as # lines, so the header need not follow the previous
  // block directly.
  skip_comments(fp, '#');
  std::string line;
  if (!read_line(fp, line)) {
    vok_error("%s(%s): data block missing (end of file)\n", who, u->name);
    return false;
  }
  std::string t = trimmed(line);
  if (t.compare(0, sizeof kBegin - 1, kBegin) != 0) {
    vok_error("%s(%s): data block expected, found \"%.60s\"\n", who, u->name, line.c_str());
    return false;
  }
  // A unit without a given name takes the one it had when its data was
  // written, so that it writes the same block again.
  std::string name = trimmed(t.substr(sizeof kBegin - 1));
  // The name must leave room for the terminating zero and contain no blank or tab. If a condition
  // fails, the unit keeps its own name and the header is still accepted.
  if (!(u->rtflags & VOK_RT_NAMED) && !name.empty() && name.size() < sizeof u->name &&
      name.find_first_of(" \t") == std::string::npos) {
    // Clearing the entire array first supplies the terminating zero that the copy below leaves
    // out.
    std::memset(u->name, 0, sizeof u->name);
    std::memcpy(u->name, name.data(), name.size());
  }
  return true;
}

// Reading starts wherever the load method stopped, possibly in mid-line, so the first line tested
// may be just the rest of a line.
bool skip_to_end(FILE *fp, def_unittype *u, const char *who) {
  std::string line;
  while (read_line(fp, line))
    if (is_end_line(line, kEnd)) return true;
  vok_error("%s(%s): file ended inside a data block\n", who, u->name);
  return false;
}

// Runs the load method between header and end mark and hands back its result, or -1 when the
// header or the end mark is missing. A failing or throwing method still gets its block skipped,
// which leaves the file at the next unit's header.
int load_own_block(FILE *fp, def_unittype *u, const char *who) {
  if (!read_header(fp, u, who)) return -1;
  // A mark seen by some earlier call of vok_read_until_endmark must not count for this block.
  t_endmark_seen = false;
  int r;
  try {
    r = u->load ? u->load(fp, u) : 0;
  } catch (...) {
    r = method_threw("load", u->name);
  }
  bool seen = t_endmark_seen;
  t_endmark_seen = false;
  // Skipping again after the method has already consumed =END would swallow the block of the next
  // unit.
  if (!seen && !skip_to_end(fp, u, who)) return -1;
  if (r < 0) vok_error("%s(%s): unit could not read its data (%d)\n", who, u->name, r);
  return r;
}

// One pin of the pin record.
void write_pin(FILE *fp, const char *fmt, vok_pin *p) {
  // An alias pin is written from own instead of val. read_pin picks its target by the same test,
  // so both sides deal with the same storage.
  void *v = (p->flags & VOK_PF_ALIAS) ? p->own : p->val;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  switch (p->type) {
    case 's':
      std::fputs(" s ", fp);
      // A pin without storage still writes a value, here 0, because read_pin expects one number
      // after the tag.
      std::fprintf(fp, fmt, v ? static_cast<double>(*static_cast<float *>(v)) : 0.0);
      break;
    case 'f':
      // The count goes ahead of the values, as in "f 3 0.1 0.2 0.3", so that a reader whose pin
      // has another size or type can still step over them.
      std::fprintf(fp, " f %d", p->dim);
      for (int i = 0; i < p->dim; ++i) {
        std::fputc(' ', fp);
        std::fprintf(fp, fmt, v ? static_cast<double>(static_cast<float *>(v)[i]) : 0.0);
      }
      break;
    case 'i':
      std::fprintf(fp, " i %d", p->dim);
      for (int i = 0; i < p->dim; ++i) std::fprintf(fp, " %d", v ? static_cast<int32_t *>(v)[i] : 0);
      break;
    case 'c':
      std::fprintf(fp, " c %d", p->dim);
      for (int i = 0; i < p->dim; ++i) std::fprintf(fp, " %u", v ? static_cast<unsigned char *>(v)[i] : 0u);
      break;
    case 't':
      std::fputs(" t ", fp);
      vok_fprintf_str(fp, static_cast<const char *>(v));
      break;
    case '<':
      if (is_dyn_type(p->tname) && v) {
        auto *d = static_cast<vok_dynarray *>(v);
        std::fprintf(fp, " %c %d", p->tname[0], d->buf ? d->count : 0);
        for (int i = 0; d->buf && i < d->count; ++i) {
          std::fputc(' ', fp);
          if (d->elem == 'f')
            std::fprintf(fp, fmt, static_cast<double>(static_cast<float *>(d->buf)[i]));
          else if (d->elem == 'i')
            std::fprintf(fp, "%d", static_cast<int32_t *>(d->buf)[i]);
          else
            std::fprintf(fp, "%u", static_cast<unsigned char *>(d->buf)[i]);
        }
        break;
      }
      std::fputs(" -", fp);
      break;
    default:
      std::fputs(" -", fp);
      break;
  }
#pragma GCC diagnostic pop
}

// Reads count numbers of element type t into dst (null: discard).
bool read_numbers(FILE *fp, char t, int count, void *dst, int room) {
  for (int i = 0; i < count; ++i) {
    // Integers also go through a double, which holds each 32-bit value exactly.
    double x;
    if (std::fscanf(fp, "%lf", &x) != 1) return false;
    // Numbers without a place are consumed all the same, otherwise the next pin's tag would not be
    // found. With five numbers in the data and room for three, three are stored and two dropped.
    if (!dst || i >= room) continue;
    if (t == 'f')
      static_cast<float *>(dst)[i] = static_cast<float>(x);
    else if (t == 'i')
      static_cast<int32_t *>(dst)[i] = static_cast<int32_t>(x);
    else
      static_cast<unsigned char *>(dst)[i] = static_cast<unsigned char>(static_cast<int64_t>(x) & 0xff);
  }
  return true;
}

// False means that the text could not be parsed and the position in the record is lost, so ivread
// gives up. A pin of another type, or a null p for a pin the unit lacks, is no failure: its data
// is read and dropped.
bool read_pin(FILE *fp, vok_pin *p, def_unittype *u) {
  char tag[8];
  // The width 7 leaves one byte of tag for the terminating zero.
  if (std::fscanf(fp, " %7s", tag) != 1) return false;
  char t = tag[0];
  void *v = p ? ((p->flags & VOK_PF_ALIAS) ? p->own : p->val) : nullptr;
  bool match;
  switch (t) {
    case '-':
      return true;
    case 's':
      // A scalar has no count in the record; exactly one number follows the tag.
      match = p && p->type == 's';
      return read_numbers(fp, 'f', 1, match ? v : nullptr, 1);
    case 'f':
    case 'i':
    case 'c': {
      int n;
      if (std::fscanf(fp, "%d", &n) != 1 || n < 0) return false;
      match = p && p->type == t;
      if (p && !match) vok_warning("ivread(%s): pin type '%c' differs from the data ('%c')\n", u->name, p->type, t);
      return read_numbers(fp, t, n, match ? v : nullptr, match ? p->dim : 0);
    }
    case 'F':
    case 'I':
    case 'C': {
      int n;
      if (std::fscanf(fp, "%d", &n) != 1 || n < 0) return false;
      // The array record behind v is written to below, so a pin without one counts as no match and
      // its numbers are discarded.
      match = p && p->type == '<' && p->tname && p->tname[0] == t && v;
      char e = static_cast<char>(std::tolower(t));
      if (!match) return read_numbers(fp, e, n, nullptr, 0);
      auto *d = static_cast<vok_dynarray *>(v);
      int es = e == 'c' ? 1 : 4;
      // The buffer grows but does not shrink: with capacity 8 and 5 numbers it stays and just
      // count becomes 5. For a missing buffer and n = 0 one element is allocated, so that buf is
      // not asked to hold zero bytes.
      if (d->capacity < n || !d->buf) {
        d->buf = xrealloc(d->buf, static_cast<size_t>(n > 0 ? n : 1) * es);
        d->capacity = n;
      }
      d->count = n;
      return read_numbers(fp, e, n, d->buf, n);
    }
    case 't': {
      char *s = vok_fscanf_str(fp, 0);
      if (!s) return false;
      if (p && p->type == 't') {
        // The string setters address a pin by field and pin index, so both are worked out from the
        // pin pointer. If either cannot be found, the text is dropped and reading goes on.
        vok_field *f = f_of_pin(p);
        if (f) {
          int fi = id_of_f(f), pi = -1;
          for (int k = 0; k < f->npins; ++k)
            if (f->pins[k] == p) pi = k;
          if (fi >= 0 && pi >= 0) {
            if (f->is_out)
              VokOutStrCpy(u, fi, pi, s);
            else
              VokInpStrCpy(u, fi, pi, s);
          }
        }
      }
      // The setters have had their turn by now, and the string from vok_fscanf_str belongs to this
      // function.
      std::free(s);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

extern "C" {

// Writes the unit's block and then, by recursion, those of its subunits. A failure does not stop
// the writing, so the file still gets a block for each unit. Results of zero and above come back
// as 0.
VOK_API int save_unit(FILE *fp, def_unittype *u) {
  if (!fp || is_not_unit(u)) return -1;
  std::fprintf(fp, "%s %s\n", kBegin, u->name);
  int r;
  try {
    r = u->save ? u->save(fp, u) : 0;
  } catch (...) {
    r = method_threw("save", u->name);
  }
  // The newline in front puts the mark on a line of its own even when the save method did not end
  // its last line.
  std::fprintf(fp, "\n%s\n", kEnd);
  for (def_unittype *s = u->first; s; s = s->next) {
    int rs = save_unit(fp, s);
    // The first negative result is kept; later ones do not replace it.
    if (rs < 0 && r >= 0) r = rs;
  }
  return r < 0 ? r : 0;
}

// Reads just the unit's own block and leaves those of its subunits in the file for the caller. The
// load method's result is passed on as it is, while load_unit turns positive results into 0.
VOK_API int load_container(FILE *fp, def_unittype *u) {
  if (!fp || is_not_unit(u)) return -1;
  return load_own_block(fp, u, "load_container");
}

VOK_API int load_unit(FILE *fp, def_unittype *u) {
  if (!fp || is_not_unit(u)) return -1;
  int r = load_own_block(fp, u, "load_unit");
  // After a failing load method the file stands behind the unit's =END, so the subunits can still
  // be read. At the end of the file there is nothing left for them.
  if (r < 0 && std::feof(fp)) return r;
  for (def_unittype *s = u->first; s; s = s->next) {
    int rs = load_unit(fp, s);
    if (rs < 0) {
      // Here the last failure is reported, unlike in save_unit, which keeps the first.
      r = rs;
      if (std::feof(fp)) break;
    }
  }
  return r < 0 ? r : 0;
}

// The header is read by read_header as usual, so a unit without a given name takes the block's
// name even though the data is skipped.
VOK_API int vok_skip_data_section(FILE *fp, def_unittype *u) {
  if (!fp || is_not_unit(u)) return -1;
  if (!read_header(fp, u, "vok_skip_data_section")) return -1;
  return skip_to_end(fp, u, "vok_skip_data_section") ? 0 : -1;
}

VOK_API const char *vok_actual_load_section(FILE *fp, def_unittype *u) {
  (void)fp;
  (void)u;
  // The pointer refers to static storage and must not be freed.
  return kEnd;
}

// Collects lines up to the mark and returns them as a new string, empty for a null fp. The mark is
// consumed but not part of the result. If the file ends first, what was read is returned with its
// last newline kept.
VOK_API char *vok_read_until_endmark(FILE *fp, const char *mark) {
  std::string text, line;
  const char *m = mark ? mark : kEnd;
  bool seen = false;
  while (fp && read_line(fp, line)) {
    if (is_end_line(line, m)) {
      seen = true;
      break;
    }
    text += line;
    text += '\n';
  }
  // The newline save_unit puts before the end mark is not part of the text.
  if (seen && !text.empty() && text.back() == '\n') text.pop_back();
  // A mark other than =END leaves the block's own end line unread, so load_own_block must still
  // look for it.
  if (seen && std::strcmp(m, kEnd) == 0) t_endmark_seen = true;
  return xstrdup(text.c_str());
}

// With "%g" as fmt, a unit with one input field of two pins and no outputs gives "V 1 0" and then
// "2: s 0.5 i 3 1 2 3". The inputs come before the outputs, one line per field. The result is 1,
// or -1 if the stream has an error.
VOK_API int ivwrite(FILE *fp, const char *fmt, def_unittype *u) {
  if (!fp || is_not_unit(u)) return -1;
  if (!fmt) fmt = FFMT;
  std::fprintf(fp, "V %d %d\n", u->ninp, u->nout);
  for (int side = 0; side < 2; ++side) {
    vok_field **arr = side ? u->out : u->inp;
    int n = side ? u->nout : u->ninp;
    for (int i = 0; i < n; ++i) {
      vok_field *f = arr[i];
      // A missing field is written as "0:", which keeps the later fields at their positions.
      int np = f ? f->npins : 0;
      std::fprintf(fp, "%d:", np);
      for (int k = 0; k < np; ++k) write_pin(fp, fmt, f->pins[k]);
      std::fputc('\n', fp);
    }
  }
  return std::ferror(fp) ? -1 : 1;
}

VOK_API int ivread(FILE *fp, const char *fmt, def_unittype *u) {
  (void)fmt;
  // The result is 1 for a record read, 0 when there is none and -1 when it is malformed. In the
  // last case pins read so far keep their new values.
  if (!fp || is_not_unit(u)) return -1;
  int c;
  while ((c = std::fgetc(fp)) != EOF && std::isspace(c)) {
  }
  if (c != 'V') {  // no pin record here
    // The character goes back because it may be the '=' of =END, which skip_to_end must still see
    // whole.
    if (c != EOF) std::ungetc(c, fp);
    return 0;
  }
  int nin, nout;
  if (std::fscanf(fp, "%d %d", &nin, &nout) != 2 || nin < 0 || nout < 0) return -1;
  // Different counts are no error. Surplus fields in the data are read and dropped, and fields of
  // the unit that the data lacks stay as they are.
  if (nin != u->ninp || nout != u->nout)
    vok_warning("ivread(%s): data for %d/%d fields, the unit has %d/%d\n", u->name, nin, nout, u->ninp, u->nout);
  for (int side = 0; side < 2; ++side) {
    int n = side ? nout : nin;
    int have = side ? u->nout : u->ninp;
    vok_field **arr = side ? u->out : u->inp;
    for (int i = 0; i < n; ++i) {
      int np;
      if (std::fscanf(fp, "%d:", &np) != 1 || np < 0) return -1;
      vok_field *f = i < have ? arr[i] : nullptr;
      for (int k = 0; k < np; ++k) {
        // A null pin makes read_pin consume the data without storing it.
        vok_pin *p = f && k < f->npins ? f->pins[k] : nullptr;
        if (!read_pin(fp, p, u)) return -1;
      }
      // Pins the data does not reach keep their values; readers see new values.
      for (int k = 0; f && k < f->npins; ++k) refresh_readers(f->pins[k]);
    }
  }
  return 1;
}

// ivwrite answers 1 on success, which is turned into the 0 of a save method here.
VOK_API int vok_save_default(FILE *fp, def_unittype *u) { return ivwrite(fp, FFMT, u) < 0 ? -1 : 0; }
// A block without a pin record makes ivread answer 0 and so counts as loaded.
VOK_API int vok_load_default(FILE *fp, def_unittype *u) { return ivread(fp, FFMT, u) < 0 ? -1 : 0; }

// --- text records -----------------------------------------------------

VOK_API int skip_comments(FILE *fp, char c) {
  // The result tells whether at least one comment line was skipped. Blank space goes too, and the
  // stream is left at the first character that belongs to neither.
  if (!fp) return 0;
  int found = 0;
  for (;;) {
    int ch = std::fgetc(fp);
    while (ch != EOF && std::isspace(ch)) ch = std::fgetc(fp);
    if (ch == EOF) return found;
    // fgetc delivers values from 0 to 255, so c has to be made unsigned before the two can match
    // for characters above 127.
    if (ch != static_cast<unsigned char>(c)) {
      std::ungetc(ch, fp);
      return found;
    }
    found = 1;
    while ((ch = std::fgetc(fp)) != EOF && ch != '\n') {
    }
  }
}

// Quotes, backslashes, newlines and tabs are escaped, so the text stays on one line and
// vok_fscanf_str can restore it. Null is written as an empty pair of quotes.
VOK_API void vok_fprintf_str(FILE *fp, const char *txt) {
  if (!fp) return;
  std::fputc('"', fp);
  for (const char *s = txt ? txt : ""; *s; ++s) {
    switch (*s) {
      case '"':
        std::fputs("\\\"", fp);
        break;
      case '\\':
        std::fputs("\\\\", fp);
        break;
      case '\n':
        std::fputs("\\n", fp);
        break;
      case '\t':
        std::fputs("\\t", fp);
        break;
      default:
        std::fputc(*s, fp);
    }
  }
  std::fputc('"', fp);
}

// Returns a new string, or null at the end of the file or when the closing quote is missing.
// Quoted text may hold blanks; a bare word ends at the first one.
VOK_API char *vok_fscanf_str(FILE *fp, int flags) {
  (void)flags;
  if (!fp) return nullptr;
  int c;
  while ((c = std::fgetc(fp)) != EOF && std::isspace(c)) {
  }
  if (c == EOF) return nullptr;
  std::string s;
  if (c != '"') {  // a bare word
    do s += static_cast<char>(c);
    while ((c = std::fgetc(fp)) != EOF && !std::isspace(c));
    if (c != EOF) std::ungetc(c, fp);
    return xstrdup(s.c_str());
  }
  while ((c = std::fgetc(fp)) != EOF && c != '"') {
    if (c == '\\') {
      c = std::fgetc(fp);
      if (c == EOF) return nullptr;
      // Other escaped characters stand for themselves, so an escaped quote is added to the text
      // here and does not end the loop.
      if (c == 'n')
        c = '\n';
      else if (c == 't')
        c = '\t';
    }
    s += static_cast<char>(c);
  }
  if (c != '"') return nullptr;
  return xstrdup(s.c_str());
}

VOK_API void vok_fprintf_int(FILE *fp, int count, ...) {
  if (!fp) return;
  va_list ap;
  va_start(ap, count);
  for (int i = 0; i < count; ++i) std::fprintf(fp, " %d", va_arg(ap, int));
  va_end(ap);
  std::fputc('\n', fp);
}

// Float arguments arrive as double through the default promotions. Nine significant digits are
// enough to read the same float back.
VOK_API void vok_fprintf_flt(FILE *fp, int count, ...) {
  if (!fp) return;
  va_list ap;
  va_start(ap, count);
  for (int i = 0; i < count; ++i) std::fprintf(fp, " %.9g", va_arg(ap, double));
  va_end(ap);
  std::fputc('\n', fp);
}

// A null vector writes an empty line, so the record keeps its line structure.
VOK_API void vok_fprintf_intvec(FILE *fp, int n, const int *v) {
  if (!fp) return;
  for (int i = 0; i < n && v; ++i) std::fprintf(fp, " %d", v[i]);
  std::fputc('\n', fp);
}

VOK_API void vok_fprintf_fltvec(FILE *fp, int n, const float *v) {
  if (!fp) return;
  for (int i = 0; i < n && v; ++i) std::fprintf(fp, " %.9g", static_cast<double>(v[i]));
  std::fputc('\n', fp);
}

// Returns how many numbers were stored, which is less than n when the file ends or other text
// follows. Elements beyond that count are untouched.
VOK_API int vok_fscanf_intvec(FILE *fp, int n, int *v) {
  int k = 0;
  while (fp && v && k < n && std::fscanf(fp, "%d", &v[k]) == 1) ++k;
  return k;
}

VOK_API int vok_fscanf_fltvec(FILE *fp, int n, float *v) {
  int k = 0;
  while (fp && v && k < n && std::fscanf(fp, "%g", &v[k]) == 1) ++k;
  return k;
}

VOK_API long vok_ftell(FILE *fp) { return fp ? std::ftell(fp) : -1; }

// Reads from the current position, not from the start of the file. A null fp gives an empty
// string.
VOK_API char *strfile(FILE *fp) {
  std::string s;
  if (fp) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) s.append(buf, n);
  }
  return xstrdup(s.c_str());
}

}  // extern "C"
