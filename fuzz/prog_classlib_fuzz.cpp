// Imported class-library tables: the input's lines are the tables' lines, a
// line "%%" ends a class record and a line "%%FUNCTIONS" starts the table of
// free functions. Every symbol but those whose name ends in "missing" is
// found; the tables are read or their lines refused with warnings.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "prog_classlib.h"
#include "prog_types.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 15) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::vector<std::string>> records(1);
  std::vector<std::string> functions;
  bool inFunctions = false;
  size_t a = 0;
  while (a <= text.size()) {
    size_t b = text.find('\n', a);
    if (b == std::string::npos) b = text.size();
    std::string line = text.substr(a, b - a);
    a = b + 1;
    if (line == "%%FUNCTIONS") inFunctions = true;
    else if (line == "%%") records.emplace_back();
    else (inFunctions ? functions : records.back()).push_back(line);
  }
  // The tables as the library exports them: NULL-terminated arrays of lines.
  std::vector<std::vector<const char*>> lines;
  for (const auto& r : records) {
    lines.emplace_back();
    for (const auto& l : r) lines.back().push_back(l.c_str());
    lines.back().push_back(nullptr);
  }
  std::vector<const char* const*> classes;
  for (const auto& l : lines) classes.push_back(l.data());
  classes.push_back(nullptr);
  std::vector<const char*> funcs;
  for (const auto& l : functions) funcs.push_back(l.c_str());
  funcs.push_back(nullptr);
  static const char* ns = "fz";
  // Found symbols point to storage that an update hook may fill.
  static void (*slots[1 << 12])(void);
  size_t used = 0;
  auto lookup = [&](const char* symbol) -> void* {
    const std::string s = symbol;
    if (s == "CLASSES_fz") return classes.data();
    if (s == "FUNCTIONS_fz") return inFunctions ? funcs.data() : nullptr;
    if (s == "NAMESPACE") return &ns;
    if (s.size() >= 7 && s.compare(s.size() - 7, 7, "missing") == 0) return nullptr;
    return &slots[used++ % (sizeof slots / sizeof slots[0])];
  };
  vokprog::Library lib;
  lib.name = "fz";
  std::string err;
  if (!vokprog::readLibraryTables(lib, lookup, &err)) std::abort();  // the class table is always there
  for (const auto& c : lib.classes) {
    if (c->name.empty() || lib.findClass(c->name) != c.get()) std::abort();
    size_t depth = 0;  // no cycle of bases: every chain ends within the classes
    for (const vokprog::ClassInfo* x = c.get(); x; x = x->base)
      if (++depth > lib.classes.size()) std::abort();
  }
  return 0;
}
