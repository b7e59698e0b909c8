#include "vtk_test_util.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace vtkt {

Display* openDisplay() {
  for (int i = 0; i < 5; ++i)
    if (Display* d = XOpenDisplay(nullptr)) return d;
  return nullptr;
}

void pinGLDrivers() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
          static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
        return 0;
      },
      &names);
  for (const std::string& n : names) dlopen(n.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

bool isBackground(const unsigned char* p) {
  return std::abs(p[0] - 128) <= 1 && std::abs(p[1] - 128) <= 1 && std::abs(p[2] - 179) <= 1;
}

bool isRed(const unsigned char* p) { return p[0] >= 250 && p[1] <= 5 && p[2] <= 5; }

}  // namespace vtkt
