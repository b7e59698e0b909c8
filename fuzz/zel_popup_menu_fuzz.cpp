// Popup menu definitions on arbitrary text: parsed into items and submenus,
// the value slots filled from the pins of units named like the items, each
// submenu parsed and filled the same way. The first byte picks the item
// delimiter (',' or the info popups' line end).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "canvas/popup.h"
#include "model/icons.h"
#include "shell/headless.h"

namespace {

void quiet(const char*) {}

// Units the items may name, with fields of every kind a slot reads.
unitptr container() {
  static unitptr c = nullptr;
  if (c) return c;
  c = ZelMakeContainer(ROOT);
  char* in[] = {const_cast<char*>("i4"), const_cast<char*>("c3"), const_cast<char*>("s2")};
  char* out[] = {const_cast<char*>("s3"), const_cast<char*>("t20"), const_cast<char*>("f5"), const_cast<char*>("<F>")};
  const char* names[] = {"a", "gain", "x"};
  for (const char* name : names) {
    unitptr u = primitive_unit3(3, in, 4, out, c);
    vok_name_unit(name, u);
    VokOutStrCpy(u, 1, 0, "a text with %0:0o in it");
    if (std::strcmp(name, "gain") == 0) {
      unitptr inner = primitive_unit3(3, in, 4, out, u);
      vok_name_unit("a", inner);
    }
  }
  return c;
}

void check(char** entries, int n, int items, int longest) {
  int counted = 0, widest = 0;
  for (int k = 0; k < n; ++k) {
    if (!entries[k]) std::abort();
    if (entries[k][0] == '\'') continue;
    ++counted;
    widest = std::max(widest, static_cast<int>(std::strlen(ZelShownItemText(entries[k]))));
  }
  // An item that itself begins with "'" reads as a submenu entry: the counts
  // of the array bound the parser's from below.
  if (n > ZEL_POPUP_MAX_ENTRIES || entries[n] || counted > items || widest > longest || items > n) std::abort();
}

void parse_and_fill(const char* definition, const char* prefix, int depth) {
  char* entries[ZEL_POPUP_MAX_ENTRIES + 1] = {};
  int items = 0, longest = 0;
  int n = ParseMenuDefinition(definition, entries, &items, &longest);
  check(entries, n, items, longest);
  int filled = ReparseMenu(entries, prefix, container());
  int widest = 0;
  for (int k = 0; k < n; ++k)
    if (entries[k][0] != '\'') widest = std::max(widest, static_cast<int>(std::strlen(ZelShownItemText(entries[k]))));
  if (filled != widest) std::abort();
  // Submenus, as the cascades open them (their prefix is the cascade's key).
  for (int k = 1; k < n && depth < 4; ++k)
    if (entries[k][0] == '\'') {
      const char* title = entries[k - 1];
      if (*title == '~') ++title;
      std::string key(title, std::strcspn(title, " "));
      parse_and_fill(entries[k], key.c_str(), depth + 1);
    }
  ZelFreeMenuEntries(entries);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ZelSetUpHeadlessEditor(1);
  set_vok_errorhandler(quiet, nullptr);
  container();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 16384) return 0;
  std::strcpy(gacPopupMenuDelim, data[0] & 1 ? "\n" : ",");
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  parse_and_fill(text.c_str(), nullptr, 0);
  std::strcpy(gacPopupMenuDelim, ",");
  return 0;
}
