#include "shell/temp_files.h"

#include <climits>
#include <unistd.h>

#include "zel_plugin.h"

FILE* ZelOpenTempFile(std::string* path) {
  char name[PATH_MAX] = {};
  FILE* fp = vok_tmpfile("/tmp", "zel", name);
  if (path) *path = fp ? name : "";
  return fp;
}

void ZelCloseTempFile(FILE* fp, const std::string& path) {
  if (fp) std::fclose(fp);
  if (!path.empty()) ::unlink(path.c_str());
}
