// Pin help texts collected while a constructor runs, and unique icon ids.
#include "model/pin_info.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/hooks.h"
#include "model/icon_types.h"
#include "model/icons.h"
#include "model/variables.h"

namespace {

// Collects help texts for pins while a constructor runs, looks them up later, and hands out icon
// ids. The INFO_FOR and SET_INFO_FOR_METHOD calls fill one shared pending record, which
// ZelInstallInfoForIcon then moves to the finished icon, so it must be installed or dropped before
// the next constructor starts. ZelGetInfoFor finds the icon that holds a pin's text, or takes a
// container's text from its annotation titles. The ids are kept apart from this, as one bit map
// for each icon type and circuit buffer.
PinInfoRecord* g_pending = nullptr;

PinInfoRecord* pending() {
  if (!g_pending) {
    g_pending = static_cast<PinInfoRecord*>(std::calloc(1, sizeof(PinInfoRecord)));
    // Method -1 stands for the icon's own pins, outside any method.
    g_pending->current_method = -1;
    g_pending->text_capacity = 251;
    g_pending->texts = static_cast<char**>(std::calloc(251, sizeof(char*)));
    g_pending->keys = static_cast<int*>(std::calloc(251, sizeof(int)));
  }
  return g_pending;
}

void free_record(PinInfoRecord* r) {
  if (!r) return;
  // The strings are owned copies and go before the arrays that point to them.
  for (int k = 0; k < r->text_count; ++k) std::free(r->texts[k]);
  for (int k = 0; k < r->method_count; ++k) std::free(r->methods[k]);
  std::free(r->texts);
  std::free(r->keys);
  std::free(r->methods);
  std::free(r);
}

// The lowest bit tells output from input, then come the pin and the method, shifted by one so that
// -1 counts as 0. Output pin 3 gives 7 without a method and 1 + 2 * (3 + 251) = 509 for method 0.
// Keys stay distinct for pins 0 to 250.
int key_of(int pin, int is_output, int method) { return is_output + 2 * (pin + 251 * (method + 1)); }

}  // namespace

void SetInfoFor(int pin, int is_output, const char* fmt, va_list ap) {
  char buf[1000];
  // Longer texts are cut to 999 characters, and a missing format gives an empty text.
  std::vsnprintf(buf, sizeof buf, fmt ? fmt : "", ap);
  PinInfoRecord* r = pending();
  int key = key_of(pin, is_output ? 1 : 0, r->current_method);
  // A second text for the same pin and method replaces the first, so each key occurs once.
  for (int k = 0; k < r->text_count; ++k)
    if (r->keys[k] == key) {
      std::free(r->texts[k]);
      r->texts[k] = VokStrDup(buf);
      return;
    }
  // texts and keys are parallel arrays and must grow together, at first from 251 to 502 entries.
  if (r->text_count == r->text_capacity) {
    r->text_capacity = r->text_capacity ? 2 * r->text_capacity : 2;
    r->texts = static_cast<char**>(std::realloc(r->texts, sizeof(char*) * static_cast<size_t>(r->text_capacity)));
    r->keys = static_cast<int*>(std::realloc(r->keys, sizeof(int) * static_cast<size_t>(r->text_capacity)));
  }
  r->texts[r->text_count] = VokStrDup(buf);
  r->keys[r->text_count] = key;
  ++r->text_count;
}

extern "C" {

void SET_INFO_FOR_METHOD(const char* method) {
  PinInfoRecord* r = pending();
  if (!method) {
    r->current_method = -1;
    return;
  }
  // A known name gets its old index again. Names are only appended, because the keys of stored
  // texts contain the index.
  for (int k = 0; k < r->method_count; ++k)
    if (std::strcmp(r->methods[k], method) == 0) {
      r->current_method = k;
      return;
    }
  if (r->method_count == r->method_capacity) {
    r->method_capacity = r->method_capacity ? 2 * r->method_capacity : 2;
    r->methods =
        static_cast<char**>(std::realloc(r->methods, sizeof(char*) * static_cast<size_t>(r->method_capacity)));
  }
  r->methods[r->method_count] = VokStrDup(method);
  r->current_method = r->method_count++;
}

void INFO_FOR_INP(int pin, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  SetInfoFor(pin, 0, fmt, ap);
  va_end(ap);
}

void INFO_FOR_OUT(int pin, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  SetInfoFor(pin, 1, fmt, ap);
  va_end(ap);
}

}  // extern "C"

void ZelInstallInfoForIcon(unitptr icon) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  if (!r) {
    // The collected texts have no owner here; left pending, they would end up on the next icon
    // installed.
    ZelDropPendingInfo();
    return;
  }
  if (g_pending) {
    g_pending->text_capacity = g_pending->text_count;
  }
  // The former texts are freed even when nothing was collected, and the icon then has none.
  free_record(r->pin_info);
  r->pin_info = g_pending;
  g_pending = nullptr;
}

void ZelFreeInfoOfIcon(unitptr icon) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  if (!r) return;
  free_record(r->pin_info);
  r->pin_info = nullptr;
}

void ZelDropPendingInfo() {
  free_record(g_pending);
  g_pending = nullptr;
}

const char* ZelInfoTextOf(unitptr icon, int pin, int is_output, int method) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  PinInfoRecord* p = r ? r->pin_info : nullptr;
  // A method index from -1 up to the last known one is expected; the returned text still belongs
  // to the icon's record.
  if (!p || method >= p->method_count) return nullptr;
  int key = key_of(pin, is_output ? 1 : 0, method);
  for (int k = 0; k < p->text_count; ++k)
    if (p->keys[k] == key) return p->texts[k];
  return nullptr;
}

namespace {

// The type's id map of buffer c, made with 100 zero bytes on first use and
// grown (doubling, the new half cleared) until it holds bytes bytes.
unsigned char* id_map(IconDefRuntime* rt, int c, int bytes) {
  if (rt->idmap_len[c] == 0) {
    rt->idmap[c] = static_cast<unsigned char*>(std::calloc(100, 1));
    rt->idmap_len[c] = 100;
  }
  // Asking for 101 bytes turns 100 into 200. The map may move when it grows, so callers must use
  // the returned pointer and not an earlier one.
  while (rt->idmap_len[c] < bytes) {
    int len = rt->idmap_len[c];
    rt->idmap[c] = static_cast<unsigned char*>(std::realloc(rt->idmap[c], static_cast<size_t>(2 * len)));
    std::memset(rt->idmap[c] + len, 0, static_cast<size_t>(len));
    rt->idmap_len[c] = 2 * len;
  }
  return rt->idmap[c];
}

// The lowest free id of the type in buffer c, marked taken.
int take_id(IconDefRuntime* rt, int c) {
  // Asking for 0 bytes only makes sure that the map exists.
  unsigned char* map = id_map(rt, c, 0);
  int len = rt->idmap_len[c];
  for (int i = 0; i < len; ++i) {
    // All eight ids of this byte are taken.
    if (map[i] == 255) continue;
    for (int b = 0; b < 8; ++b)
      if (!(map[i] & (1 << b))) {
        map[i] = static_cast<unsigned char>(map[i] | (1 << b));
        // Ids start at 1, as 0 means no id: with the three lowest bits of byte 0 set, bit 3 is
        // free and the id is 4.
        return 8 * i + b + 1;
      }
  }
  // Every bit is taken, so the map doubles and the first new bit is used: a full map of 100 bytes
  // holds ids 1 to 800, and the next is 801.
  map = id_map(rt, c, 2 * len);
  map[len] = 1;
  return 8 * len + 1;
}

// Ids are counted per type, so an icon without a type definition is treated as having no record.
IconRecord* typed_record(unitptr icon) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  return r && r->def ? r : nullptr;
}

void adapt_ids(unitptr icon, int c) {
  if (IconRecord* r = typed_record(icon)) r->unique_id = take_id(ZelTypeRecordOf(r->def), c);
  // An icon that exports methods gets an id itself, but the icons inside it are passed over.
  if (!isIconUnit(icon) || ZelIconExportsMethods(icon)) return;
  for (unitptr s = icon->first; s; s = s->next)
    if (isIconUnit(s)) adapt_ids(s, c);
}

}  // namespace

int ZelSetIconId(unitptr icon) {
  IconRecord* r = typed_record(icon);
  int c = gZelModelHooks.current_circuit();
  // An icon without a type, or a current circuit outside the buffers, gets no id, and its record
  // is left alone.
  if (!r || c < 0 || c >= ZEL_CIRCUIT_BUFFERS) return 0;
  r->unique_id = take_id(ZelTypeRecordOf(r->def), c);
  return r->unique_id;
}

void ZelMarkIconId(unitptr icon) {
  IconRecord* r = typed_record(icon);
  int c = gZelModelHooks.current_circuit();
  // Ids beyond what any circuit holds are left alone: the map would grow to their size.
  if (!r || c < 0 || c >= ZEL_CIRCUIT_BUFFERS || r->unique_id < 1 || r->unique_id > (1 << 24)) return;
  // The reverse of take_id: id 20 is bit 3 of byte 2, so the map must hold at least 3 bytes.
  int i = (r->unique_id - 1) / 8, b = (r->unique_id - 1) % 8;
  unsigned char* map = id_map(ZelTypeRecordOf(r->def), c, i + 1);
  map[i] = static_cast<unsigned char>(map[i] | (1 << b));
}

void ZelReleaseId(unitptr) {
  // Ids are never given again: the map keeps the bit.
}

void ZelAdaptIconIdsForNewCircuit(unitptr icon, int, int new_circuit) {
  if (new_circuit < 0 || new_circuit >= ZEL_CIRCUIT_BUFFERS) return;
  // Only the map of the new circuit is used; the bits set for the old one stay as they are.
  adapt_ids(icon, new_circuit);
}

// ---- finding a pin's text ----------------------------------------------------

namespace {

// A method reference's icon, found below the root icon, or the icon itself.
unitptr asked_icon(unitptr icon) {
  unitptr w = ZelWrappedUnit(icon);
  unitptr ref = w ? vok_ref_of_method(w) : nullptr;
  unitptr found = ref ? getIconFromOrig(ref, guRootIcon) : nullptr;
  // The icon itself serves when it is no method reference or when the referenced method has no
  // icon below the root.
  return found ? found : icon;
}

bool exports_methods(unitptr u) { return u && isIconUnit(u) && ZelIconExportsMethods(u); }

}  // namespace

const char* ZelGetInfoFor(int pin, int is_output, unitptr icon) {
  if (!isIconUnit(icon)) return nullptr;
  icon = asked_icon(icon);
  unitptr w = ZelWrappedUnit(icon);
  if (w && isContainer(w)) {
    const char* title = gZelModelHooks.annotation_title_for_field(pin, is_output, icon);
    if (!title) return nullptr;
    // The returned text lives in this one string, so the next question about a container
    // overwrites it.
    static std::string text;
    // Resolving the variables changes these two globals; they are put back so that asking for help
    // leaves the caller's context unchanged.
    unitptr var_icon = guCurrentVarIcon, def_wdw = guCurrentDefWdw;
    ZelResolveVarsWithSlotsOf(icon);
    SubstituteVariables(0, "@$", &text, title, nullptr, guCurrentDefWdw);
    guCurrentVarIcon = var_icon;
    guCurrentDefWdw = def_wdw;
    return text.c_str();
  }
  if (exports_methods(icon->host)) {
    // The method path below the outermost class container: "inner:method".
    std::string path = w ? w->name : "";
    unitptr outer = icon->host;
    // Climbs to the outermost class container, putting each inner class in front: method m in
    // class B inside class A gives "B:m", looked up in the record of A.
    while (exports_methods(outer->host)) {
      unitptr ow = ZelWrappedUnit(outer);
      path = std::string(ow ? ow->name : "") + ":" + path;
      outer = outer->host;
    }
    IconRecord* r = ZelIconRecord(outer);
    PinInfoRecord* p = r ? r->pin_info : nullptr;
    // The path must equal a name given to SET_INFO_FOR_METHOD; its index then selects the texts of
    // that method.
    for (int k = 0; p && k < p->method_count; ++k)
      if (path == p->methods[k]) return ZelInfoTextOf(outer, pin, is_output, k);
    return nullptr;
  }
  return ZelInfoTextOf(icon, pin, is_output, -1);
}
