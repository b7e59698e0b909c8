// Scene objects in a runtime window on the private Xvfb, moved with real
// input from XTest: an actor style drags an actor and runs its drag method.
#include <gtest/gtest.h>  // before Xlib

#include "CGlyphs.h"
#include "CPolyData.h"
#include "CVokRender.h"
#include "vok.h"
#include "vtkInteractorStyleVok.h"
#include "vtk_test_util.h"
#include "vok_event_pump.h"

#include <vtkActor.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

namespace {

class XEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    vok_init();
    for (int i = 0; i < 3 && !vok_X11_is_open(); ++i) vok_init_X11();
    ASSERT_EQ(vok_X11_is_open(), 1) << "no display: the Xvfb fixture must be running";
  }
};
const auto* gEnv = ::testing::AddGlobalTestEnvironment(new XEnvironment);

Display* dpy() { return vok_XDisplay(); }

void drain(int ms) { vokt::drainEvents(ms); }

// One cube glyph in the middle of a shown runtime window.
struct Scene {
  CVokRender e{160, 120};
  CPolyData p;
  float point[3] = {0, 0, 0};
  CGlyphs g;
  int drags = 0;
  Scene() {
    e.WindowName = strdup("VOK:vtk~drag");
    e.VokOpenWindow(40, 200, 1);
    p.SetData(point, 3, 1, false);
    p.UpdatePoints();
    g.SetPolyData(&p);
    g.SetGlyph(0);
    g.SetScale(2);
    g.ColorConst(1, 0, 0);
    g.SetRender(&e);
    g.SetUserDragMethod([](void* s) { ++static_cast<Scene*>(s)->drags; }, this, nullptr);
    e.Update(RENDER_UPDATE_RESET_CAMERA);
    drain(150);
    vtkt::pinGLDrivers();
  }
  Window xw() { return vok_XWindow_of(e.WindowRecord->id); }
  vtkInteractorStyleVok* style() { return static_cast<vtkInteractorStyleVok*>(e.CurrentStyle); }
  void moveTo(int x, int y) {
    int rx, ry;
    Window child;
    XTranslateCoordinates(dpy(), xw(), DefaultRootWindow(dpy()), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(dpy(), DefaultScreen(dpy()), rx, ry, CurrentTime);
    XSync(dpy(), False);
  }
  // Button 1 down at the centre, across to the right, up.
  void drag() {
    moveTo(80, 60);
    drain(60);
    XTestFakeButtonEvent(dpy(), 1, True, CurrentTime);
    XSync(dpy(), False);
    drain(60);
    for (int x = 85; x <= 130; x += 5) {
      moveTo(x, 60);
      drain(20);
    }
    XTestFakeButtonEvent(dpy(), 1, False, CurrentTime);
    XSync(dpy(), False);
    drain(100);
  }
};

TEST(SceneOnscreen, TrackballActorDragRunsTheDragMethod) {
  Scene s;
  ASSERT_TRUE(s.e.WindowInitialized);
  // the camera style moves no actor: no drag
  s.style()->SetCurrentStyleToTrackballCamera();
  s.drag();
  EXPECT_EQ(s.drags, 0);
  EXPECT_EQ(s.g.Actor->GetOrientation()[1], 0);

  s.style()->SetCurrentStyleToTrackballActor();
  s.drag();
  EXPECT_GT(s.drags, 3);
  // the actor turned about the vertical
  EXPECT_GT(std::abs(s.g.Actor->GetOrientation()[1]), 5);
  EXPECT_EQ(s.style()->GetDraggedProp(), nullptr);  // the drag ended

  // a removed drag method runs no more
  int before = s.drags;
  s.g.SetUserDragMethod(nullptr, nullptr, nullptr);
  s.drag();
  EXPECT_EQ(s.drags, before);
}

}  // namespace
