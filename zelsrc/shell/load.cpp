#include "shell/load.h"

#include <cstdio>
#include <cstring>

#include "folders/folders.h"
#include "shell/main_loop.h"

int ZelParseFileSpec(const char* spec, std::vector<std::string>* items) {
  items->clear();
  if (!spec) return 0;
  const bool minus = *spec == '+' || *spec == '-';
  auto keep = [&](const char* a, const char* b) {
    std::string item(a, static_cast<size_t>(b - a));
    if (item.size() > 499) item.resize(499);
    items->push_back(item);
  };
  const char* q = spec;
  while (*q && *q != '+' && !(minus && *q == '-')) ++q;
  keep(spec, q);
  while (*q && items->size() < 99) {
    const char* start = q++;
    // '+' always ends an item; '-' only when the item so far names a loaded folder.
    while (*q && *q != '+') {
      if (minus && *q == '-') {
        std::string name(start + 1, static_cast<size_t>(q - start - 1));
        if (ZelFindFolderByName(name.c_str())) break;
      }
      ++q;
    }
    keep(start, q);
  }
  return static_cast<int>(items->size());
}

unitptr ZelCmdLoad(char** request, int mode) {
  (void)mode;
  vok_clear_exception();
  if (!request || !request[0]) return nullptr;
  std::vector<std::string> items;
  ZelParseFileSpec(request[0], &items);
  request[0][0] = 0;
  for (size_t k = 1; k < items.size(); ++k) ZelAppendOrWithdrawFolder(items[k].c_str());
  std::string file = items.empty() ? std::string() : items[0];
  size_t blank = file.find(' ');
  if (blank != std::string::npos) file.resize(blank);
  if (file.empty()) return nullptr;
  FILE* fp = file == "-" ? stdin : std::fopen(file.c_str(), "r");
  if (!fp) {
    vok_error("Unable to open file \"%s\"\n", file.c_str());
    return nullptr;
  }
  // Circuit files are read by the circuit reader, which this build lacks.
  vok_error("Unable to read circuit file \"%s\": no circuit reader in this build\n", file.c_str());
  if (fp != stdin) std::fclose(fp);
  return nullptr;
}
