// Data and position sections of circuit files, the data methods of dummy
// units, and the quoted text lines of circuit headers.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "canvas/selection.h"
#include "model/icons.h"
#include "shell/circuit_dummy.h"
#include "shell/circuit_file.h"
#include "shell/circuits.h"

namespace {

// The marks are compared as line prefixes by VokDataFileFollows, so the writers and that reader
// must use the same text.
const char kPosBegin[] = "##_____BGN_OF_POSINFO_____";
const char kPosEnd[] = "##_____END_OF_POSINFO_____";
const char kDataBegin[] = "##_____BGN_OF_VOKDATA_____";

// An empty line returns true with empty text; only a stream already at its end returns false.
// Characters beyond max are consumed but not kept, so the next call still starts at a line start.
bool read_line(FILE* fp, std::string* line, size_t max) {
  line->clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(fp)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (line->size() < max) *line += static_cast<char>(c);
  }
  return any;
}

bool starts_with(const std::string& s, const char* p) { return s.compare(0, std::strlen(p), p) == 0; }

// Passes over the data blocks save_unit writes for a unit and its subunits.
int skip_blocks(FILE* fp, unitptr u) {
  // The unit's own block comes first, then those of its subunits in queue order. The walk must
  // match the order of writing, or a later unit would read a block that belongs to another.
  int r = vok_skip_data_section(fp, u);
  if (r < 0) return r;
  for (unitptr s = u->first; s; s = s->next) {
    r = skip_blocks(fp, s);
    if (r < 0) return r;
  }
  return 0;
}

// The block of a dummy: its header names the unit that wrote it, a name the
// dummy takes so that it writes the block back as it was.
int load_dummy_block(FILE* fp, unitptr u) {
  skip_comments(fp, '#');
  std::string line;
  if (!read_line(fp, &line, 999) || !starts_with(line, "=DATA")) {
    vok_error("load_unit(%s): data block expected, found \"%.60s\"\n", u->name, line.c_str());
    return -1;
  }
  // The name starts behind the five characters of "=DATA". "=DATA  foo " gives "foo"; a text with
  // a blank inside is not taken, and the dummy then keeps the name it has.
  size_t a = line.find_first_not_of(" \t", 5);
  std::string name = a == std::string::npos ? std::string() : line.substr(a);
  while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
  if (!name.empty() && name.find_first_of(" \t") == std::string::npos) {
    // The whole field is zeroed and one byte less than its size copied, so the name stays
    // terminated even when it is cut.
    std::memset(u->name, 0, sizeof u->name);
    std::strncpy(u->name, name.c_str(), sizeof u->name - 1);
  }
  return load_dummy_unit(fp, u);
}

}  // namespace

// ---- writing ---------------------------------------------------------------------

void SaveData(FILE* fp, unitptr icon) {
  if (!fp || !icon) return;
  // The circuit root gets both control codes before the first block is written.
  if (guCircuitRoot) {
    ctrl_unit(-31, guCircuitRoot);
    ctrl_unit(-33, guCircuitRoot);
  }
  std::fprintf(fp, "%s\n", kDataBegin);
  // An icon with a definition writes its own wrapped unit. Without one it is treated as a mere
  // holder, and the wrapped units of its child icons are written in queue order, the order in
  // which ZelLoadDataIntoCircuit reads them.
  IconRecord* r = ZelIconRecord(icon);
  if (r && r->def) {
    if (r->wrapped) save_unit(fp, r->wrapped);
  } else {
    for (unitptr s = icon->first; s; s = s->next)
      if (isIconUnit(s))
        if (unitptr w = ZelWrappedUnit(s)) save_unit(fp, w);
  }
  std::fflush(fp);
}

void ZelWritePosInfoSection(FILE* fp, unitptr icon) {
  if (!fp) return;
  // W_SAVEPOS carries no stream, so the position file is set around the call and taken back at the
  // end, before the caller can close fp.
  vok_set_posinfo_file(fp);
  std::fprintf(fp, "\n%s\n", kPosBegin);
  if (unitptr w = ZelWrappedUnit(icon)) {
    ctrl_unit(-31, w);
    ctrl_unit(W_SAVEPOS, w);
  }
  std::fprintf(fp, "\n%s\n", kPosEnd);
  vok_set_posinfo_file(nullptr);
  std::fflush(fp);
}

// ---- reading ---------------------------------------------------------------------

int VokDataFileFollows(FILE* fp, unitptr loaded) {
  // Lines are passed over until a section starts. 1 leaves the stream at the first data line; -1
  // means that a position section was read up to its end mark, and a further call can look for the
  // data behind it; 0 means that neither was found.
  if (!fp) return 0;
  std::string line;
  while (read_line(fp, &line, 999)) {
    if (starts_with(line, kPosBegin)) {
      vok_set_posinfo_file(fp);
      if (unitptr w = ZelWrappedUnit(loaded)) {
        ctrl_unit(W_LOADPOS, w);
        ctrl_unit(-30, w);
      }
      vok_set_posinfo_file(nullptr);
      while (read_line(fp, &line, 999))
        if (starts_with(line, kPosEnd)) break;
      return -1;
    }
    if (starts_with(line, kDataBegin)) return 1;
  }
  return 0;
}

// Clears the flag on the icon and on the icons below it, so that one skipped load does not make
// the next one skip too.
void reset_skip_flag(unitptr icon) {
  if (!icon) return;
  if (IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr) r->flags &= ~ZEL_ICON_SKIP;
  for (unitptr s = icon->first; s; s = s->next)
    if (isIconUnit(s)) reset_skip_flag(s);
}

int LoadData(FILE* fp, unitptr icon) {
  IconRecord* r = ZelIconRecord(icon);
  unitptr u = r ? r->wrapped : nullptr;
  if (!fp || !u) return -1;
  // Set by the by-reference reader when the definition found has another minor version than the
  // one requested. The blocks are still passed over, which leaves the stream at the next unit's
  // data.
  if (r->flags & ZEL_ICON_SKIP) {
    reset_skip_flag(icon);
    std::fprintf(stderr, "unit %s-%d: ", r->label ? r->label : "", r->serial);
    int res = skip_blocks(fp, u);
    std::fputs("ignored data since loaded and requested minor versions differ\n", stderr);
    return res;
  }
  if (isDummyIcon(icon)) return load_dummy_block(fp, u);
  if (!isContainer(u)) return load_unit(fp, u);
  // A disabled container takes no data, nor does anything below it; its
  // blocks are passed over so that the units after it read their own.
  if (u->flags & VOK_F_DISABLED) return skip_blocks(fp, u);
  if (u->flags & VOK_F_CONVERT) vok_do_all_input_type_conversions(u);
  // The container's own block precedes those of its children, and the children are read in queue
  // order, so the queue must be the one that was saved.
  int res = load_container(fp, u);
  if (res < 0) return res;
  for (unitptr s = icon->first; s; s = s->next) {
    if (!isIconUnit(s)) continue;
    int rs = LoadData(fp, s);
    if (rs < 0) {
      IconRecord* sr = ZelIconRecord(s);
      vok_error("zel: data of unit \"%s\" could not be read\n", sr && sr->label ? sr->label : "");
      // The error is kept and the loop left rather than the method, so that the output conversions
      // below still run.
      res = rs;
      break;
    }
  }
  if (u->flags & VOK_F_CONVERT) vok_do_all_output_type_conversions(u);
  return res;
}

int ZelLoadDataIntoCircuit(FILE* fp, unitptr loaded) {
  if (!fp || !loaded) return 0;
  // A selected icon means that a single unit was loaded and the stream holds only its data;
  // without one, each icon below loaded reads its block in turn and the first failure ends the
  // load.
  if (guSelectedIcon) {
    unitptr icon = guSelectedIcon;
    int bad = LoadData(fp, icon) < 0;
    if (unitptr w = ZelWrappedUnit(icon)) {
      ctrl_unit(-30, w);
      ctrl_unit(-32, w);
    }
    return bad ? 0 : 1;
  }
  for (unitptr s = loaded->first; s; s = s->next) {
    if (!isIconUnit(s)) continue;
    if (LoadData(fp, s) < 0) return 0;
    if (unitptr w = ZelWrappedUnit(s)) {
      ctrl_unit(-30, w);
      ctrl_unit(-32, w);
    }
  }
  return 1;
}

int ZelStreamKindOf(int c) {
  switch (c) {
    case '<':
    case '{':
      return 1;
    case '/':
      return 2;
    case '=':
    case '!':
    case '-':
      return 3;
    case '@':
      return 4;
    default:
      return 0;
  }
}

int vok_file_type(FILE* fp) {
  if (!fp) return -1;
  // The first character behind the comments is only looked at and then pushed back, so the reader
  // chosen by the kind still finds it.
  while (skip_comments(fp, '#')) {
  }
  int c = std::fgetc(fp);
  if (c == EOF) return -1;
  std::ungetc(c, fp);
  return ZelStreamKindOf(c);
}

// ---- data of dummies --------------------------------------------------------------

int load_dummy_unit(FILE* fp, unitptr unit) {
  if (!fp || !unit || !unit->vp_start) return -1;
  // The variable pointer is rewound first, so that vp_get yields the slot where make_dummy put the
  // record's address.
  vp_reset(unit);
  void* p = vp_get(unit);
  DummyRecord* d = p ? *static_cast<DummyRecord**>(p) : nullptr;
  if (!d) return -1;
  const char* mark = vok_actual_load_section(fp, unit);
  char* text = vok_read_until_endmark(fp, mark);
  if (!text) return -1;
  // The earlier text is given up only once the new one has been read; a failed read leaves the
  // dummy with the data it had.
  std::free(d->data);
  d->data = text;
  return 0;
}

int save_dummy_unit(FILE* fp, unitptr unit) {
  if (!fp || !unit || !unit->vp_start) return 0;
  vp_reset(unit);
  void* p = vp_get(unit);
  DummyRecord* d = p ? *static_cast<DummyRecord**>(p) : nullptr;
  // The text goes out exactly as it was read. A dummy that never read a block writes nothing, and
  // that is no error.
  if (d && d->data) std::fputs(d->data, fp);
  return 0;
}
