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
  // The twenty records and the free functions: every line but the prefix
  // lines is a declaration bound to an exported symbol.
  auto** classes = static_cast<const char***>(dlsym(h, "CLASSES_zelvision"));
  ASSERT_NE(classes, nullptr);
  size_t records = 0, declared = 0;
  auto count = [&](const char** rec) {
    for (const char** l = rec; *l; ++l) {
      std::string t = *l;
      if (t.back() != ':') ++declared;
    }
  };
  for (const char*** r = classes; *r; ++r, ++records) count(*r);
  count(static_cast<const char**>(dlsym(h, "FUNCTIONS_zelvision")));
  EXPECT_EQ(records, 20u);
  EXPECT_EQ(lib.decls.size(), declared);
  for (const auto& d : lib.decls) {
    EXPECT_NE(d->addr, nullptr) << d->line;
    EXPECT_EQ(dlsym(h, d->symbol.c_str()), d->addr) << d->symbol;
  }
  for (const char* cls : {"CImageTVGrab", "CImageUSBGrab", "CMedianFilter", "CsimpleMedian", "CCombineChannel",
                          "CNormalizeRGB", "CDistance", "CThreshold", "CGenericConvolution", "CGaussFilter",
                          "CColormap", "CMeanFilter", "CSobelFilter", "CRankFilter", "CShadingFilter",
                          "CSelectChannel", "CHsiRgbFilter", "CConvolutionFilter", "CYuv2Rgb"})
    EXPECT_NE(lib.findClass(cls), nullptr) << cls;
  EXPECT_EQ(lib.findClass("CMedianFilter")->dtor->symbol, "CMedianFilter_0_FREE_CMedianFilter");
  EXPECT_EQ(lib.findClass("CCombineChannel")->methodOverloads("selectChannel").size(), 2u);
  EXPECT_EQ(lib.functions.size(), 4u);
  EXPECT_EQ(lib.functions.find("DiffImage")->second->symbol, "CColorFilters_0_DiffImage");
  // Exported beside the records, for the classes that declare no line for them.
  for (const char* extra : {"CMeanFilter_0_selected", "CSobelFilter_1_selectChannel", "CGaussFilter_0_prohibitMMX",
                            "CSobelFilter_0_prohibitMMX", "CMedianFilter_1_selectChannel", "vflg_verbosity",
                            "usbvflg_verbosity", "vflg_opencount"})
    EXPECT_NE(dlsym(h, extra), nullptr) << extra;
  EXPECT_TRUE(vok_type_is_registered("zelvision.CImage"));
  auto* types = static_cast<const char**>(dlsym(h, "gasVisionPinTypes"));
  EXPECT_STREQ(types[0], "zelvision.CImage");
  EXPECT_EQ(types[5], nullptr);
  EXPECT_EQ(types[6], nullptr);  // the end entry
}

}  // namespace
