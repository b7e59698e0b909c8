// The PostScript twins of the icon drawing: the same figures as the screen
// primitives, in circuit units, nothing while measuring.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "canvas/draw.h"
#include "canvas/postscript.h"
#include "canvas/windows.h"
#include "model/icons.h"
#include "shell/circuits.h"
#include "zel_test_util.h"

namespace {

// Runs fn with the twins writing into a temporary stream; returns the text.
template <typename Fn>
std::string Capture(Fn fn, int measuring = 0) {
  FILE* fp = std::tmpfile();
  fpPostScript = fp;
  giFindPSDimensions = measuring;
  ZelResetPSColor();
  fn();
  fpPostScript = nullptr;
  giFindPSDimensions = 0;
  std::string out;
  std::rewind(fp);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) out.append(buf, n);
  std::fclose(fp);
  return out;
}

std::string Rect(int x1, int y1, int x2, int y2) {
  char b[160];
  std::snprintf(b, sizeof b, "1 SLW S N %d %d M %d %d L %d %d L %d %d L F", x1, y1, x2, y1, x2, y2, x1, y2);
  return b;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST(PostScript, IconTwinMatchesTheScreenPrimitives) {
  zt::SetUpEditor();
  ASSERT_NE(zt::LoadTestFolder(), nullptr);
  vok_script_answer("Create_Unit*", "0=1 1=\"p\" 2=0 Ok");
  unitptr icon = icon_unit(100, 200, "probe", nullptr, nullptr, nullptr, guRootIcon);
  ASSERT_NE(icon, nullptr);
  IconWindow* w = &gasIconWdw[ZEL_WDW_CIRCUIT];
  if (w->id < 0) {
    w->visible = 0;
    UpdateWdw(w, 1);
  }
  ASSERT_GE(w->id, 0);
  vok_record_reset(w->id);
  std::string ps = Capture([&] { ZelRedrawUnitIn(icon, w); });
  std::vector<std::string> lines = Lines(ps);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "newpath");
  EXPECT_EQ(lines.back(), "S");
  // The tile in grey 0.5 with its rims, the pin bars in the field colour.
  EXPECT_NE(ps.find("0.500000 setgray\n" + Rect(100, 200, 180, 280) + "\n"), std::string::npos) << ps;
  EXPECT_NE(ps.find("(probe) show\n"), std::string::npos);
  // Every filled rectangle of a pin bar on the screen has its twin.
  std::set<std::string> twins;
  int bars = 0;
  int n = vok_recorded_count(w->id);
  for (int i = 0; i < n; ++i) {
    vok_prim p;
    if (!vok_recorded_prim(w->id, i, &p) || p.kind != VOK_PRIM_RECTF || p.color < 1 || p.color > 5) continue;
    ++bars;
    twins.insert(Rect(p.pts[0], p.pts[1], p.pts[2], p.pts[3]));
  }
  EXPECT_EQ(bars, 2);
  for (const std::string& r : twins) EXPECT_NE(ps.find(r), std::string::npos) << r;
  // The frames of the button boxes: one move and two lines per colour half.
  EXPECT_NE(ps.find("110 265 M\n110 280 L\n125 280 L\n"), std::string::npos);

  // While measuring nothing is written.
  EXPECT_EQ(Capture([&] { ZelRedrawUnitIn(icon, w); }, 1), "");
  RemoveUnit(icon);
}

TEST(PostScript, TwinsOfThePrimitives) {
  // An arrow fills its triangle; two rectangles of one colour set it once.
  std::string ps = Capture([] {
    ps_color(12);
    ps_rectfi(0, 0, 1, 1);
    ps_color(12);
    ps_rectfi(2, 2, 3, 3);
    ps_arrowfi(0, 0, 0, 9, 5);
    ps_color(13);
    ps_color(5);
    ps_charstr("a(b)\\c) 0 0 M");
  });
  EXPECT_EQ(Count(ps, "setgray"), 4u) << ps;  // 12, 13, 5 and the text's 0
  EXPECT_NE(ps.find("0 0 M 9 2 L 0 5 L F\n"), std::string::npos);
  EXPECT_NE(ps.find("1 setgray\n0 setgray\n"), std::string::npos);
  // A text is escaped: it cannot close its string early.
  EXPECT_NE(ps.find("0.000000 setgray\n(a\\(b\\)\\\\c\\) 0 0 M) show\n"), std::string::npos) << ps;
  // A dashed frame: two runs meeting at the upper right corner.
  zt::SetUpEditor();
  ps = Capture([] { ZelDrawDashedFrame(1, 10, 20, 30, 40); });
  EXPECT_NE(ps.find("10 20 M\n10 40 L\n30 40 L\n30 40 M\n30 20 L\n10 20 L\n"), std::string::npos) << ps;
  // A wire path: black, eleven lines from its source.
  const float shape[3] = {50, 60, 10};
  ps = Capture([&] { ZelDrawWireShape(shape, 7, 0, 0, 100, 100); });
  std::vector<std::string> l = Lines(ps);
  ASSERT_GE(l.size(), 3u);
  EXPECT_EQ(l[l.size() - 1], "1 SLW S");
  EXPECT_EQ(Count(ps, " L\n"), 11u);
  EXPECT_NE(ps.find("newpath\n0 0 M\n"), std::string::npos);
}

}  // namespace
