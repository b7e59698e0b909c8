// The image class in programs of program units (#import <zelvision>), and
// objects of the class on pins of the type "zelvision.CImage".
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "vision_test_util.h"

namespace {

using vt::Pin;

// Compiles small programs from source text with the image class imported, runs their methods and
// checks what they print or leave on their pins. The fixture sends runtime error messages to one
// string, so a program that does not compile shows the reason in the test output. Units are made
// in the host container of the fixture and executed directly, without an editor loop. Programs
// that print are checked by their captured text; those with object pins are joined to converter
// units of the library and checked by pin values. The last test reads the library's use count
// around the making and removing of units.
std::string g_said;
// A null text counts as an empty one, since appending a null pointer to a string is undefined.
void keep(const char* t) { g_said += t ? t : ""; }

class VisionProgram : public ::testing::Test {
 protected:
  // The library comes first, because the programs import it by folder name. Text and exception
  // left by an earlier test are cleared so that a failure message shows the current test's errors.
  void SetUp() override {
    ASSERT_NE(vt::Library(), nullptr);
    g_said.clear();
    set_vok_errorhandler(keep, nullptr);
    vok_clear_exception();
  }
  // Runs before the host member is destroyed, so messages from removing the units no longer reach
  // keep.
  void TearDown() override { set_vok_errorhandler(nullptr, nullptr); }

  // Makes a program unit in the host container. A null result is reported with the collected
  // compiler messages; callers still assert on it before use.
  unitptr Prog(const std::string& text) {
    unitptr u = prog_unit(0, 0, 0, 0, "....", text.c_str(), host.u);
    EXPECT_NE(u, nullptr) << g_said;
    return u;
  }
  // Runs the program's first method once; what it printed.
  std::string Run(unitptr u, int expect = 0) {
    // The capture ends before the result is compared, so a mismatch can show the error type, the
    // error text and the program's output together.
    testing::internal::CaptureStdout();
    int r = exec_unit(u);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, expect) << vok_errtype() << ": " << vok_errtext() << "\n" << out;
    return out;
  }
  vt::Host host;
};

TEST_F(VisionProgram, ImageClassCases) {
  // Constructor arguments are depth, width, height and channels. Values wrap to the depth: 300 in
  // 8 bits gives 300 - 256 = 44, and 70000.5 in 16 bits gives 70000 - 65536 = 4464. Read as bytes,
  // 1.9 gives 1, 256 gives 0 and -1 gives 255. The name buffer of 8 holds 7 characters and the
  // terminator, and the 16 bins sum to the 4 * 3 = 12 pixels.
  unitptr u = Prog(R"(#import <zelvision>
method main() {
  char kind[40];
  char text[200];
  try { CImage bad(12, 4, 3, 2); } catch { errtype(kind); errtext(text); printf("refused %s %s", kind, text); }
  CImage a(8, 4, 3, 2);
  printf("a %d %d %d %d\n", a.width(), a.height(), a.channels(), a.depth());
  CImage f(-3);
  printf("f %d %d %d %d\n", f.width(), f.height(), f.channels(), f.depth());
  a.setPixel(0, 0, 0, 300.0);
  printf("pixel %g\n", a.getPixel(0, 0, 0));
  a.setName("abcdefghijk");
  char n[8];
  a.getName(n);
  printf("name %s\n", n);
  float h[10];
  try { a.histogram(0, 0.0, 256.0, 16, h); } catch { errtype(kind); errtext(text); printf("histogram %s %s", kind, text); }
  float h16[16];
  a.histogram(0, 0.0, 256.0, 16, h16);
  float s = 0;
  int i;
  for (i = 0; i < 16; i++) s = s + h16[i];
  printf("counts %g\n", s);
  CImage big(32);
  big.setPixel(0, 0, 0, 70000.5);
  CImage c = big.convertDepth(16);
  printf("converted %d %g\n", c.depth(), c.getPixel(0, 0, 0));
  CImage none = big.convertDepth(7);
  if (none == NULL) printf("no image\n");
  CImage three(32, 1, 1, 3);
  three.setPixel(0, 0, 0, 1.9);
  three.setPixel(0, 0, 1, 256.0);
  three.setPixel(0, 0, 2, -1.0);
  byte px[3];
  three.getPixel(0, 0, px);
  printf("bytes %d %d %d\n", px[0], px[1], px[2]);
  try { CImage x(8, 2, 2, 1); x.attachChannel(0, 0, three); } catch { errtype(kind); errtext(text); printf("attach %s %s", kind, text); }
  CImage w16(16, 3, 2, 2);
  w16.setPixel(1, 1, 0, 5);
  w16.setPixel(1, 1, 1, 7);
  w16.clear(1);
  printf("clear %g %g\n", w16.getPixel(1, 1, 0), w16.getPixel(1, 1, 1));
  a.scalelRange(h16, h16, h16, h16);
  printf("loaded %d\n", a.load("", "TIFF"));
}
)");
  ASSERT_NE(u, nullptr);
  std::string out = Run(u);
  // Listed in the order in which the program prints them; the search below depends on it.
  const char* expect[] = {"refused CImageException: unsupported depth for CImage\n",
                          "a 4 3 2 8\n",
                          "f 1 1 1 32\n",
                          "pixel 44\n",
                          "name abcdefg\n",
                          "histogram badop wrong histogram dimension\n",
                          "counts 12\n",
                          "converted 16 4464\n",
                          "no image\n",
                          "bytes 1 0 255\n",
                          "attach badarg Assert failed\n",
                          "clear 5 0\n",
                          "No path specified!\nloaded 0\n"};
  // The search resumes from the last match, so a line printed too early is not found. After a miss
  // the position stays, and the later lines are still checked.
  size_t at = 0;
  for (const char* e : expect) {
    size_t k = out.find(e, at);
    EXPECT_NE(k, std::string::npos) << "missing \"" << e << "\" in:\n" << out;
    if (k != std::string::npos) at = k;
  }
}

// Channels, pixels and arrays outside the image or too small are refused
// before anything is read or written.
TEST_F(VisionProgram, WrappersCheckTheirArguments) {
  // The image is 4 x 3 with 2 float channels, so x ends at 3 and channels at 1. The arrays fall
  // just short of the need: 3 of 12 values for a channel, 23 of 24 bytes for the image, 1 of 2
  // values for a pixel. The appended image fails by its height of 4.
  const char* calls[] = {"a.setPixel(4, 0, 0, 1.0);",     "a.getPixel(0, -1, 0);",
                         "a.getPixel(0, 0, 2);",          "a.min(5);",
                         "a.swapChannels(0, 2);",         "float v[3]; a.getChannelData(v, 0);",
                         "byte b[23]; a.getImageData(b, 0);", "float p[1]; a.getPixel(1, 1, p);",
                         "char t[4]; a.getChannelInfo(t, -1);", "a.resize(-1, 2, 1);",
                         "a.removeChannel(2);",           "CImage r = a.getRegion(0, 0, -2, 1);",
                         "a.clear(3);",                   "CImage o(32, 4, 4, 1); a.append(o);"};
  for (const char* call : calls) {
    SCOPED_TRACE(call);
    // A program for each call keeps one refusal from hiding the next. The call stands inside the
    // try block, where it may also declare variables.
    unitptr u = Prog(std::string("#import <zelvision>\nmethod main() {\n  CImage a(32, 4, 3, 2);\n  char k[40];\n  try { ") +
                     call + " printf(\"passed\\n\"); } catch { errtype(k); printf(\"%s\\n\", k); }\n}\n");
    ASSERT_NE(u, nullptr);
    // The whole output is compared, so a call that returns normally fails the test by printing
    // "passed". The run itself succeeds because the program catches the exception.
    EXPECT_EQ(Run(u), "badarg\n");
  }
}

TEST_F(VisionProgram, FilesOfEveryKind) {
  std::string dir = zt::TempDir("vision_files");
  std::string png = dir + "/in.png";
  // The PNG is made by the GraphicsMagick command line, which must be installed where the tests
  // run. The inner quotes keep the shell from reading the parentheses of the colour.
  std::string cmd = "gm convert -size 4x3 'xc:rgb(16,32,48)' '" + png + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  // The raw string is closed and reopened to insert the file paths. The values test the formats:
  // 60000 fits 16 unsigned bits but not signed ones, and -2.5 needs a sign and a fraction. Load
  // stands before the size calls in the printf arguments, and the expected sizes are those of the
  // loaded file.
  unitptr u = Prog(R"(#import <zelvision>
method main() {
  CImage p(8);
  printf("png %d %d %d %d\n", p.load(")" + png + R"(", "PNG"), p.width(), p.height(), p.channels());
  printf("rgb %g %g %g\n", p.getPixel(3, 2, 0), p.getPixel(3, 2, 1), p.getPixel(3, 2, 2));
  CImage m(16, 5, 4, 2);
  m.setPixel(4, 3, 1, 60000);
  m.setChannelInfo("second", 1);
  printf("mtx %d\n", m.save(")" + dir + R"(/m.mtx", "MTX"));
  CImage mm(16);
  printf("mtx back %d %d %d %d %g\n", mm.load(")" + dir + R"(/m.mtx", "MTX"), mm.width(), mm.height(), mm.channels(), mm.getPixel(4, 3, 1));
  CImage g(32, 3, 2, 1);
  g.setPixel(2, 1, 0, -2.5);
  printf("gipl %d\n", g.save(")" + dir + R"(/g.gipl", "GIPL"));
  CImage gg(32);
  printf("gipl back %d %d %d %g\n", gg.load(")" + dir + R"(/g.gipl", "GIPL"), gg.width(), gg.height(), gg.getPixel(2, 1, 0));
  printf("missing %d\n", gg.load(")" + dir + R"(/none.mtx", "MTX"));
}
)");
  ASSERT_NE(u, nullptr);
  std::string out = Run(u);
  for (const char* e : {"png 1 4 3 3\n", "rgb 16 32 48\n", "mtx 1\n", "mtx back 1 5 4 2 60000\n", "gipl 1\n",
                        "gipl back 1 3 2 -2.5\n", "missing 0\n"})
    EXPECT_NE(out.find(e), std::string::npos) << e << " in:\n" << out;
}

// An output object pin takes a copy of the program's image; an input shows
// the pin's image, and a global that keeps it keeps a copy of its own.
TEST_F(VisionProgram, ObjectsOnPins) {
  // The global is made once in init and gains 7 at pixel (1, 0) with each run of main, so the pin
  // must show 7 and then 14.
  unitptr maker = Prog(R"(#import <zelvision>
CImage made;
void init() { made = CImage(8, 4, 4, 1); }
method main(out CImage o "an image") {
  made.setPixel(1, 0, 0, made.getPixel(1, 0, 0) + 7);
  o = made;
}
)");
  ASSERT_NE(maker, nullptr);
  EXPECT_STREQ(fmt_of_f(maker->out[0]), "<zelvision.CImage>");
  // One output vector of 4 * 4 bytes, matching the 8-bit image of the maker; element 1 is pixel
  // (1, 0).
  unitptr fix = vt::Fn<vt::FixPins>("CImageToFixPins")(4, 4, 1, 0, host.u);
  ASSERT_NE(fix, nullptr);
  ASSERT_GE(join(maker, fix, out_[0], in_[0], 0, 0), 0);
  for (int run = 1; run <= 2; ++run) {
    Run(maker);
    void* img = Pin(maker, true, 0)->val;
    ASSERT_NE(img, nullptr);
    ASSERT_EQ(exec_unit(fix), 0);
    EXPECT_EQ(static_cast<unsigned char*>(Pin(fix, true, 0)->val)[1], 7 * run);
    EXPECT_EQ(Pin(maker, true, 0)->val, img);  // the second copy goes into the same image
  }

  // One float vector makes the image; the second input field holds its width 2 and height 1,
  // matching the two values 3 and 4.
  unitptr source = vt::Fn<vt::DynPins>("DynPinsToCImage")(1, 1, host.u);
  ASSERT_NE(source, nullptr);
  *static_cast<float*>(Pin(source, false, 1, 0)->val) = 2;
  *static_cast<float*>(Pin(source, false, 1, 1)->val) = 1;
  vt::SetDynInput<float>(Pin(source, false, 0), {3, 4});
  ASSERT_EQ(exec_unit(source), 0);
  unitptr reader = Prog(R"(#import <zelvision>
CImage kept;
method main(in CImage i, out float sum) {
  sum = i.getPixel(0, 0, 0) + i.getPixel(1, 0, 0);
  kept = i;
}
method later(out float v) { v = kept.getPixel(1, 0, 0); }
)");
  ASSERT_NE(reader, nullptr);
  ASSERT_GE(join(source, reader, out_[0], in_[0], 0, 0), 0);
  Run(reader);
  EXPECT_EQ(*static_cast<float*>(Pin(reader, true, 0)->val), 7.0f);
  // The source's image changes and goes away: the global kept a copy.
  vt::SetDynInput<float>(Pin(source, false, 0), {30, 40});
  ASSERT_EQ(exec_unit(source), 0);
  remove_unit(source);
  // The second method is a unit of its own inside the program unit. It has to run after main,
  // which sets the global it reads, and gives 4 rather than 40 if the copy is independent.
  unitptr later = find_unit_by_name("later", reader, 0);
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(exec_unit(later), 0);
  EXPECT_EQ(*static_cast<float*>(Pin(later, true, 0)->val), 4.0f);
}

TEST_F(VisionProgram, ProgramsAndObjectsKeepTheLibraryInUse) {
  void* h = vt::Library();
  // The count belongs to the whole process, so the test compares differences and not absolute
  // numbers.
  int before = vok_library_in_use(h);
  unitptr u = Prog("#import <zelvision>\nCImage g;\nvoid init() { g = CImage(8, 2, 2, 1); }\nmethod main() {}\n");
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(vok_library_in_use(h), before + 2);  // the program and its object
  remove_unit(u);
  EXPECT_EQ(vok_library_in_use(h), before);
  // An image on a pin of another unit counts as well.
  unitptr holder = primitive_unit(VOK_OUT, VOK_TYPED, "zelvision.CImage", VOK_HOST, host.u);
  ASSERT_NE(holder, nullptr);
  // The pin takes over the image: removing the unit releases it, which the last count confirms.
  Pin(holder, true, 0)->val = new CImage<float>(1, 1, 1);
  EXPECT_EQ(vok_library_in_use(h), before + 1);
  remove_unit(holder);
  EXPECT_EQ(vok_library_in_use(h), before);
}

}  // namespace
