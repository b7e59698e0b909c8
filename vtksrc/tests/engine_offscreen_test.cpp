// The render engine drawing off screen: queues and updates, the frame limit,
// read-back with its clamping, PPM files, picks and the key callbacks.
#include <gtest/gtest.h>

#include "COSRender.h"
#include "vtkInteractorStyleVok.h"
#include "vtkXOpenGLOSRenderWindow.h"
#include "vtk_test_util.h"

#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCellPicker.h>
#include <vtkCubeSource.h>
#include <vtkInteractorStyleSwitch.h>
#include <vtkNew.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

using vtkt::isBackground;
using vtkt::isRed;

namespace {

// Runs once before the first test. An engine is opened and renders a frame first, so the drivers
// are in use when pinGLDrivers is called, and e stays alive until SetUp returns.
class PinDrivers : public ::testing::Environment {
 public:
  void SetUp() override {
    COSRender e(4, 4);
    e.OpenWindow();
    e.Update(1);
    vtkt::pinGLDrivers();
  }
};
// Registered during static initialisation, before the tests start; googletest takes ownership of
// the object, so nothing here deletes it.
const auto* gPin = ::testing::AddGlobalTestEnvironment(new PinDrivers);

// The local source and mapper may go out of scope: the actor keeps a reference to its mapper, and
// the mapper one to its input pipeline.
vtkSmartPointer<vtkActor> cube(double r, double g, double b, double x = 0) {
  vtkNew<vtkCubeSource> src;
  src->SetCenter(x, 0, 0);
  vtkNew<vtkPolyDataMapper> map;
  map->SetInputConnection(src->GetOutputPort());
  auto act = vtkSmartPointer<vtkActor>::New();
  act->SetMapper(map);
  act->GetProperty()->SetColor(r, g, b);
  // Full ambient and no diffuse part give each face the plain colour whatever its angle to the
  // light, so the pixel tests need not allow for shading.
  act->GetProperty()->SetAmbient(1);
  act->GetProperty()->SetDiffuse(0);
  return act;
}

// Renders counted through the renderer's start event.
struct RenderCount {
  int n = 0;
  vtkNew<vtkCallbackCommand> cmd;
  // VTK gets the address of this object as client data, so it must stay in place while the
  // observed object can still render.
  explicit RenderCount(vtkObject* o) {
    cmd->SetClientData(this);
    cmd->SetCallback([](vtkObject*, unsigned long, void* cd, void*) { ++static_cast<RenderCount*>(cd)->n; });
    o->AddObserver(vtkCommand::StartEvent, cmd);
  }
};

// Owns the pixels of one read-back. The corners go to GetImage by reference and come back as the
// rectangle really read; they are declared before px because they must be initialised before the
// call that uses them.
struct Image {
  int x1, y1, x2, y2;
  unsigned char* px;
  explicit Image(CRender& e, int a = 0, int b = 0, int c = 0, int d = 0, int front = -1)
      : x1(a), y1(b), x2(c), y2(d), px(e.GetImage(x1, y1, x2, y2, front)) {}
  ~Image() { std::free(px); }
  // Both corners belong to the rectangle: columns 0 to 63 are 64 pixels.
  int w() const { return x2 - x1 + 1; }
  // x and y count from the corner of the rectangle read, and row 0 is the bottom one. In an image
  // 10 wide, at(3, 1) is byte 3 * (1 * 10 + 3) = 39.
  const unsigned char* at(int x, int y) const { return px + 3 * (y * w() + x); }
};

TEST(EngineOffscreen, BackgroundInEveryPixelAndCubeInTheCentre) {
  COSRender e(64, 48);
  e.OpenWindow();
  e.Update(1);
  {
    // The default corners, four zeros, ask for the whole window, so x2 and y2 come back as the
    // last column and row.
    Image img(e);
    ASSERT_NE(img.px, nullptr);
    ASSERT_EQ(img.x2, 63);
    ASSERT_EQ(img.y2, 47);
    int off = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) off += !isBackground(img.at(x, y));
    EXPECT_EQ(off, 0);
  }
  auto act = cube(1, 0, 0);
  e.AddProp(act);
  e.Update(RENDER_UPDATE_ADD | RENDER_UPDATE_RESET_CAMERA);
  Image img(e);
  // The camera reset centres the cube at the origin in the view, so the middle of 64 x 48 is red,
  // while the margin it leaves keeps the corners clear.
  EXPECT_TRUE(isRed(img.at(32, 24)));
  EXPECT_TRUE(isBackground(img.at(0, 0)));
  EXPECT_TRUE(isBackground(img.at(63, 0)));
  EXPECT_TRUE(isBackground(img.at(0, 47)));
  EXPECT_TRUE(isBackground(img.at(63, 47)));
}

TEST(EngineOffscreen, ZeroSizeRendersAt300) {
  COSRender e(0, 0);
  e.OpenWindow();
  e.Update(1);
  Image img(e);
  ASSERT_NE(img.px, nullptr);
  EXPECT_EQ(img.x2, 299);
  EXPECT_EQ(img.y2, 299);
  EXPECT_TRUE(isBackground(img.at(299, 299)));
}

TEST(EngineOffscreen, UpdateAppliesBothQueuesAndRendersOnce) {
  COSRender e(32, 32);
  e.OpenWindow();
  auto a = cube(1, 0, 0), b = cube(0, 1, 0, 2), c = cube(0, 0, 1, -2);
  // c goes into the renderer directly, past the queue, so that the queued removal has something to
  // take out.
  e.Renderer->AddViewProp(c);
  RenderCount renders(e.Renderer);
  e.AddProp(a);
  e.AddProp(b);
  e.RemoveProp(c);
  EXPECT_FALSE(e.Renderer->HasViewProp(a));  // nothing happens before the update
  // 13 contains the 4 of RENDER_UPDATE_ADD and further bits; with it both queues are emptied,
  // still in a single render.
  e.Update(13);
  EXPECT_TRUE(e.Renderer->HasViewProp(a));
  EXPECT_TRUE(e.Renderer->HasViewProp(b));
  EXPECT_FALSE(e.Renderer->HasViewProp(c));
  EXPECT_TRUE(e.AddQueue.empty());
  EXPECT_TRUE(e.RemoveQueue.empty());
  EXPECT_EQ(renders.n, 1);

  // flag 4 alone leaves the removal queued
  e.RemoveProp(a);
  e.Update(RENDER_UPDATE_ADD);
  EXPECT_TRUE(e.Renderer->HasViewProp(a));
  EXPECT_EQ(e.RemoveQueue.size(), 1u);
  EXPECT_EQ(renders.n, 2);

  // a closed engine does nothing at all
  e.CloseWindow();
  // The queues go on taking entries while the engine is closed; it is the update that does
  // nothing. So c waits to be added and a, from before, to be removed.
  e.AddProp(c);
  e.Update(13);
  EXPECT_EQ(renders.n, 2);
  EXPECT_EQ(e.AddQueue.size(), 1u);
  EXPECT_EQ(e.RemoveQueue.size(), 1u);
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  EXPECT_EQ(e.GetImage(x1, y1, x2, y2, 1), nullptr);
  // props stay in the renderer across close and open
  e.OpenWindow();
  EXPECT_TRUE(e.Renderer->HasViewProp(b));
}

// A clock that gives the queued times of day and records the sleeps.
std::deque<int64_t> gTimesMs;
// One entry for each sleep, in microseconds; an empty list means that no sleep was asked for.
std::vector<int64_t> gSleepsUs;
// Each reading takes one time from the queue, and an empty queue reads as 0. 5010 ms becomes 5 s
// and 10999 us, which must still count as 5010.
void fakeTimeOfDay(timeval* tv) {
  int64_t ms = gTimesMs.empty() ? 0 : gTimesMs.front();
  if (!gTimesMs.empty()) gTimesMs.pop_front();
  tv->tv_sec = ms / 1000;
  tv->tv_usec = (ms % 1000) * 1000 + 999;  // sub-millisecond part is dropped
}
void fakeSleep(int64_t us) { gSleepsUs.push_back(us); }

TEST(EngineOffscreen, MinimumFrameTimeSleepsTheRest) {
  COSRender e(8, 8);
  e.OpenWindow();
  // The clock is set on the class, not on e, so the fakes stay in force until they are taken out
  // at the end of the test.
  CRender::SetFrameClock(fakeTimeOfDay, fakeSleep);
  struct Case {
    int64_t min, start, end, sleepUs;  // sleepUs -1: no sleep
  } cases[] = {
      {40, 5000, 5010, 30000},   // 10 ms of work: sleeps 30 ms
      {40, 5000, 5050, -1},      // 50 ms: none
      {40, 5000, 5040, -1},      // exactly the minimum: none
      {40, 999990, 1000001, 29000},  // across a second
      {0, 0, 0, -1},             // no limit: the clock is not read
  };
  for (const Case& c : cases) {
    // One time for the start and one for the end of the update. 999990 and 1000001 are 11 ms apart
    // although the seconds change, so 40 - 11 = 29 ms are left to sleep.
    gTimesMs = {c.start, c.end};
    gSleepsUs.clear();
    e.MinFrameTime = c.min;
    e.Update(1);
    if (c.sleepUs < 0) {
      EXPECT_TRUE(gSleepsUs.empty()) << c.min << " " << c.start << " " << c.end;
    } else {
      ASSERT_EQ(gSleepsUs.size(), 1u) << c.start << " " << c.end;
      EXPECT_EQ(gSleepsUs[0], c.sleepUs);
    }
    // Both times still queued prove that the clock was not read.
    if (c.min == 0) EXPECT_EQ(gTimesMs.size(), 2u);
  }
  CRender::SetFrameClock(nullptr, nullptr);
}

TEST(EngineOffscreen, GetImageClampsTheRectangle) {
  COSRender e(10, 10);
  e.OpenWindow();
  e.Update(1);
  struct Case {
    int x1, y1, x2, y2;      // asked
    int ex1, ey1, ex2, ey2;  // read
  } cases[] = {
      {0, 0, 0, 0, 0, 0, 9, 9},      // the whole window
      {5, 0, 3, 9, 0, 0, 3, 9},      // x1 beyond x2: from column 0
      {-3, -1, 20, 10, 0, 0, 9, 9},  // outside on every side
      {2, 3, 6, 7, 2, 3, 6, 7},      // inside: as asked
      {9, 9, 9, 9, 0, 0, 9, 9},      // x1 = x2: from 0
  };
  for (const Case& c : cases) {
    // Image hands its own copies of the corners to GetImage, so the case keeps what was asked and
    // img holds what was read.
    Image img(e, c.x1, c.y1, c.x2, c.y2, 1);
    ASSERT_NE(img.px, nullptr);
    EXPECT_EQ(img.x1, c.ex1);
    EXPECT_EQ(img.y1, c.ey1);
    EXPECT_EQ(img.x2, c.ex2);
    EXPECT_EQ(img.y2, c.ey2);
  }
  Image whole(e, 0, 0, 0, 0, 1);
  EXPECT_TRUE(isBackground(whole.at(9, 9)));
  // 300 bytes for 10 x 10, malloc storage (the runtime frees what it is handed)
  EXPECT_EQ(whole.w() * (whole.y2 - whole.y1 + 1) * 3, 300);

  unsigned char *r = nullptr, *g = nullptr, *b = nullptr;
  int x1 = 0, y1 = 0, x2 = 3, y2 = 1;
  // The null planes are allocated by the call. The rectangle is 4 x 2, so index 7 = 1 * 4 + 3 is
  // pixel (3, 1).
  ASSERT_EQ(e.GetImage(r, g, b, x1, y1, x2, y2, 1), 1);
  EXPECT_EQ(r[0], whole.at(0, 0)[0]);
  EXPECT_EQ(g[7], whole.at(3, 1)[1]);
  EXPECT_EQ(b[7], whole.at(3, 1)[2]);
  // the planes of an earlier call are reused
  x1 = y1 = x2 = y2 = 0;
  // The first call needed 8 bytes a plane and this one needs 100, so the planes must also have
  // grown: index 99 is pixel (9, 9).
  ASSERT_EQ(e.GetImage(r, g, b, x1, y1, x2, y2, 1), 1);
  EXPECT_EQ(b[99], whole.at(9, 9)[2]);
  std::free(r);
  std::free(g);
  std::free(b);
  e.CloseWindow();
  unsigned char* none = nullptr;
  // One null pointer can stand for all three planes here, because a closed engine returns 0 and
  // leaves them untouched.
  EXPECT_EQ(e.GetImage(none, none, none, x1, y1, x2, y2, 1), 0);
  EXPECT_EQ(none, nullptr);
}

TEST(EngineOffscreen, WritePPMWritesTheTopRowFirst) {
  COSRender e(2, 2);
  e.OpenWindow();
  // a gradient makes the two rows differ
  e.Renderer->GradientBackgroundOn();
  e.Renderer->SetBackground(0, 0, 0);
  // The gradient runs from black at the bottom to white at the top.
  e.Renderer->SetBackground2(1, 1, 1);
  e.Update(1);
  std::string path = vtkt::tempPath("two.ppm");
  e.WritePPM(path.c_str());
  std::string f = vtkt::readFile(path);
  const std::string header = "P6\n# ppm-file created by vtkXOpenGLOSRenderWindow\n2 2\n255\n";
  // The pixels take 2 * 2 * 3 = 12 bytes after the header, with no padding between rows.
  ASSERT_EQ(f.size(), header.size() + 12);
  EXPECT_EQ(f.substr(0, header.size()), header);
  Image img(e, 0, 0, 1, 1, -1);
  // Read-back rows start at the bottom, so row 1 is the top of this window; each row is 6 bytes.
  std::string top(reinterpret_cast<const char*>(img.at(0, 1)), 6);
  std::string bottom(reinterpret_cast<const char*>(img.at(0, 0)), 6);
  // Were the two rows equal, the comparisons below could not tell their order.
  EXPECT_NE(top, bottom);
  EXPECT_EQ(f.substr(header.size(), 6), top);
  EXPECT_EQ(f.substr(header.size() + 6, 6), bottom);
  std::remove(path.c_str());
}

TEST(EngineOffscreen, WritePPMIsReadByGraphicsMagick) {
  COSRender e(37, 21);
  e.OpenWindow();
  e.Update(1);
  std::string path = vtkt::tempPath("shot.ppm");
  e.WritePPM(path.c_str());
  int status = -1;
  // A separate program parses the file. The sides differ, so a header with width and height
  // swapped would not give 37x21.
  std::string out = vtkt::runCapture({ZEL_GM, "identify", path}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("37x21"), std::string::npos) << out;
  std::remove(path.c_str());
}

TEST(EngineOffscreen, WritePPMReportsAnUnopenableFile) {
  COSRender e(4, 4);
  e.WritePPM("no_such_dir/x.ppm");  // closed: nothing at all
  e.OpenWindow();
  e.Update(1);
  // Capturing starts after the window is open and drawn, so anything printed by that stays out of
  // the exact comparison.
  testing::internal::CaptureStderr();
  e.WritePPM("no_such_dir/x.ppm");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "could not open file no_such_dir/x.ppm for writing\n");
}

// Records what the engine was told of picks.
class PickEngine : public COSRender {
 public:
  using COSRender::COSRender;
  // Records first, then hands the pick on to the base class so that its own handling still takes
  // place.
  void Picked(vtkProp* prop) override {
    picks.push_back(prop);
    COSRender::Picked(prop);
  }
  // In order of the picks; a null entry is a pick that hit nothing.
  std::vector<vtkProp*> picks;
};

TEST(EngineOffscreen, PicksReachPickedAndRaiseThePickEventOnTheProp) {
  PickEngine e(60, 60);
  e.OpenWindow();
  auto act = cube(1, 0, 0);
  int raised = 0;
  vtkNew<vtkCallbackCommand> cmd;
  cmd->SetClientData(&raised);
  cmd->SetCallback([](vtkObject*, unsigned long, void* cd, void*) { ++*static_cast<int*>(cd); });
  act->AddObserver(VOK_PICK_EVENT, cmd);
  e.AddProp(act);
  e.Update(RENDER_UPDATE_ADD | RENDER_UPDATE_RESET_CAMERA);

  // The picker is called directly, without an interactor or input event; the engine must learn of
  // the pick from the picker itself.
  e.Picker->Pick(1, 1, 0, e.Renderer);  // empty space
  ASSERT_EQ(e.picks.size(), 1u);
  EXPECT_EQ(e.picks[0], nullptr);
  EXPECT_EQ(raised, 0);

  e.Picker->Pick(30, 30, 0, e.Renderer);
  ASSERT_EQ(e.picks.size(), 2u);
  EXPECT_EQ(e.picks[1], act.Get());
  EXPECT_EQ(raised, 1);
}

TEST(EngineOffscreen, WorldAndWindowCoordinatesConvertBothWays) {
  COSRender e(80, 60);
  e.OpenWindow();
  auto act = cube(1, 0, 0);
  e.AddProp(act);
  e.Update(RENDER_UPDATE_ADD | RENDER_UPDATE_RESET_CAMERA);
  float wx, wy, wz;
  e.World2Win(0, 0, 0, wx, wy, wz);
  // The origin is the centre of the cube and so of the view after the reset: (40, 30) in 80 x 60,
  // with room for half a pixel.
  EXPECT_NEAR(wx, 40, 0.6);
  EXPECT_NEAR(wy, 30, 0.6);
  // Starting from 9 makes an output that is never written fail the checks.
  float X = 9, Y = 9, Z = 9;
  // The depth wz has to go back in as well, since a window position alone fixes only a line of
  // sight.
  e.Win2World(wx, wy, wz, X, Y, Z);
  EXPECT_NEAR(X, 0, 1e-3);
  EXPECT_NEAR(Y, 0, 1e-3);
  EXPECT_NEAR(Z, 0, 1e-3);
}

// Key callbacks: what ran and what was released.
std::vector<std::string> gCalls;
void callA(void* arg) { gCalls.push_back(std::string("A ") + static_cast<const char*>(arg)); }
void callB(void* arg) { gCalls.push_back(std::string("B ") + static_cast<const char*>(arg)); }
// Given as the third argument of SetOnCharMethod; it receives the callback's argument when that
// callback is replaced or removed.
void release(void* arg) { gCalls.push_back(std::string("free ") + static_cast<const char*>(arg)); }

TEST(EngineOffscreen, OnCharMethodIsReplacedAndRemoved) {
  COSRender e(4, 4);
  gCalls.clear();
  char a[] = "a", b[] = "b";
  e.SetOnCharMethod(callA, a, release);
  e.CurrentStyle->InvokeEvent(VOK_CHAR_EVENT, nullptr);
  e.SetOnCharMethod(callB, b, release);
  e.CurrentStyle->InvokeEvent(VOK_CHAR_EVENT, nullptr);
  e.SetOnCharMethod(nullptr, nullptr, nullptr);
  e.CurrentStyle->InvokeEvent(VOK_CHAR_EVENT, nullptr);
  // Replacing a callback releases its argument before the new one runs, and the third event, after
  // the removal, adds nothing.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"A a", "free a", "B b", "free b"}));
  // VTK numbers observers from 1, so 0 can stand for no observer.
  EXPECT_EQ(e.KeyObserverTag, 0u);

  // the mouse callback is a separate observer of its own event
  gCalls.clear();
  e.SetOnMouseMethod(callA, a, nullptr);
  e.CurrentStyle->InvokeEvent(VOK_CHAR_EVENT, nullptr);
  e.CurrentStyle->InvokeEvent(VOK_MOUSE_EVENT, nullptr);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"A a"}));

  // removed from the style it was added to, after the current style changed
  gCalls.clear();
  // Kept because CurrentStyle names the other style after the change, while the observer was added
  // to this one.
  vtkInteractorStyle* first = e.CurrentStyle;
  e.SetOnCharMethod(callA, a, nullptr);
  vtkNew<vtkInteractorStyleSwitch> other;
  e.SetCurrentInteractorStyle(other);
  e.SetOnCharMethod(nullptr, nullptr, nullptr);
  first->InvokeEvent(VOK_CHAR_EVENT, nullptr);
  EXPECT_TRUE(gCalls.empty());
  // Null selects the engine's own style again, while other still exists.
  e.SetCurrentInteractorStyle(nullptr);
  EXPECT_EQ(e.CurrentStyle, e.DefaultStyle);
}

}  // namespace
