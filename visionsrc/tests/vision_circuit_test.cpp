// A circuit with the image folder, made in a headless editor and saved with
// its "{folders}" section, then run by the editor in batch mode: a program
// unit makes pixels, PinsToCImage makes the image, ConvolutionFilter filters
// it with an outside 3 x 3 box, CImageToPins (fixed) hands it to a program
// unit that prints the sums.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "canvas/selection.h"
#include "model/wires.h"
#include "shell/circuit_file.h"
#include "vision_test_util.h"

namespace {

// Makes one quoted script answer of a text by putting a backslash before each quote and backslash:
// a"b becomes "a\"b". The program sources below hold quoted pin names and \n, which would
// otherwise end the answer early or change.
std::string Quote(const std::string& text) {
  std::string q = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + "\"";
}

// Gathers the error handler's messages over the whole test, so that a failed check can print them.
std::string g_said;
void keep(const char* t) { g_said += t ? t : ""; }

// The answer is registered before icon_unit, so that it is ready when the creation asks for it. A
// failure is only recorded here; the caller must check for null before using the icon.
unitptr Make(const char* type, const std::string& answer, int x, int y) {
  vok_script_answer("Create_Unit*", answer.c_str());
  unitptr icon = icon_unit(x, y, type, nullptr, nullptr, nullptr, guRootIcon);
  EXPECT_NE(icon, nullptr) << type << ": " << g_said;
  return icon;
}

// out and in are pin indexes of the units inside the icons, so both icons must exist and have
// those pins.
unitptr Wire(unitptr a, unitptr b, int out, int in, int mode = 2) {
  unitptr w = wire_unit(a, b, ZelWrappedUnit(a)->out[out], ZelWrappedUnit(b)->inp[in], 0, mode, guRootIcon);
  EXPECT_NE(w, nullptr) << g_said;
  return w;
}

// The circuit comes first, then the data, then the end mark; ExpectRoundTrip reads the parts back
// in this order.
std::string SaveRoot() {
  return zt::Written([&](FILE* out) {
    ZelSaveCircuit(out, guRootIcon);
    SaveData(out, guRootIcon);
    std::fputs("\n##_____END_OF_VOKFILE_____\n", out);
  });
}

// Read back in the editor, a saved circuit is saved to the same text.
void ExpectRoundTrip(const std::string& text) {
  // fmemopen reads from this buffer directly, so the copy has to live until fclose.
  std::string copy = text;
  FILE* fp = fmemopen(copy.data(), copy.size(), "r");
  load_icon_unit(fp, guRootIcon);
  ASSERT_EQ(VokDataFileFollows(fp, guRootIcon), 1);
  EXPECT_EQ(ZelLoadDataIntoCircuit(fp, guRootIcon), 1);
  std::fclose(fp);
  for (unitptr i = guRootIcon->first; i; i = i->next) EXPECT_FALSE(isDummyIcon(i));
  EXPECT_EQ(SaveRoot(), text);
  ASSERT_EQ(ZelEmptyRootIcon(guRootIcon), 1);
  guSelectedIcon = nullptr;
}

// step is kept between runs and raised before use, so the first run fills the pixels with 1 to 16
// and each later run adds 1 to all of them.
const char kSource[] = R"(int step;
method main(out float pix[] "pixels", out float w "width", out float h "height", out float mask[9] "mask") {
  int i;
  step++;
  resize(pix, 16);
  for (i = 0; i < 16; i++) pix[i] = i + step;
  w = 4;
  h = 4;
  for (i = 0; i < 9; i++) mask[i] = 1;
})";

// v[0] is a corner, where edges are repeated, and v[5] an inner pixel with a full window.
const char kSink[] = R"(method main(in float v[16] "filtered") {
  float s = 0;
  int i;
  for (i = 0; i < 16; i++) s = s + v[i];
  printf("sums %g %g %g\n", s, v[0], v[5]);
})";

// The box filter by hand: the sum of the 3 x 3 window, the edges repeated.
std::string Expected(int step) {
  // Clamps the coordinates to 0 .. 3, which repeats the edge pixels. At step 1 the corner window
  // sums to 15 + 9 = 24, the one at (1, 1) to 45 + 9 = 54, and the total is 1224.
  auto pixel = [&](int x, int y) {
    x = x < 0 ? 0 : x > 3 ? 3 : x;
    y = y < 0 ? 0 : y > 3 ? 3 : y;
    return 4 * y + x + step;
  };
  int out[16], total = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      int s = 0;
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) s += pixel(x + i, y + j);
      out[4 * y + x] = s;
      total += s;
    }
  char b[100];
  std::snprintf(b, sizeof b, "sums %d %d %d\n", total, out[0], out[5]);
  return b;
}

TEST(VisionCircuit, RunsInTheEditor) {
  ASSERT_NE(vt::Library(), nullptr);
  set_vok_errorhandler(keep, nullptr);
  ASSERT_EQ(ZelEmptyRootIcon(guRootIcon), 1);
  unitptr source = Make("prog_unit", "0=" + Quote(kSource) + " Ok", 40, 300);
  unitptr toImage = Make("PinsToCImage", "0=1 1=1 Ok", 140, 300);
  unitptr filter = Make("ConvolutionFilter", "0=2 1=3 2=1 Ok", 240, 300);
  unitptr toPins = Make("CImageToPins", "0=4 1=4 2=1 3=1 Ok", 340, 300);
  unitptr sink = Make("prog_unit", "0=" + Quote(kSink) + " Ok", 440, 300);
  vok_script_clear();
  ASSERT_TRUE(source && toImage && filter && toPins && sink);
  EXPECT_STREQ(fmt_of_f(ZelWrappedUnit(filter)->inp[2]), "f9");
  Wire(source, toImage, 0, 0);
  // Width and height share input pin 1 of PinsToCImage: the first wire connects to its element 0,
  // the second to its element 1.
  unitptr w = Wire(source, toImage, 1, 1, 0);
  ASSERT_GE(AddConnectionFromTo(ZelWireRecord(w), 0, 0, w), 0);
  unitptr h = Wire(source, toImage, 2, 1, 0);
  ASSERT_GE(AddConnectionFromTo(ZelWireRecord(h), 0, 1, h), 0);
  Wire(toImage, filter, 0, 0);
  Wire(source, filter, 3, 2);
  Wire(filter, toPins, 0, 0);
  Wire(toPins, sink, 0, 0);

  std::string dir = zt::TempDir("vision_circuit");
  std::string text = SaveRoot();
  EXPECT_NE(text.find(std::string("{folders}\n  +zelvision  ") + ZEL_VISION_LIBRARY), std::string::npos) << text;
  zt::WriteFile(dir + "/images.VOK", text);
  ASSERT_EQ(ZelEmptyRootIcon(guRootIcon), 1);
  ExpectRoundTrip(text);
  // One icon of each type, saved and read back.
  vok_script_answer("Parameters*", "0=2 1=1 2=0 Ok");
  testing::internal::CaptureStdout();
  for (const char* type : {"display_image", "HSI_RGB_Filter", "CortLayerFilter", "CImageToPins", "PinsToCImage",
                           "ConvolutionFilter"})
    Make(type, "Ok", 100, 100);
  std::string units = SaveRoot();
  ASSERT_EQ(ZelEmptyRootIcon(guRootIcon), 1);
  ExpectRoundTrip(units);
  testing::internal::GetCapturedStdout();
  vok_script_clear();
  EXPECT_NE(units.find("\nP "), std::string::npos);
  EXPECT_NE(units.find("zoom: 1\n"), std::string::npos);
  // Starting inputs for the circuit reader's fuzzer, when asked for.
  if (const char* seeds = std::getenv("ZEL_CFILE_FUZZ_INPUTS")) {
    // Puts a fixed file name in place of this build's library string, so that the seed files do
    // not depend on it.
    auto portable = [](std::string t) {
      size_t at = t.find(ZEL_VISION_LIBRARY);
      if (at != std::string::npos) t.replace(at, std::strlen(ZEL_VISION_LIBRARY), "zel_zelvision.so");
      return t;
    };
    zt::WriteFile(std::string(seeds) + "/images.VOK", portable(text));
    zt::WriteFile(std::string(seeds) + "/units.VOK", portable(units));
  }
  set_vok_errorhandler(nullptr, nullptr);

  zt::Run r = zt::RunZel(dir, {"-hide", "-x", "3", "-i", "images.VOK"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The three lines must follow each other without a gap. Their totals are 1224, 1368 and 1512:
  // one more in every pixel adds 9 to each of 16 sums.
  std::string want = Expected(1) + Expected(2) + Expected(3);
  EXPECT_NE(r.out.find(want), std::string::npos) << "want:\n" << want << "got:\n" << r.out << "\nstderr:\n" << r.err;
  EXPECT_NE(r.err.find("3 steps completed."), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("Filter: "), std::string::npos);  // an outside mask: no generator
}

}  // namespace
