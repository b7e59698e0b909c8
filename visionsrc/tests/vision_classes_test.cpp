// The filter, colour-map and grabber classes and the free functions in a
// program unit of a circuit run by the editor in batch mode: every class for
// every depth code it accepts, compared with the same calls made directly;
// the refusals; grabs from recorded sources.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CColorFilters.h"
#include "CColormap.h"
#include "CCombineChannel.h"
#include "CConvolution.h"
#include "CConvolutionFilter.h"
#include "CHsiRgbFilter.h"
#include "CImageTVGrab.h"
#include "CImageUSBGrab.h"
#include "CMedianFilter.h"
#include "CSelectChannel.h"
#include "CShadingFilter.h"
#include "pixel_traits.h"
#include "vfl_test_source.h"
#include "shell/circuit_file.h"
#include "vision_test_util.h"

namespace {

// Escapes quotes and backslashes so that a whole program fits in one quoted answer; the \n inside
// its printf texts becomes \\n and is restored when the answer is read.
std::string Quote(const std::string& text) {
  std::string q = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + "\"";
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. from must not be empty, or the loop would not end.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

// Program text of each class's use; CODE stands for the depth code, `a` is
// the filled input, `o` the output.
struct Use {
  // Also the key that selects the branch in Direct, and part of the generated function's name and
  // of the output tag.
  const char* cls;
  bool plain;  // a CFilter class: also the codes 0 and below
  const char* text;
};
// Each entry needs a branch in Direct with the same settings, given there by enum names: operation
// 2 is OP_MAX, colour-map type 9 is CMAP_DIRECT, Sobel direction 1 is DIR_Y. Without a branch the
// direct output would stay at 1 x 1 x 1. The texts share the names f, a and o, which Program
// relies on.
const Use kUses[] = {
    {"CMedianFilter", false, "CMedianFilter f(CODE); f.setInput(a); f.setOutput(o); f.setNeighborhood(3); f.exec();"},
    {"CCombineChannel", false,
     "CCombineChannel f(CODE); f.setInput(a); f.setOutput(o); f.setOperation(2); f.selectChannel(\"X#X\"); f.exec();"},
    {"CNormalizeRGB", false, "CNormalizeRGB f(CODE); f.setInput(a); f.setOutput(o); f.exec();"},
    {"CDistance", false, "CDistance f(CODE); f.setInput(a); f.setOutput(o); f.exec();"},
    {"CThreshold", false, "CThreshold f(CODE); f.setInput(a); f.setOutput(o); f.exec();"},
    {"CGenericConvolution", false,
     "float m[9]; int i; for (i = 0; i < 9; i++) m[i] = i - 4; CGenericConvolution f(CODE); f.setInput(a); "
     "f.setOutput(o); f.setParameters(m, 0.5, 3, 3); f.selectChannel(\"#XX\"); f.exec();"},
    {"CGaussFilter", false, "CGaussFilter f(CODE); f.setInput(a); f.setOutput(o); f.setBandwidth(1.0); f.exec();"},
    {"CMeanFilter", false,
     "CMeanFilter f(CODE); f.setInput(a); f.setOutput(o); f.prohibitMMX(); f.setParameters(3, 5); f.exec();"},
    {"CSobelFilter", false,
     "CSobelFilter f(CODE, 3, 1); f.setInput(a); f.setOutput(o); f.exec(); f.setDirection(0); f.exec();"},
    {"CRankFilter", false,
     "CRankFilter f(CODE); f.setInput(a); f.setOutput(o); f.setNeighborhood(3); f.setRank(4); f.exec();"},
    {"CShadingFilter", false,
     "CShadingFilter f(CODE); f.setInput(a); f.setOutput(o); f.setSize(3); f.setConstant(10.0); f.exec();"},
    {"CSelectChannel", false, "CSelectChannel f(CODE); f.setInput(a); f.setOutput(o); f.selectChannel(\"X#X\"); f.exec();"},
    {"CColormap", false, "CColormap f(CODE, 1); f.setType(9); f.setInput(a); f.setOutput(o); f.exec();"},
    {"CsimpleMedian", true, "CsimpleMedian f(CODE, 1); f.exec(a, o);"},
    {"CHsiRgbFilter", true, "CHsiRgbFilter f(CODE, 0); f.exec(a, o);"},
    {"CConvolutionFilter", true, "float m[25]; CConvolutionFilter f(CODE, m, 5, 0, 0.0, 1.0, 0); f.exec(a, o);"},
    {"CYuv2Rgb", true, "CYuv2Rgb f(CODE, 1); f.exec(a, o);"},
};

// Values run from 0.5 to 199.5 and so fit every depth, while the half shows how a float is
// converted to an integer pixel. At (5, 4, 2) the sum 185 + 44 + 106 = 335 gives 135.5. The fill
// function in kHelpers repeats this formula and must change with it.
float Fill(int x, int y, int c) { return static_cast<float>((x * 37 + y * 11 + c * 53) % 200) + 0.5f; }

// The size 6 x 5 x 3 is the one the generated functions use, so both sides start from equal
// pixels.
template <typename T>
CImage<T> Filled() {
  CImage<T> a(6, 5, 3);
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x) a.setPixel(x, y, c, wrapPixel<T>(Fill(x, y, c)));
  return a;
}

// Writes the line that show prints in the program: size, then the values with x running fastest
// and the channel slowest. The two are compared as text, so spacing, order and the %g format must
// stay alike in both. A header of more than 63 characters would be cut by the buffer.
template <typename T>
std::string Show(const std::string& tag, const CImage<T>& o) {
  char b[64];
  std::snprintf(b, sizeof b, "%s %d %d %d:", tag.c_str(), o.width(), o.height(), o.channels());
  std::string s = b;
  for (int c = 0; c < o.channels(); ++c)
    for (int y = 0; y < o.height(); ++y)
      for (int x = 0; x < o.width(); ++x) {
        std::snprintf(b, sizeof b, " %g", static_cast<double>(static_cast<float>(o.getPixel(x, y, c))));
        s += b;
      }
  return s + "\n";
}

// Runs a default-constructed filter in the order the program texts use: images first, then the
// settings, then exec. The filter is gone on return and only o keeps the result. set is a generic
// lambda because the type of f changes with F and T.
template <typename T, template <class> class F, class Set>
void Framework(const CImage<T>& a, CImage<T>& o, Set&& set) {
  F<T> f;
  f.setInput(&a);
  f.setOutput(&o);
  set(f);
  f.exec();
}

// The direct calls of each use.
template <typename T>
void Direct(const std::string& cls, const CImage<T>& a, CImage<T>& o) {
  auto none = [](auto&) {};
  if (cls == "CMedianFilter") Framework<T, CMedianFilter>(a, o, [](auto& f) { f.setSize(3); });
  if (cls == "CCombineChannel")
    Framework<T, CCombineChannel>(a, o, [](auto& f) {
      f.setOperator(OP_MAX);
      f.selectChannel("X#X");
    });
  if (cls == "CNormalizeRGB") Framework<T, CNormalizeRGB>(a, o, none);
  if (cls == "CDistance") Framework<T, CDistance>(a, o, none);
  if (cls == "CThreshold") Framework<T, CThreshold>(a, o, none);
  if (cls == "CGenericConvolution")
    Framework<T, CGenericConvolution>(a, o, [](auto& f) {
      float m[9];
      for (int i = 0; i < 9; ++i) m[i] = static_cast<float>(i - 4);
      f.setParameters(m, 0.5f, 3, 3);
      f.selectChannel("#XX");
    });
  if (cls == "CGaussFilter") Framework<T, CGaussFilter>(a, o, [](auto& f) { f.setBandwidth(1.0f); });
  if (cls == "CMeanFilter") Framework<T, CMeanFilter>(a, o, [](auto& f) { f.setNeighborhood(3, 5); });
  if (cls == "CSobelFilter") {
    // Built by hand because width and direction go to the constructor. The same filter runs twice,
    // as in the program text, so the output compared is the one left after the change of
    // direction.
    CSobelFilter<T> f(3, CSobelFilter<T>::DIR_Y);
    f.setInput(&a);
    f.setOutput(&o);
    f.exec();
    f.setDirection(CSobelFilter<T>::DIR_X);
    f.exec();
  }
  if (cls == "CRankFilter")
    Framework<T, CRankFilter>(a, o, [](auto& f) {
      f.setSize(3);
      f.setRank(4);
    });
  if (cls == "CShadingFilter")
    Framework<T, CShadingFilter>(a, o, [](auto& f) {
      f.setSize(3);
      f.setConstant(10);
    });
  if (cls == "CSelectChannel") Framework<T, CSelectChannel>(a, o, [](auto& f) { f.selectChannel("X#X"); });
  if (cls == "CColormap") {
    CColormap<T> f(CMAP_PSEUDO);
    f.setType(CMAP_DIRECT);
    // a is const, so this filter is given a non-const CImage of its own.
    CImage<T> in = a;
    f.setInput(&in);
    f.setOutput(&o);
    f.exec();
  }
  if (cls == "CsimpleMedian") CsimpleMedian<T>(1).exec(&a, &o);
  if (cls == "CHsiRgbFilter") CHsiRgbFilter<T>(0).exec(&a, &o);
  if (cls == "CConvolutionFilter") {
    // The filter only gets a pointer to these 25 floats, so the vector must outlive exec.
    std::vector<float> mask(25);
    CConvolutionFilter<T> f(5, 0, 0, 1, 0);
    f.pfMask = mask.data();
    f.exec(&a, &o);
  }
  if (cls == "CYuv2Rgb") CYuv2Rgb<T>(true).exec(&a, &o);
}

// Tells the pixel depth a class works in for a code, or 0 if the class refuses the code. Code 0 is
// 32 for CsimpleMedian, a plain class, and refused by CMedianFilter. It is meant for the codes in
// kCodes: for a plain class it would also turn 12 into 32, although kCases shows that constructor
// refusing 12.
int DepthOfCode(int code, bool plain) {
  if (code == 8 || code == -1) return 8;
  if (code == 16 || code == -2) return 16;
  return plain || code == 32 || code == -3 ? 32 : 0;
}

// The expected line for one class and code. The code is part of the tag, so 8 and -1 are looked up
// as separate lines though both use 8-bit pixels. What the filters print themselves is captured
// and dropped, and o starts at 1 x 1 x 1, so the size in the line is the filter's doing.
template <typename T>
std::string DirectUse(const Use& u, int code) {
  CImage<T> a = Filled<T>(), o(1, 1, 1);
  testing::internal::CaptureStdout();
  Direct<T>(u.cls, a, o);
  testing::internal::GetCapturedStdout();
  return Show(std::string(u.cls) + " " + std::to_string(code), o);
}

// The import must come first, since the functions after it use the library's types. show prints no
// tag: each caller prints it just before, and the two together make one line of Show.
const char kHelpers[] = R"(#import <zelvision>
void fill(CImage a) {
  int x; int y; int c;
  for (c = 0; c < 3; c++) for (y = 0; y < 5; y++) for (x = 0; x < 6; x++) a.setPixel(x, y, c, ((x * 37 + y * 11 + c * 53) % 200) + 0.5);
}
void show(CImage o) {
  int x; int y; int c;
  printf(" %d %d %d:", o.width(), o.height(), o.channels());
  for (c = 0; c < o.channels(); c++) for (y = 0; y < o.height(); y++) for (x = 0; x < o.width(); x++) printf(" %g", o.getPixel(x, y, c));
  printf("\n");
}
)";

// Every result is printed behind a label that the test looks for. Where errtext is printed the
// format has no newline, because the text brings its own. selected() counts channels: 3 for the
// whole input, 1 after "X##", 2 once channel 2 is added. Assigning to held frees the image that fm
// was given, and exec must answer with badop. In grabs, device 3 has no source, so opening it must
// raise an exception.
const char kCases[] = R"(void cases() {
  char k[40]; char t[200];
  CImage a16(16, 6, 5, 3); fill(a16);
  CImage a8(8, 6, 5, 3); fill(a8);
  CImage o16(16); CImage o8(8);
  CMedianFilter m(-2); m.setInput(a16); m.setOutput(o16); m.exec();
  printf("median -2 gives depth %d\n", o16.depth());
  try { m.setInput(a8); } catch { errtype(k); errtext(t); printf("other depth: %s %s", k, t); }
  try { CMedianFilter bad(12); } catch { errtype(k); errtext(t); printf("code 12: %s %s", k, t); }
  try { CMedianFilter zero(0); } catch { errtype(k); errtext(t); printf("code 0: %s %s", k, t); }
  CImage f32(32, 6, 5, 3); fill(f32); CImage fo(32);
  CsimpleMedian sm(0, 1); sm.exec(f32, fo); printf("simple median code 0 gives depth %d\n", fo.depth());
  try { CsimpleMedian sb(12); } catch { errtype(k); errtext(t); printf("plain code 12: %s %s", k, t); }
  try { sm.exec(a8, o8); } catch { errtype(k); errtext(t); printf("plain other depth: %s %s", k, t); }
  CCombineChannel cc(8); cc.setInput(a8);
  printf("selected %d\n", cc.selected());
  cc.selectChannel("X##"); printf("selected %d\n", cc.selected());
  cc.selectChannel(2, 1); printf("selected %d\n", cc.selected());
  CSobelFilter s4(8, 4, 0); s4.setInput(a8); s4.setOutput(o8); s4.exec(); printf("sobel 4"); show(o8);
  CImage held(8, 4, 4, 1); CMedianFilter fm(8); fm.setInput(held); fm.setOutput(o8);
  held = CImage(8, 2, 2, 1);
  try { fm.exec(); } catch { errtype(k); errtext(t); printf("freed input: %s %s", k, t); }
  float shortMask[4]; CGenericConvolution gc(8);
  try { gc.setParameters(shortMask, 1.0, 3, 3); } catch { errtype(k); printf("short mask: %s\n", k); }
  try { CConvolutionFilter nomask(8); } catch { errtype(k); printf("no mask: %s\n", k); }
  float ref[3]; ref[0] = 10; ref[1] = 20; ref[2] = 30;
  try { CImage bad8 = DiffImage(a8, a8); } catch { errtype(k); printf("free function other depth: %s\n", k); }
  float res[1];
  CImage b = f32.deepCopy(); b.setPixel(1, 1, 0, 3.0);
  printf("DiffImage"); show(DiffImage(f32, b));
  CImage be = blob_emph(f32, ref, 2, 2); printf("blob_emph"); show(be);
  CImage hd = HistogramDistance(f32, ref, 0.5, 300.0, res); printf("HistogramDistance %g", res[0]); show(hd);
  CImage pd = PointerDistance(f32, ref, 0.0, 0.0, res); printf("PointerDistance"); show(pd);
}
void grabs() {
  char k[40]; char t[200];
  CImageTVGrab tv(40, 0, 0, 1, 0);
  CImage g8(8); CImage g16(16);
  tv.grab(g8); printf("tv"); show(g8);
  try { tv.grab(g16); } catch { errtype(k); errtext(t); printf("tv 16: %s %s", k, t); }
  tv.setsize(20);
  tv.grab(g8); printf("tv 20"); show(g8);
  CImageUSBGrab cam(32, 24, 1);
  CImage y8(8); CImage y16(16); CImage y32(32); int l;
  for (l = 0; l < 4; l++) {
    cam.grab(y8, l); printf("usb 8 %d", l); show(y8);
    cam.grab(y16, l); printf("usb 16 %d", l); show(y16);
    cam.grab(y32, l); printf("usb 32 %d", l); show(y32);
  }
  try { CImageTVGrab none(40, 0, 3); } catch { errtype(k); errtext(t); printf("no device: %s %s", k, t); }
}
)";

// The first six codes are two spellings of each depth; 0 and -7 are accepted by the plain classes
// only.
const int kCodes[] = {8, -1, 16, -2, 32, -3, 0, -7};

// One function per class, called with the filter's depth code and the
// code of its images.
std::string Program() {
  // The parts are joined so that every function stands before its first call: helpers, one
  // function per class, the cases, then main.
  std::string p = kHelpers;
  std::string calls;
  for (const Use& u : kUses) {
    // CODE becomes the parameter code, so one function serves all depth codes of its class.
    std::string fn = std::string("use") + u.cls;
    p += "void " + fn + "(int code, int image) {\n  CImage a(image, 6, 5, 3); fill(a); CImage o(image);\n  " +
         Replace(u.text, "CODE", "code") + "\n  printf(\"" + u.cls + " %d\", code); show(o);\n}\n";
    for (int code : kCodes) {
      int d = DepthOfCode(code, u.plain);
      // Refused codes get no call, as an uncaught error would end the program; kCases tries
      // refusals inside try blocks.
      if (!d) continue;
      // A plain class working in 32 bits gets an image made with code 32, whatever its own code:
      // useCsimpleMedian(-7, 32). Otherwise the image has the filter's code, as in
      // useCMedianFilter(-1, -1). With 13 framework classes at 6 codes and 4 plain ones at 8, main
      // makes 110 such calls.
      calls += "  " + fn + "(" + std::to_string(code) + ", " + std::to_string(u.plain && d == 32 ? 32 : code) + ");\n";
    }
  }
  p += kCases;
  return p + "method main() {\n" + calls + "  cases();\n  grabs();\n}\n";
}

vflt::Source TvSource() {
  vflt::Source s;
  s.width = 10;
  s.height = 6;
  s.count = 1;
  s.settings = "name TV card\nrate 100\n";
  // The frame number is ignored, so every grab sees the same picture and the run in the editor can
  // be compared with a later one made here. The largest value, 80 + 63 + 15 = 158 in channel 2,
  // does not wrap.
  s.pixel = [](int, int c, int x, int y) { return static_cast<unsigned char>(40 * c + 7 * x + 3 * y); };
  return s;
}

vflt::Source CamSource() {
  vflt::Source s;
  s.palette = VIDEO_PALETTE_YUV420P;
  s.width = 32;
  s.height = 24;
  s.count = 1;
  s.settings = "name Philips 740 webcam\nrate 100\n";
  // Also the same for every frame. Plane 0 reaches at most 20 + 186 + 23 = 229; in the other
  // planes the cast keeps the value modulo 256.
  s.pixel = [](int, int plane, int x, int y) { return static_cast<unsigned char>(plane == 0 ? 20 + 6 * x + y : 100 + 9 * plane * x - y); };
  return s;
}

// Repeats grabs() of the program with the same tags and order of calls, less the two refusals. The
// environment must name the sources before the call, because the grabbers open them here. The
// inner block ends the grabbers' lives before the stderr capture does, so anything they print
// while closing is caught too.
std::string DirectGrabs() {
  std::string s;
  testing::internal::CaptureStderr();
  {
    CImageTVGrab tv(40, 0, 0, 1, false);
    CImage<unsigned char> g8(1, 1, 1);
    tv.grab(g8);
    s += Show("tv", g8);
    tv.setsize(20, 0);
    tv.grab(g8);
    s += Show("tv 20", g8);
    CImageUSBGrab cam(32, 24, 1);
    CImage<unsigned char> y8(1, 1, 1);
    CImage<unsigned short> y16(1, 1, 1);
    CImage<float> y32(1, 1, 1);
    for (int l = 0; l < 4; ++l) {
      cam.grab(&y8, l);
      s += Show("usb 8 " + std::to_string(l), y8);
      cam.grab(&y16, l);
      s += Show("usb 16 " + std::to_string(l), y16);
      cam.grab(&y32, l);
      s += Show("usb 32 " + std::to_string(l), y32);
    }
  }
  testing::internal::GetCapturedStderr();
  return s;
}

// The scripted answer must be in place before icon_unit asks for it.
unitptr Make(const char* type, const std::string& answer) {
  vok_script_answer("Create_Unit*", answer.c_str());
  unitptr icon = icon_unit(40, 300, type, nullptr, nullptr, nullptr, guRootIcon);
  EXPECT_NE(icon, nullptr) << type;
  return icon;
}

// Works in four stages: the program is compiled in this process, put into a circuit and saved, run
// by a separate editor, and its output searched for lines computed here by direct calls. Adding a
// class takes an entry in kUses and a branch in Direct; the generated program and the comparison
// loop then pick it up.
TEST(VisionClasses, EveryClassInAProgramOfACircuit) {
  ASSERT_NE(vt::Library(), nullptr);
  ASSERT_EQ(ZelEmptyRootIcon(guRootIcon), 1);
  {
    // A trial compile outside the circuit, so that a mistake in the generated text is reported
    // with the compiler's messages. They are released before the ASSERT, which returns from the
    // test on failure and would leave the capture on.
    zt::CaptureMessages();
    vt::Host host;
    unitptr u = prog_unit(0, 0, 0, 0, "....", Program().c_str(), host.u);
    std::string said;
    for (const auto& m : zt::Messages()) said += m;
    zt::ReleaseMessages();
    ASSERT_NE(u, nullptr) << said;
  }
  // An icon of the folder, so that the circuit names the library.
  ASSERT_NE(Make("PinsToCImage", "0=1 1=1 Ok"), nullptr);
  ASSERT_NE(Make("prog_unit", "0=" + Quote(Program()) + " Ok"), nullptr);
  vok_script_clear();
  std::string dir = zt::TempDir("vision_classes");
  zt::WriteFile(dir + "/classes.VOK", zt::Written([&](FILE* out) {
                  ZelSaveCircuit(out, guRootIcon);
                  SaveData(out, guRootIcon);
                  std::fputs("\n##_____END_OF_VOKFILE_____\n", out);
                }));
  ASSERT_EQ(ZelEmptyRootIcon(guRootIcon), 1);
  // The sources must be on disk before the editor starts, since it finds them through the
  // variables below. Nothing writes the file "none", which gives the "No such file or directory"
  // that the last refusal expects.
  ASSERT_TRUE(TvSource().write(dir + "/tv"));
  ASSERT_TRUE(CamSource().write(dir + "/cam"));
  std::vector<std::string> env = {"ZEL_V4L1_VIDEO0=" + dir + "/tv", "ZEL_V4L1_VIDEO1=" + dir + "/cam",
                                  "ZEL_V4L1_VIDEO3=" + dir + "/none"};
  zt::Run r = zt::RunZel(dir, {"-hide", "-x", "1", "-i", "classes.VOK"}, env);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("1 steps completed."), std::string::npos) << r.err.substr(0, 3000);

  // Looks for the text anywhere in the output, so the order of the lines is not checked. Each text
  // ends with its newline, so a line with extra values at its end does not match.
  auto expect = [&](const std::string& line) {
    EXPECT_NE(r.out.find(line), std::string::npos) << "missing: " << line.substr(0, 300);
  };
  for (const Use& u : kUses)
    for (int code : kCodes) {
      // DepthOfCode also decided which calls Program wrote, so each call has its expected line and
      // refused codes are skipped on both sides.
      switch (DepthOfCode(code, u.plain)) {
        case 8: expect(DirectUse<unsigned char>(u, code)); break;
        case 16: expect(DirectUse<unsigned short>(u, code)); break;
        case 32: expect(DirectUse<float>(u, code)); break;
        default: break;
      }
    }
  // The three "selected" lines are one string, so they must also follow each other directly.
  for (const char* line :
       {"median -2 gives depth 16\n", "other depth: badarg Different filter and image depth.\n",
        "code 12: badarg unsupported depth for CMedianFilter\n", "code 0: badarg unsupported depth for CMedianFilter\n",
        "simple median code 0 gives depth 32\n", "plain code 12: badarg unsupported depth for FILTER_CONSTRUCTOR\n",
        "plain other depth: badarg Different filter and image depth.\n", "selected 3\nselected 1\nselected 2\n",
        "freed input: badop CMedianFilter: its input image was freed\n", "short mask: badarg\n", "no mask: badarg\n",
        "free function other depth: badarg\n", "tv 16: badarg CImageTVGrab::grab takes an 8-bit image\n",
        "no device: CImageException: vfl:open: No such file or directory\n"})
    expect(line);
  // Sobel of width 4: the size messages, then 5 x 5 masks.
  CImage<unsigned char> a8 = Filled<unsigned char>(), o8(1, 1, 1);
  testing::internal::CaptureStdout();
  CSobelFilter<unsigned char> s4(4, CSobelFilter<unsigned char>::DIR_X);
  std::string messages = testing::internal::GetCapturedStdout();
  // An empty text is found in any output, so without this check the next line would pass even if
  // the constructor printed nothing.
  EXPECT_FALSE(messages.empty());
  expect(messages);
  EXPECT_EQ(s4.maskWidth(), 5);
  s4.setInput(&a8);
  s4.setOutput(&o8);
  s4.exec();
  expect(Show("sobel 4", o8));
  // The free functions.
  CImage<float> f32 = Filled<float>(), b = f32.deepCopy();
  // Only b may change: deepCopy gives it pixels of its own, and the difference image then shows a
  // change at (1, 1) in channel 0.
  b.setPixel(1, 1, 0, 3.0f);
  const float ref[3] = {10, 20, 30};
  float res = 0;
  expect(Show("DiffImage", DiffImage(&f32, &b)));
  testing::internal::CaptureStdout();
  CImage<float> blob = blob_emph(&f32, ref, 2, 2), hd = HistogramDistance(&f32, ref, 0.5f, 300.0f, res);
  testing::internal::GetCapturedStdout();
  expect(Show("blob_emph", blob));
  char head[64];
  // The distance goes into the tag, so one comparison covers both the number in res and the image.
  std::snprintf(head, sizeof head, "HistogramDistance %g", static_cast<double>(res));
  expect(Show(head, hd));
  // The program prints no number for PointerDistance, so this one is not compared.
  float unused = 0;
  expect(Show("PointerDistance", PointerDistance(&f32, ref, 0, 0, unused)));
  // The grabs, made here from the same sources.
  setenv("ZEL_V4L1_VIDEO0", (dir + "/tv").c_str(), 1);
  setenv("ZEL_V4L1_VIDEO1", (dir + "/cam").c_str(), 1);
  std::string grabs = DirectGrabs();
  // Removed again so that later tests in this process do not open these sources.
  unsetenv("ZEL_V4L1_VIDEO0");
  unsetenv("ZEL_V4L1_VIDEO1");
  size_t at = 0;
  // Checks the 14 grabs line by line, so that a failure names the grab. DirectGrabs ends every
  // line with a newline, so find succeeds on each pass.
  while (at < grabs.size()) {
    size_t nl = grabs.find('\n', at);
    expect(grabs.substr(at, nl + 1 - at));
    at = nl + 1;
  }
}

// setConstant converts its float like every pixel value: 300 is 44 in an
// 8-bit filter.
TEST(VisionClasses, ShadingConstantIsConvertedToThePixelType) {
  using Ctor = void*(int*, void**);
  using Set = void(int*, void**, void*);
  using Free = void(void*);
  // The signatures are written out by hand and must agree with the library's wrappers; a name that
  // is not found is caught by the ASSERT.
  auto* make = vt::Fn<Ctor>("CShadingFilter_0_CShadingFilter");
  auto* set = vt::Fn<Set>("CShadingFilter_0_setConstant");
  auto* release = vt::Fn<Free>("CShadingFilter_0_FREE_CShadingFilter");
  ASSERT_TRUE(make && set && release);
  for (auto [value, want] : {std::pair<float, int>{10.0f, 10}, {300.0f, 44}}) {
    // The wrappers receive dims + 1, so there is a valid element, dims[0], right before the
    // pointer they get.
    int code = 8, dims[2] = {0, 0};
    void* argv[1] = {&code};
    void* f = make(dims + 1, argv);
    ASSERT_NE(f, nullptr);
    float v = value;
    void* args[1] = {&v};
    set(dims + 1, args, f);
    // The wrapper's object holds the filter first.
    auto* filter = *reinterpret_cast<CShadingFilter<unsigned char>**>(static_cast<char*>(f) + sizeof(void*));
    EXPECT_EQ(filter->constant(), want);
    // The check above is an EXPECT, so the object is released even when the value is wrong.
    release(f);
  }
}

}  // namespace
