// The folder library's records and units: the icon table, the pin type's
// hooks and the converter and filter units
// run through the runtime.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "vision_test_util.h"
#include "vok_zelvision.h"

namespace {

using vt::Fn;
using vt::Pin;

using Img8 = CImage<unsigned char>;
using Img16 = CImage<unsigned short>;
using Img32 = CImage<float>;

// Exercises the library through its exported symbols: it looks up records, hooks and unit
// constructors by name, makes units in the fixture's host container, fills their input pins, runs
// them with exec_unit and reads the output pins. Runtime messages are collected one by one, so
// tests can count warnings as well as find them. Two tests go through the editor's icons instead
// and answer the dialogs from a script. Depth codes differ by constructor: the converters use 0
// for bytes and 1 for float, the filters 0, 1 and 2 for 8, 16 and 32 bits.
std::vector<std::string> g_said;
void keep(const char* t) { g_said.push_back(t ? t : ""); }
// Counts messages that contain the text, not occurrences: a message that holds it twice adds 1.
int Said(const std::string& part) {
  int n = 0;
  for (const std::string& s : g_said) n += s.find(part) != std::string::npos;
  return n;
}

// GoogleTest makes a new fixture object for each test, so the tests share no units. The host is
// destroyed after TearDown, when the error handler is already reset.
class Vision : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(vt::Library(), nullptr);
    g_said.clear();
    set_vok_errorhandler(keep, nullptr);
    vok_clear_exception();
  }
  // Clears the exception too, because some tests end with one still set.
  void TearDown() override {
    set_vok_errorhandler(nullptr, nullptr);
    vok_clear_exception();
  }
  vt::Host host;
};

TEST_F(Vision, FolderRecordsAndIconDefinitions) {
  // The rows follow the order of the two arrays below, and a row with a null definition ends the
  // table, which is why index 6 is read after six icons.
  auto* rows = Fn<ZelIconRow>("gasIconsOfFolder_zelvision");
  ASSERT_NE(rows, nullptr);
  const char* icons[] = {"CImageToPins", "PinsToCImage", "display_image", "HSI_RGB_Filter", "ConvolutionFilter",
                         "CortLayerFilter"};
  const char* labels[] = {"CImage|to|pins", "pins|to|CImage", "display_image", "HSI<>RGB|Filter",
                          "Convolution|Filter", "Cortical|Layer"};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(icons[i]);
    EXPECT_STREQ(rows[i].folder, "zelvision");
    EXPECT_STREQ(rows[i].icon, icons[i]);
    auto* def = Fn<VokIconDef_>(("ICONDEF_" + std::string(icons[i])).c_str());
    // Compares addresses: the table must refer to the exported record itself, not to an equal
    // copy.
    EXPECT_EQ(rows[i].def, def);
    ASSERT_NE(def, nullptr);
    EXPECT_STREQ(def->label, labels[i]);
    EXPECT_NE(def->fun1, nullptr);
    EXPECT_NE(def->fun2, nullptr);
    EXPECT_EQ(def->hook, nullptr);
  }
  EXPECT_EQ(rows[6].def, nullptr);
  EXPECT_STREQ(Fn<VokIconDef_>("ICONDEF_ConvolutionFilter")->manpage, "ConvolutionFilter");
  EXPECT_STREQ(Fn<ZelVersionRecord>("Zel_V_of_zelvision")->vok, "7.9 17/07/02 ZV");
  FolderSlot* slot = ZelFindFolderByName("zelvision");
  ASSERT_NE(slot, nullptr);
  // The editor's own search has to arrive at the same record as the symbol lookup.
  EXPECT_EQ(searchFolderForDef("ConvolutionFilter", ZelFolderIndex(slot)), Fn<VokIconDef_>("ICONDEF_ConvolutionFilter"));
  // The library names no function of its own beside these.
  EXPECT_EQ(Fn<void>("_ZelInit_zelvision"), nullptr);
  EXPECT_EQ(Fn<void>("_ZelFini_zelvision"), nullptr);
}

TEST_F(Vision, ExportsOnlyItsOwnNames) {
  Dl_info info{};
  // The address of a known symbol leads to the file it was loaded from, so nm examines the very
  // library under test.
  ASSERT_NE(dladdr(Fn<void>("CLASSES_zelvision"), &info), 0);
  std::string cmd = std::string("nm -D --defined-only ") + info.dli_fname;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[512];
  int n = 0;
  while (std::fgets(line, sizeof line, p)) {
    char addr[64], kind[8], name[400];
    // A line needs address, kind and name; others are skipped. The widths leave one byte in each
    // buffer for the terminator.
    if (std::sscanf(line, "%63s %7s %399s", addr, kind, name) != 3) continue;
    std::string s = name;
    ++n;
    // The class library's records and wrappers, and the grabbers' tables.
    bool classLibrary = false;
    // Finding the prefix from position 0 backwards tests whether the name starts with it.
    for (const char* prefix : {"CColormap_", "CsimpleMedian_", "CCombineChannel_", "CNormalizeRGB_", "CDistance_",
                               "CThreshold_", "CGenericConvolution_", "CSelectChannel_", "CYuv2Rgb_", "vflg_",
                               "usbvflg_"})
      classLibrary = classLibrary || s.rfind(prefix, 0) == 0;
    EXPECT_TRUE(classLibrary || s.rfind("CImage", 0) == 0 || s.rfind("ICONDEF_", 0) == 0 || s.find("zelvision") != std::string::npos ||
                s.find("display_image") != std::string::npos || s.find("Filter") != std::string::npos ||
                s.find("Pins") != std::string::npos || s.rfind("vision_type_", 0) == 0 || s == "gasVisionPinTypes")
        << s;
    // Needed beside the list above, which accepts names that merely contain a word such as Filter;
    // a mangled C++ name could pass there.
    EXPECT_NE(s.rfind("_Z", 0), 0u) << "C++ symbol exported: " << s;
  }
  pclose(p);
  // A lower bound on the count, so that a failed or empty nm listing does not pass the test.
  EXPECT_GT(n, 80);
}

TEST_F(Vision, PinTypeHooks) {
  // The copy hook takes the destination first and returns the image that holds the result, which
  // is a new one when the destination is null.
  auto copy = Fn<void*(void*, void*)>("CImage_COPY_CImage");
  auto compatible = Fn<int(void*, void*)>("CImage_COMPATIBLE_CImage");
  auto release = Fn<void(void*)>("CImage_FREE_CImage");
  auto describe = Fn<const char*(void*)>("CImage_DESCRIBE_CImage");
  auto* src = new Img16(100, 80, 3);
  src->setPixel(5, 6, 2, 777);
  // Into null: a new image with planes of its own.
  auto* fresh = static_cast<Img16*>(copy(nullptr, src));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->width(), 100);
  EXPECT_EQ(fresh->channels(), 3);
  EXPECT_EQ(fresh->getPixel(5, 6, 2), 777);
  EXPECT_NE(fresh->getChannelPtr(0), src->getChannelPtr(0));
  // Into an existing image of other size and channels.
  auto* small = new Img16(10, 10, 1);
  EXPECT_EQ(copy(small, src), small);
  EXPECT_EQ(small->width(), 100);
  EXPECT_EQ(small->height(), 80);
  EXPECT_EQ(small->channels(), 3);
  // A null source leaves the destination as it is and returns it.
  EXPECT_EQ(copy(small, nullptr), small);
  EXPECT_EQ(copy(nullptr, nullptr), nullptr);
  // The source is released before the copy is read again, which shows that the copy does not
  // depend on its planes.
  release(src);
  EXPECT_EQ(fresh->getPixel(5, 6, 2), 777);
  auto* bytes = new Img8(1, 1, 1);
  auto* floats = new Img32(1, 1, 1);
  // Different depths are incompatible, while null goes with either side. Size and channels do not
  // count.
  EXPECT_EQ(compatible(bytes, floats), 0);
  EXPECT_EQ(compatible(bytes, nullptr), 1);
  EXPECT_EQ(compatible(nullptr, floats), 1);
  EXPECT_EQ(compatible(fresh, small), 1);
  // An image of another depth is never written as the source's depth.
  EXPECT_EQ(copy(bytes, fresh), bytes);
  EXPECT_EQ(bytes->width(), 1);
  EXPECT_NE(std::string(describe(floats)).find("Depth    32 bit"), std::string::npos);
  release(nullptr);
  // The images go back through the library's hook. The source is not in the list because it was
  // released above.
  for (void* p : {static_cast<void*>(fresh), static_cast<void*>(small), static_cast<void*>(bytes),
                  static_cast<void*>(floats)})
    release(p);
}

TEST_F(Vision, ConverterShapes) {
  auto dyn = Fn<vt::DynPins>("CImageToDynPins");
  auto fix = Fn<vt::FixPins>("CImageToFixPins");
  auto toImage = Fn<vt::DynPins>("DynPinsToCImage");
  struct Case {
    // A negative count is taken by its absolute value and a large one is cut: 300 gives 251
    // outputs, -3 gives 3.
    int n, expect;
  } cases[] = {{300, 251}, {-3, 3}, {0, 0}, {2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    unitptr d = dyn(c.n, 1, host.u);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->nout, c.expect);
    EXPECT_EQ(d->ninp, 1);
    EXPECT_STREQ(vok_typename_of(Pin(d, false, 0)), "zelvision.CImage");
    if (c.expect) EXPECT_STREQ(fmt_of_f(d->out[0]), "<F>");
    unitptr f = fix(8, 8, c.n, 0, host.u);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->nout, c.expect);
    // The fixed outputs hold 8 * 8 = 64 bytes each.
    if (c.expect) EXPECT_STREQ(fmt_of_f(f->out[0]), "c64");
    unitptr p = toImage(c.n, 0, host.u);
    ASSERT_NE(p, nullptr);
    // One input field more than there are vectors, for width and height. Vectors stop at 250, so
    // 300 gives 250 + 1 = 251 fields and -3 gives 4.
    EXPECT_EQ(p->ninp, std::min(c.expect, 250) + 1);
    EXPECT_STREQ(fmt_of_f(p->inp[p->ninp - 1]), "s2");
    EXPECT_EQ(vt::ImageOn<unsigned char>(p, true).channels(), std::min(c.expect, 250));
    EXPECT_STREQ(p->label, "pins|to|CImage");
    EXPECT_STREQ(f->label, "CImage|to|pins");
  }
  // Without a host there is no unit, and the refusal is reported once.
  EXPECT_EQ(dyn(1, 0, nullptr), nullptr);
  EXPECT_EQ(Said("CImageToPins: illegal host unit!"), 1);
}

// The icon constructor picks the variant by the dialog's size.
TEST_F(Vision, CImageToPinsIconChoosesTheVariant) {
  auto* def = Fn<VokIconDef_>("ICONDEF_CImageToPins");
  // Ok alone keeps the defaults and gives one dynamic output. The second answer sets 8, 8 and 3,
  // which gives three outputs of 64 bytes.
  for (const char* answer : {"Ok", "0=8 1=8 2=3 Ok"}) {
    SCOPED_TRACE(answer);
    // The answer must be set before the icon is made, since making it opens the dialog.
    vok_script_answer("Create_Unit*", answer);
    unitptr icon = icon_unit(100, 100, "CImageToPins", nullptr, nullptr, nullptr, guRootIcon);
    ASSERT_NE(icon, nullptr) << (g_said.empty() ? "" : g_said.back());
    unitptr u = ZelWrappedUnit(icon);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(ZelIconRecord(icon)->def, def);
    if (std::string(answer) == "Ok") {
      EXPECT_EQ(u->nout, 1);
      EXPECT_STREQ(fmt_of_f(u->out[0]), "<C>");
    } else {
      EXPECT_EQ(u->nout, 3);
      EXPECT_STREQ(fmt_of_f(u->out[0]), "c64");
    }
    // The icon lies under the root icon and not in the host container, so the test has to remove
    // it itself.
    RemoveUnit(icon);
  }
  vok_script_clear();
}

// The display icon: its window is placed by the editor, its Parameters
// dialog sets the channel index pins.
TEST_F(Vision, DisplayIconFromItsDialogs) {
  // Both answers are set beforehand. The space in the title comes back as a tilde in the window's
  // placement text.
  vok_script_answer("Create_Unit*", "0=\"my image\" Ok");
  vok_script_answer("Parameters*", "0=2 1=0 2=1 Ok");
  testing::internal::CaptureStdout();
  unitptr icon = icon_unit(100, 100, "display_image", nullptr, nullptr, nullptr, guRootIcon);
  testing::internal::GetCapturedStdout();
  vok_script_clear();
  ASSERT_NE(icon, nullptr) << (g_said.empty() ? "" : g_said.back());
  unitptr u = ZelWrappedUnit(icon);
  ASSERT_NE(u, nullptr);
  auto* rec = static_cast<var_display_image_*>(u->object);
  EXPECT_STREQ(rec->pcTitle, "VOK:my~image");
  EXPECT_EQ(rec->iImgWidth, 80);
  EXPECT_EQ(rec->iMode, 1);
  ASSERT_EQ(u->ninp, 2);
  ASSERT_EQ(u->inp[1]->npins, 3);
  // The expected indices are 2, 0 and 1, as answered in the Parameters dialog: the formula gives 2
  // for k = 0 and k - 1 after that.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(*static_cast<float*>(Pin(u, false, 1, k)->val), k == 0 ? 2 : k - 1.0f);
  EXPECT_EQ(vok_find_window_from_u(u) != VOK_NO_WINDOW, true);
  EXPECT_NE(u->flags & VOK_F_THREAD_SAFE, 0u);
  RemoveUnit(icon);
}

TEST_F(Vision, DynamicOutputsShowThePlanes) {
  unitptr u = Fn<vt::DynPins>("CImageToDynPins")(3, 1, host.u);
  ASSERT_NE(u, nullptr);
  Img32& in = vt::ImageOn<float>(u, false);
  // One channel for three outputs: the first shows 64 values ending in 63, and the other two stay
  // empty.
  vt::Ramp(in, 8, 8, 1);
  ASSERT_EQ(exec_unit(u), 0);
  std::vector<float> out0 = vt::DynValues<float>(Pin(u, true, 0));
  ASSERT_EQ(out0.size(), 64u);
  EXPECT_EQ(out0[63], 63.0f);
  EXPECT_EQ(static_cast<vok_dynarray*>(Pin(u, true, 0)->val)->buf, in.getChannelPtr(0));  // no copy
  EXPECT_TRUE(vt::DynValues<float>(Pin(u, true, 1)).empty());
  EXPECT_TRUE(vt::DynValues<float>(Pin(u, true, 2)).empty());
  // The input's planes go away: the outputs still show the planes they were
  // given (the unit keeps a share of them) until the next run.
  in.resize(2, 2, 2);
  EXPECT_EQ(vt::DynValues<float>(Pin(u, true, 0))[63], 63.0f);
  ASSERT_EQ(exec_unit(u), 0);
  EXPECT_EQ(vt::DynValues<float>(Pin(u, true, 1)).size(), 4u);
  // Loaded values go into buffers of the runtime's own; the next run gives
  // them back to the runtime.
  std::string data = "V 1 3\n1: -\n1: F 4 1 2 3 4\n1: F 6 1 2 3 4 5 6\n1: F 0\n";
  FILE* fp = fmemopen(data.data(), data.size(), "r");
  ASSERT_EQ(u->load(fp, u), 0);
  std::fclose(fp);
  EXPECT_EQ(vt::DynValues<float>(Pin(u, true, 1)).size(), 6u);
  EXPECT_EQ(exec_unit(u), 0);
  EXPECT_EQ(vt::DynValues<float>(Pin(u, true, 1)).size(), 4u);
}

TEST_F(Vision, FixedOutputsCopyTruncateAndPad) {
  unitptr u = Fn<vt::FixPins>("CImageToFixPins")(8, 8, 3, 0, host.u);
  ASSERT_NE(u, nullptr);
  Img8& in = vt::ImageOn<unsigned char>(u, false);
  // Copied to int so that failures print numbers instead of characters.
  auto out = [&](int field) {
    auto* p = static_cast<const unsigned char*>(Pin(u, true, field)->val);
    return std::vector<int>(p, p + 64);
  };
  struct Case {
    int size, channels;
  } cases[] = {{4, 1}, {10, 2}, {8, 3}};
  // The 4 x 4 image fills 16 of 64 elements and the rest must be 0; 10 x 10 is cut after 64
  // pixels; 8 x 8 fits exactly. Outputs beyond the image's channels are 0. Values keep their low 8
  // bits: field 2, index 63 gives 263 - 256 = 7.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    vt::Ramp(in, c.size, c.size, c.channels);
    ASSERT_EQ(exec_unit(u), 0);
    for (int f = 0; f < 3; ++f) {
      std::vector<int> v = out(f);
      for (int i = 0; i < 64; ++i) {
        int pixels = c.size * c.size;
        int expect = f < c.channels && i < pixels ? (100 * f + i) & 0xff : 0;
        ASSERT_EQ(v[i], expect) << "field " << f << " value " << i;
      }
    }
  }
}

TEST_F(Vision, PinsToCImageTakesTruncatedSizeAndWarnsOnWrongLengths) {
  unitptr u = Fn<vt::DynPins>("DynPinsToCImage")(2, 1, host.u);
  ASSERT_NE(u, nullptr);
  *static_cast<float*>(Pin(u, false, 2, 0)->val) = 2.9f;
  *static_cast<float*>(Pin(u, false, 2, 1)->val) = 3.2f;
  // The sizes 2.9 and 3.2 become 2 and 3, so both vectors need 6 values. Pixel (1, 2) is element 2
  // * 2 + 1 = 5, which is 6 in the first vector.
  vt::SetDynInput<float>(Pin(u, false, 0), {1, 2, 3, 4, 5, 6});
  vt::SetDynInput<float>(Pin(u, false, 1), {7, 8, 9, 10, 11, 12});
  ASSERT_EQ(exec_unit(u), 0);
  Img32& img = vt::ImageOn<float>(u, true);
  EXPECT_EQ(img.width(), 2);
  EXPECT_EQ(img.height(), 3);
  EXPECT_EQ(img.channels(), 2);
  EXPECT_EQ(img.getPixel(1, 2, 0), 6.0f);
  EXPECT_EQ(img.getPixel(0, 0, 1), 7.0f);
  EXPECT_EQ(Said("incoherent"), 0);
  // One vector of a wrong length: nothing changes, a warning at each run.
  vt::SetDynInput<float>(Pin(u, false, 1), {1, 2, 3, 4, 5});
  for (int run = 1; run <= 2; ++run) {
    EXPECT_EQ(exec_unit(u), 0);
    EXPECT_EQ(Said("PinsToCImage: incoherent dimension of input pins!"), run);
  }
  EXPECT_EQ(img.getPixel(0, 0, 1), 7.0f);
  // A negative size is no image size.
  *static_cast<float*>(Pin(u, false, 2, 0)->val) = -2;
  *static_cast<float*>(Pin(u, false, 2, 1)->val) = -3;
  // Now both vectors have 6 values and -2 * -3 is 6 as well, so comparing lengths with the product
  // would accept the sizes; the sign must be refused separately.
  vt::SetDynInput<float>(Pin(u, false, 1), {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(exec_unit(u), 0);
  EXPECT_EQ(Said("incoherent"), 3);
  EXPECT_EQ(img.width(), 2);
}

TEST_F(Vision, ConvolutionFilterModes) {
  auto make = Fn<vt::Convolution>("ConvolutionFilter");
  // With 0 the unit makes the mask from its scalar pins, with 1 it takes the mask pin. The
  // settings describe the same mean mask, so the expected pixels are the same in both cases.
  for (int external : {0, 1}) {
    SCOPED_TRACE(external);
    unitptr u = make(1, 3, 0, 0, 1, external, host.u);  // 16-bit pixels
    ASSERT_NE(u, nullptr);
    vt::ImageOn<unsigned short>(u, false).resize(4, 4, 1);
    // Cleared so that the 90 set next is the one value that is not zero.
    vt::ImageOn<unsigned short>(u, false).clear(-1);
    vt::ImageOn<unsigned short>(u, false).setPixel(1, 1, 0, 90);
    float* mask = static_cast<float*>(Pin(u, false, 2)->val);
    for (int i = 0; i < 9; ++i) mask[i] = 1.0f / 9;
    float* scalars[3];
    for (int k = 0; k < 3; ++k) scalars[k] = static_cast<float*>(Pin(u, false, 1, k)->val);
    *scalars[0] = 9;  // Avarage
    *scalars[1] = 0;
    *scalars[2] = 1;
    testing::internal::CaptureStdout();
    ASSERT_EQ(exec_unit(u), 0);
    std::string out = testing::internal::GetCapturedStdout();
    size_t lines = 0;
    for (size_t at = out.find("Filter: "); at != std::string::npos; at = out.find("Filter: ", at + 1)) ++lines;
    // Making the mask prints three lines for size 3; an external mask prints none.
    EXPECT_EQ(lines, external ? 0u : 3u) << out;
    Img16& res = vt::ImageOn<unsigned short>(u, true);
    ASSERT_EQ(res.width(), 4);
    // The average is 90 / 9 = 10, with a tolerance of 1 for the rounding to integer pixels. The
    // window of the opposite corner does not reach pixel (1, 1), so it stays 0.
    EXPECT_NEAR(res.getPixel(0, 0, 0), 10, 1);  // 90 once in the clamped 3 x 3 window
    EXPECT_EQ(res.getPixel(3, 3, 0), 0);
  }
}

// A generated mask does not go into the vector of the unit that writes the
// mask input.
TEST_F(Vision, InternalMaskIsNotWrittenIntoAWiredVector) {
  unitptr u = Fn<vt::Convolution>("ConvolutionFilter")(2, 3, 0, 0, 1, 0, host.u);
  unitptr src = primitive_unit(VOK_OUT, VOK_FLOAT, 9, VOK_HOST, host.u);
  ASSERT_NE(u, nullptr);
  ASSERT_NE(src, nullptr);
  // Joined to field 2, the mask, though the unit is set to make its own. The joined pin shows the
  // source's vector, so writing the mask there would change the 5s.
  ASSERT_GE(join(src, u, out_[0], in_[2], 0, 0), 0);
  float* theirs = static_cast<float*>(Pin(src, true, 0)->val);
  for (int i = 0; i < 9; ++i) theirs[i] = 5;
  vt::ImageOn<float>(u, false).resize(3, 3, 1);
  *static_cast<float*>(Pin(u, false, 1, 2)->val) = 1;  // zoom
  testing::internal::CaptureStdout();
  EXPECT_EQ(exec_unit(u), 0);
  testing::internal::GetCapturedStdout();
  for (int i = 0; i < 9; ++i) EXPECT_EQ(theirs[i], 5.0f);
}

TEST_F(Vision, FilterExceptionsBecomeRuntimeExceptions) {
  unitptr u = Fn<vt::TwoInts>("CortLayerFilter")(2, 2, host.u);
  ASSERT_NE(u, nullptr);
  float* w = static_cast<float*>(Pin(u, false, 1)->val);
  w[0] = 1;
  w[1] = 3;
  // Pixel (1, 0) has index 1 and holds 1 in channel 0 and 101 in channel 1. With weights 1 and 3
  // the filter gives (1 + 303) / 4 = 76, a mean divided by the sum of the weights.
  vt::Ramp(vt::ImageOn<float>(u, false), 2, 2, 2);
  ASSERT_EQ(exec_unit(u), 0);
  Img32& res = vt::ImageOn<float>(u, true);
  EXPECT_EQ(res.channels(), 1);
  EXPECT_EQ(res.getPixel(1, 0, 0), (1 * 1 + 3 * 101) / 4.0f);
  // Three channels, two weights.
  vt::Ramp(vt::ImageOn<float>(u, false), 2, 2, 3);
  // The library's C++ exception has to arrive as a return code with a type and text, not pass
  // through exec_unit.
  EXPECT_EQ(exec_unit(u), VOK_EXEC_EXCEPTION);
  EXPECT_STREQ(vok_errtype(), "CImageException:");
  EXPECT_NE(std::string(vok_errtext()).find("2 weights given for 3 channels"), std::string::npos) << vok_errtext();
  vok_clear_exception();
  // External mask missing: a mask of size 3 with a 2-element dynamic vector.
  unitptr c = Fn<vt::Convolution>("ConvolutionFilter")(2, 0, 0, 0, 1, 1, host.u);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(exec_unit(c), 0);  // a 0 x 0 mask clears the output
  // An image of another depth at the input.
  unitptr h = Fn<vt::TwoInts>("HSI_RGB_Filter")(0, 1, host.u);
  ASSERT_NE(h, nullptr);
  auto release = Fn<void(void*)>("CImage_FREE_CImage");
  // The old image is released first, because overwriting the pin's pointer would lose it. The new
  // one has 32 bits where the unit was made for 8.
  release(Pin(h, false, 0)->val);
  Pin(h, false, 0)->val = new Img32(2, 2, 3);
  EXPECT_EQ(exec_unit(h), VOK_EXEC_EXCEPTION);
  EXPECT_STREQ(vok_errtype(), "badarg");
}

TEST_F(Vision, FilterUnitsForEachDepth) {
  for (int depth : {0, 1, 2}) {
    SCOPED_TRACE(depth);
    unitptr h = Fn<vt::TwoInts>("HSI_RGB_Filter")(depth, 0, host.u);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(h->object, nullptr);
    void* img = Pin(h, false, 0)->val;
    ASSERT_NE(img, nullptr);
    // The cast to the byte image serves just to ask for depth and channels; no pixel is read
    // through it.
    EXPECT_EQ(static_cast<Img8*>(img)->depth(), depth == 0 ? 8 : depth == 1 ? 16 : 32);
    EXPECT_EQ(static_cast<Img8*>(img)->channels(), 0);
    // A new unit's image has no channels, and running on it must succeed without an exception.
    EXPECT_EQ(exec_unit(h), 0);
  }
  // A depth code the dialogs do not offer: a unit without images or methods.
  unitptr odd = Fn<vt::TwoInts>("CortLayerFilter")(5, 1, host.u);
  // The unit itself exists, but its object and the image on its input pin are null.
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->object, nullptr);
  EXPECT_EQ(Pin(odd, false, 0)->val, nullptr);
}

}  // namespace
