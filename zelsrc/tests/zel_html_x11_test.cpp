// The Html command's full run on the private display: the page set, tidy on
// every page, the pictures and their image maps, and the window snapshot.
#include <gtest/gtest.h>  // before Xlib

#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "canvas/annotations.h"
#include "canvas/draw.h"
#include "canvas/windows.h"
#include "folders/html_doc.h"
#include "folders/snapshot.h"
#include "model/hooks.h"
#include "model/icons.h"
#include "shell/html_command.h"
#include "shell/startup.h"
#include "zel_test_util.h"
#include "zel_x11_util.h"

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Output of a command line made of our own paths.
std::string Output(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  int st = pclose(p);
  // A command ended by a signal has no exit code and is reported as -1.
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;  // top row first
};

bool ReadPng(const std::string& path, Picture* out) {
  png_image img{};
  // The simplified libpng interface needs a zeroed structure with its version set before the first
  // call.
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  // The format must be set before PNG_IMAGE_SIZE, which depends on it: 3 bytes per pixel here, so
  // a 10 by 4 picture takes 120. libpng converts other PNG layouts to this one.
  img.format = PNG_FORMAT_RGB;
  out->w = static_cast<int>(img.width);
  out->h = static_cast<int>(img.height);
  out->rgb.resize(PNG_IMAGE_SIZE(img));
  // A row stride of 0 means rows packed without padding, so pixel (x, y) starts at (y * w + x) *
  // 3.
  bool ok = png_image_finish_read(&img, nullptr, out->rgb.data(), 0, nullptr) != 0;
  png_image_free(&img);
  return ok;
}

unitptr Prim(unitptr host, int x, int y, int nin, int nout, int id, const char* unit_name, const char* user_name) {
  std::vector<char*> in(static_cast<size_t>(nin), const_cast<char*>("s1")),
      out(static_cast<size_t>(nout), const_cast<char*>("s1"));
  unitptr w = primitive_unit3(nin, in.data(), nout, out.data(), ZelWrappedUnit(host));
  std::snprintf(w->name, sizeof w->name, "%s", unit_name);
  unitptr icon = icon_unit(x, y, nullptr, nullptr, nullptr, w, host);
  IconRecord* r = ZelIconRecord(icon);
  r->unique_id = id;
  if (user_name) r->user_name = strdup(user_name);
  return icon;
}

class HtmlOnDisplay : public zt::EditorOnDisplayTest {
 protected:
  // The editor is started once for the whole suite, so windows and icons outlive a single test,
  // and a test that adds icons has to remove them.
  static void SetUpTestSuite() { StartEditor("html-x11", "-CircuitWdwXll 100 -CircuitWdwYll 100\n"); }
  static void TearDownTestSuite() { StopEditor(); }
  void SetUp() override {
    vok_define_filename_substitution("$ZELHOME", ZEL_SOURCE);
    ZelInstallHtmlDocHooks();
    saved_ask = gZelModelHooks.ask_yes_no;
    // Questions are answered with yes, so a run never waits for a click on the private display.
    gZelModelHooks.ask_yes_no = [](const char*) { return 1; };
  }
  void TearDown() override { gZelModelHooks.ask_yes_no = saved_ask; }
  IconWindow* Circuit() { return &gasIconWdw[ZEL_WDW_CIRCUIT]; }
  int (*saved_ask)(const char*) = nullptr;
};

TEST_F(HtmlOnDisplay, SnapshotOfTheCircuitWindowIsItsPixels) {
  IconWindow* cw = Circuit();
  ASSERT_GE(cw->id, 0);
  // The window is drawn and the X requests are completed first, so the snapshot and the later read
  // see the same finished picture.
  ZelRedrawIconWdw(cw);
  vok_XSync();
  std::string path = zt::TempDir("html-snap") + "/circuit.png";
  int w = 0, h = 0;
  ASSERT_EQ(ZelSnapshotWindow(cw->id, path.c_str(), &w, &h), 1);
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(dpy, vok_XWindow_of(cw->id), &a));
  // The size reported by the snapshot is held against the X server's own idea of the window.
  EXPECT_EQ(w, a.width);
  EXPECT_EQ(h, a.height);
  int status = -1;
  std::string id = Output("gm identify -format '%m %w %h' '" + path + "' 2>&1", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(id, "PNG " + std::to_string(w) + " " + std::to_string(h) + "\n");
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
  // The read below takes its pixels from the current window, so the Circuit window is selected
  // first.
  vok_winset(cw->id);
  ASSERT_EQ(vok_read_rgb_rect(rgb.data(), w, h), 1);
  Picture pic;
  ASSERT_TRUE(ReadPng(path, &pic));
  ASSERT_EQ(pic.w, w);
  ASSERT_EQ(pic.h, h);
  // The buffer's bottom row first, the picture's top row first.
  int differ = 0;
  // Row y of the picture is compared with row h - 1 - y of the buffer: with h = 400, row 0 meets
  // row 399. The count is of differing rows, not pixels.
  for (int y = 0; y < h; ++y)
    differ += std::memcmp(&rgb[static_cast<size_t>(h - 1 - y) * w * 3], &pic.rgb[static_cast<size_t>(y) * w * 3],
                          static_cast<size_t>(w) * 3) != 0;
  EXPECT_EQ(differ, 0);
}

TEST_F(HtmlOnDisplay, FullRunPagesPassTidyAndMapsCoverIcons) {
  unitptr c = zt::MakeContainerIcon(guRootIcon, nullptr, {});
  // The three icons under the root get separate places, so that each can be found in its own map
  // area later.
  ZelSetIconPos(c, 100, 200);
  ZelIconRecord(c)->unique_id = 1;
  ZelIconRecord(c)->user_name = strdup("<zz> \"q\" & 'a' ../x");
  Prim(c, 150, 150, 1, 1, 2, "inner", nullptr);
  ZelAppendNote(ZelAnnotationRecord(annotation_unit(c)), 300, 300, 0, "<zz> & 'note'", "a \"comment\"\n<zz>\n");
  unitptr odd = Prim(guRootIcon, 300, 100, 2, 1, 3, "<zz>\"&'../x", "<zz>'&\"../x");
  unitptr dlg = Prim(guRootIcon, 450, 250, 0, 1, 4, "valued", "dialog one");
  // The creation dialog is what gives this icon a picture page; "inner", which has none, must not
  // get one.
  ZelIconRecord(dlg)->creation_dialog = ZelMakeEnterDialog(" Value: %10t %n %[%d%l`Cancel %d%l`Ok%]");
  Circuit()->shown = guRootIcon;
  ZelRedrawIconWdw(Circuit());
  std::string dir = zt::TempDir("html-full");
  ZelHtmlRun run;
  run.dir = dir;
  run.version = "<v1>";
  run.author = "O'Neil & \"Co\"";
  run.log = "log <zz> & more";
  ASSERT_EQ(ZelWriteHtmlDoc(guRootIcon, run), 1);

  std::string top = ZelHtmlBaseName(guRootIcon), cb = ZelHtmlBaseName(c), ob = ZelHtmlBaseName(odd);
  // Each of the characters < > " & ' . / becomes one underscore: one before "zz", seven between it
  // and "x".
  EXPECT_EQ(ob, "_zz_______x-3");
  std::vector<std::string> pages = {"START.html", "auto/INDEX.html", "auto/LOG.html"};
  // All icons have a main page and an editable page; the containers in the next loop also have a
  // wrapper page with a circuit picture.
  for (const std::string& b : {top, cb, ob, std::string("inner-2"), std::string("valued-4")}) {
    pages.push_back("auto/" + b + "-main.html");
    EXPECT_TRUE(Exists(dir + "/html/" + b + ".html")) << b;
  }
  for (const std::string& b : {top, cb}) {
    pages.push_back("auto/" + b + "-wrapper.html");
    EXPECT_TRUE(Exists(dir + "/auto/" + b + "-circuit.png")) << b;
  }
  pages.push_back("auto/valued-4-wrapper.html");
  pages.push_back("auto/" + cb + "-notes.html");
  // The note is reached from the container's picture by a link to its anchor, numbered from 0.
  EXPECT_NE(Read(dir + "/auto/" + cb + "-wrapper.html").find("HREF=\"" + cb + "-notes.html#annotation-0\""),
            std::string::npos);
  EXPECT_TRUE(Exists(dir + "/auto/valued-4-dialog.png"));
  // Icons without any dialog have no picture page.
  EXPECT_FALSE(Exists(dir + "/auto/inner-2-wrapper.html"));
  for (const std::string& p : pages) {
    ASSERT_TRUE(Exists(dir + "/" + p)) << p;
    int status = -1;
    std::string said = Output("tidy -errors -q '" + dir + "/" + p + "' 2>&1", &status);
    // tidy exits with 1 for warnings and 2 for errors, so warnings are tolerated.
    EXPECT_LT(status, 2) << p << "\n" << said;
    // The names, the note and the log text all contain "<zz>"; finding it raw means that one of
    // them was written unescaped.
    EXPECT_EQ(Read(dir + "/" + p).find("<zz>"), std::string::npos) << p;
  }
  // The root picture's map: one area over each icon's square, then the whole picture.
  Picture pic;
  ASSERT_TRUE(ReadPng(dir + "/auto/" + top + "-circuit.png", &pic));
  std::string wrapper = Read(dir + "/auto/" + top + "-wrapper.html");
  for (unitptr icon : {c, odd, dlg}) {
    std::string b = ZelHtmlBaseName(icon);
    size_t at = wrapper.find("HREF=\"javascript:TwoFrames('" + b + "-wrapper.html'");
    ASSERT_NE(at, std::string::npos) << b;
    // COORDS stands before HREF in the tag, so the search runs backwards from the link to the
    // nearest one.
    size_t open = wrapper.rfind("COORDS=\"", at);
    int x1, y1, x2, y2;
    ASSERT_EQ(std::sscanf(wrapper.c_str() + open, "COORDS=\"%d,%d, %d,%d\"", &x1, &y1, &x2, &y2), 4);
    // An icon's square is 80 units wide, scaled and cut to whole pixels: a scale of 0.5 would give
    // 40.
    EXPECT_EQ(x2 - x1, static_cast<int>(80 * gfZelXScale));
    EXPECT_EQ(y2 - y1, static_cast<int>(80 * gfZelYScale));
    // The icon is drawn inside its area: pixels other than the background.
    ASSERT_TRUE(x1 >= 0 && y1 >= 0 && x2 <= pic.w && y2 <= pic.h) << b;
    // The background is sampled near the lower right corner, one pixel in from both edges, which
    // presumes that no icon is drawn there.
    const unsigned char* bg = &pic.rgb[(static_cast<size_t>(pic.h - 2) * pic.w + pic.w - 2) * 3];
    int ink = 0;
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x) ink += std::memcmp(&pic.rgb[(static_cast<size_t>(y) * pic.w + x) * 3], bg, 3) != 0;
    // More than a tenth of the area must differ from the background: over 640 pixels for an 80 by
    // 80 square. An area beside its icon would fail this.
    EXPECT_GT(ink, (x2 - x1) * (y2 - y1) / 10) << b;
  }
  EXPECT_NE(wrapper.find("<AREA COORDS=\"0,0, " + std::to_string(pic.w) + "," + std::to_string(pic.h) + "\""),
            std::string::npos);
  // The window is set to show the root, which remains, before the icons under it are removed.
  Circuit()->shown = guRootIcon;
  while (guRootIcon->last) RemoveUnit(guRootIcon->last);
}

}  // namespace
