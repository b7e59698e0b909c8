// Any item text is either read into at most 250 items, each with a
// valid slot, and gives a remake unit of one input field per item plus the
// enable field, or it is refused and makes no unit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kinds_remake.h"
#include "vok.h"

namespace {
void quiet(const char *) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = [] {
    vok_set_batchmode(1);
    init_vok();
    set_vok_errorhandler(quiet, nullptr);
    return true;
  }();
  (void)ready;
  std::string spec(reinterpret_cast<const char *>(data), size);
  spec = spec.c_str();  // up to the first NUL, as callers pass it
  vok::kinds::RemakeItems s;
  std::string err;
  bool ok = vok::kinds::parse_remake_items(spec.c_str(), &s, &err);
  if (ok) {
    if (s.items.size() > 250) std::abort();
    for (const auto &it : s.items)
      if (it.slot < 0 || (it.kind != 's' && it.kind != 't')) std::abort();
  } else if (err.empty()) {
    std::abort();
  }
  def_unittype *u = remake_unit_internal(spec.c_str(), 0, 0, nullptr, ROOT);
  if (!ok) {
    if (u) std::abort();
    return 0;
  }
  if (!u) std::abort();
  vok_remake_record *r = vok_remake_record_of(u);
  if (!r || r->count != static_cast<int>(s.items.size()) || u->ninp != r->count + 1) std::abort();
  for (int i = 0; i < r->count; ++i) {
    const auto &it = s.items[static_cast<size_t>(i)];
    if (r->kinds[i] != it.kind || r->slots[i] != it.slot) std::abort();
    if (it.kind == 't' && std::strcmp(static_cast<const char *>(u->inp[i]->pins[0]->val), it.text.c_str()) != 0)
      std::abort();
  }
  remove_unit(u);
  return 0;
}
