// The class record of the folder library read by the runtime's own reader:
// every line binds by symbol. The test program holds the runtime's objects
// and exports their interface to the library, as the editor exports libvok.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "prog_classlib.h"
#include "vok.h"

// The one editor variable the library binds at load time; never used here.
extern "C" __attribute__((visibility("default"))) char* (*zel_window_placement)(char*, const char*, int, int, int,
                                                                                 int) = nullptr;

namespace {

void* Library() {
  // The library's calls of the editor are bound lazily and never made here.
  static void* h = dlopen(ZEL_VISION_LIBRARY, RTLD_LAZY | RTLD_GLOBAL);
  return h;
}

// Every line of the record binds by symbol; the pin type is registered.
TEST(VisionClassLibrary, EveryLineBindsAndThePinTypeIsRegistered) {
  vokprog::Library lib;
  lib.name = "zelvision";
  void* h = Library();
  ASSERT_NE(h, nullptr) << dlerror();
  std::string err;
  ASSERT_TRUE(vokprog::readLibraryTables(lib, [h](const char* s) { return dlsym(h, s); }, &err)) << err;
  EXPECT_TRUE(lib.warnings.empty()) << lib.warnings.front();
  const vokprog::ClassInfo* c = lib.findClass("CImage");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->dtor->symbol, "CImage_FREE_CImage");
  EXPECT_EQ(c->hook("COMPATIBLE_")->symbol, "CImage_COMPATIBLE_CImage");
  EXPECT_EQ(c->methodOverloads("clear").size(), 2u);
  EXPECT_EQ(c->methodOverloads("getPixel").size(), 3u);
  size_t lines = 0;
  for (const char** l = static_cast<const char**>(dlsym(h, "CImage_c")); *l; ++l) ++lines;
  EXPECT_EQ(lines, 59u);
  EXPECT_EQ(lib.decls.size(), lines - 5);  // all but the five prefix lines
  EXPECT_TRUE(vok_type_is_registered("zelvision.CImage"));
  auto* types = static_cast<const char**>(dlsym(h, "gasVisionPinTypes"));
  EXPECT_STREQ(types[0], "zelvision.CImage");
  EXPECT_EQ(types[5], nullptr);
  EXPECT_EQ(types[6], nullptr);  // the end entry
}

}  // namespace
