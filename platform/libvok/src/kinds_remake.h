// The "%k=v" item text of remake units, parsed.
#pragma once

#include <string>
#include <vector>

namespace vok::kinds {

struct RemakeItems {
  struct Item {
    char kind = 's';  // 's' scalar, 't' text
    int slot = 0;     // 2k definition entry k, 2k+1 parameter entry k
    float value = 0;
    std::string text;
  };
  std::vector<Item> items;
  std::vector<std::string> exclude;
  std::string new_name, operand;
};

// Reads a "%k=v" item text; false with the reason in *err.
bool parse_remake_items(const char *spec, RemakeItems *out, std::string *err);

}  // namespace vok::kinds
