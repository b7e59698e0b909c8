// Pin help texts collected while a constructor runs, and unique icon ids.
#include "model/pin_info.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/hooks.h"
#include "model/icon_types.h"
#include "model/icons.h"

namespace {

PinInfoRecord* g_pending = nullptr;

PinInfoRecord* pending() {
  if (!g_pending) {
    g_pending = static_cast<PinInfoRecord*>(std::calloc(1, sizeof(PinInfoRecord)));
    g_pending->current_method = -1;
    g_pending->text_capacity = 251;
    g_pending->texts = static_cast<char**>(std::calloc(251, sizeof(char*)));
    g_pending->keys = static_cast<int*>(std::calloc(251, sizeof(int)));
  }
  return g_pending;
}

void free_record(PinInfoRecord* r) {
  if (!r) return;
  for (int k = 0; k < r->text_count; ++k) std::free(r->texts[k]);
  for (int k = 0; k < r->method_count; ++k) std::free(r->methods[k]);
  std::free(r->texts);
  std::free(r->keys);
  std::free(r->methods);
  std::free(r);
}

int key_of(int pin, int is_output, int method) { return is_output + 2 * (pin + 251 * (method + 1)); }

}  // namespace

void SetInfoFor(int pin, int is_output, const char* fmt, va_list ap) {
  char buf[1000];
  std::vsnprintf(buf, sizeof buf, fmt ? fmt : "", ap);
  PinInfoRecord* r = pending();
  int key = key_of(pin, is_output ? 1 : 0, r->current_method);
  for (int k = 0; k < r->text_count; ++k)
    if (r->keys[k] == key) {
      std::free(r->texts[k]);
      r->texts[k] = VokStrDup(buf);
      return;
    }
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
    ZelDropPendingInfo();
    return;
  }
  if (g_pending) {
    g_pending->text_capacity = g_pending->text_count;
  }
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
  if (!p || method >= p->method_count) return nullptr;
  int key = key_of(pin, is_output ? 1 : 0, method);
  for (int k = 0; k < p->text_count; ++k)
    if (p->keys[k] == key) return p->texts[k];
  return nullptr;
}

int ZelSetIconId(unitptr icon) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  int c = gZelModelHooks.current_circuit();
  if (!r || !r->def || c < 0 || c > 4) return 0;
  IconDefRuntime* rt = ZelTypeRecordOf(r->def);
  if (rt->idmap_len[c] == 0) {
    rt->idmap[c] = static_cast<unsigned char*>(std::calloc(100, 1));
    rt->idmap_len[c] = 100;
  }
  unsigned char* map = rt->idmap[c];
  int len = rt->idmap_len[c];
  int id = 0;
  for (int i = 0; i < len && !id; ++i) {
    if (map[i] == 255) continue;
    for (int b = 0; b < 8; ++b)
      if (!(map[i] & (1 << b))) {
        map[i] = static_cast<unsigned char>(map[i] | (1 << b));
        id = 8 * i + b + 1;
        break;
      }
  }
  if (!id) {
    map = static_cast<unsigned char*>(std::realloc(map, static_cast<size_t>(2 * len)));
    std::memset(map + len, 0, static_cast<size_t>(len));
    map[len] = 1;
    rt->idmap[c] = map;
    rt->idmap_len[c] = 2 * len;
    id = 8 * len + 1;
  }
  r->unique_id = id;
  return id;
}

void ZelReleaseId(unitptr) {
  // Ids are never given again: the map keeps the bit.
}
