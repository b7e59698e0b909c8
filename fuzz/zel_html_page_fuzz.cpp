// The editable page of the documentation on arbitrary text: the row reader
// from the start and the whole expansion (sections, row texts into two small
// tables, keys with texts long enough to hit the line limit).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "folders/html_doc.h"
#include "vok_core.h"

namespace {

void quiet(const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  static ZelPageKeys keys;
  if (!ready) {
    ready = true;
    set_vok_errorhandler(quiet, nullptr);
    keys = {{"$[NAME]", "name-1"}, {"$[VERSION]", std::string(12000, 'v')}, {"$[CLASS]", std::string(9000, 'c')},
            {"$[DESCRIPTION]", "[d]\n"}, {"$[END]", ""}};
  }
  std::string page(reinterpret_cast<const char*>(data), size);
  std::vector<ZelSectionRow> rows;
  size_t end = ZelReadSectionRows(page, 0, &rows);
  if (end > page.size()) std::abort();
  for (const ZelSectionRow& r : rows)
    if (r.row < 0 || r.table < -1 || r.table > 1 || r.value.size() > page.size()) std::abort();
  std::string out = ZelExpandEditablePage(page, keys, [](bool params, const std::vector<ZelSectionRow>& found) {
    ZelSectionTable t;
    t.first.resize(params ? 1 : 3);
    t.second.resize(2);
    t.Apply(found);
    std::string s;
    for (const auto& r : t.first) s += r.tag + r.text;
    for (const auto& r : t.second) s += r.tag + r.text;
    return s;
  });
  (void)out;
  return 0;
}
