// The render engine in a runtime window on the private Xvfb: the window's
// pixels, events built here and real input from XTest dispatched by the
// runtime, the interaction style's keys and the timer emulation.
#include <gtest/gtest.h>  // before Xlib

#include "CVokRender.h"
#include "vok.h"
#include "vtkInteractorStyleVok.h"
#include "vtkVokRenderWindowInteractor.h"
#include "vtk_test_util.h"
#include "vok_event_pump.h"

#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCellPicker.h>
#include <vtkCubeSource.h>
#include <vtkNew.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

class XEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    vok_init();
    // a connection that the busy server resets while it is set up is tried again
    for (int i = 0; i < 3 && !vok_X11_is_open(); ++i) vok_init_X11();
    // A fatal failure here keeps googletest from running the tests, which would otherwise go on
    // without a display.
    ASSERT_EQ(vok_X11_is_open(), 1) << "no display: the Xvfb fixture must be running";
  }
};
const auto* gEnv = ::testing::AddGlobalTestEnvironment(new XEnvironment);

Display* dpy() { return vok_XDisplay(); }

bool pump(const std::function<bool()>& done, int ms = 3000) { return vokt::pumpEvents(done, ms); }
void drain(int ms = 150) {
  // The condition never holds, so the pump ends by its time limit alone and handles whatever
  // arrives until then.
  pump([] { return false; }, ms);
}

vtkSmartPointer<vtkActor> cube() {
  vtkNew<vtkCubeSource> src;
  vtkNew<vtkPolyDataMapper> map;
  map->SetInputConnection(src->GetOutputPort());
  auto act = vtkSmartPointer<vtkActor>::New();
  act->SetMapper(map);
  act->GetProperty()->SetColor(1, 0, 0);
  act->GetProperty()->SetAmbient(1);
  act->GetProperty()->SetDiffuse(0);
  return act;
}

int gNextX = 20;

// An engine with a red cube in a shown runtime window.
struct Scene {
  // The callbacks below get the address of the Scene, so a Scene must not be moved or copied while
  // its engine is open.
  CVokRender e;
  vtkSmartPointer<vtkActor> act = cube();
  std::vector<int> chars;  // key codes seen by the key callback
  int mouseEvents = 0;

  explicit Scene(int w = 120, int h = 90) : e(w, h) {
    e.WindowName = strdup("VOK:vtk~test");
    e.VokOpenWindow(gNextX, 300, 1);
    // Windows go side by side: a width of 120 moves the next one from 20 to 170, and beyond 1300
    // the row starts again at 20.
    gNextX += w + 30;
    if (gNextX > 1300) gNextX = 20;
    e.AddProp(act);
    e.Update(RENDER_UPDATE_ADD | RENDER_UPDATE_RESET_CAMERA);
    e.SetOnCharMethod(
        [](void* s) {
          auto* sc = static_cast<Scene*>(s);
          // The callback is told only its own argument, so the code is read from the interactor;
          // the cast keeps codes above 127 from turning negative.
          sc->chars.push_back(static_cast<unsigned char>(sc->e.Interactor->GetKeyCode()));
        },
        this, nullptr);
    e.SetOnMouseMethod([](void* s) { ++static_cast<Scene*>(s)->mouseEvents; }, this, nullptr);
    // Handles the events that showing the window caused, so that a test starts counting from a
    // quiet window.
    drain();
    vtkt::pinGLDrivers();
  }
  // The casts here are unchecked: they hold while the window is open, as the interactor is null
  // after CloseWindow, and while no test sets another kind of style.
  vtkVokRenderWindowInteractor* iren() { return static_cast<vtkVokRenderWindowInteractor*>(e.Interactor); }
  vtkInteractorStyleVok* style() { return static_cast<vtkInteractorStyleVok*>(e.CurrentStyle); }
  // Looked up anew on each call, because reopening the engine can give it another window record.
  Window xw() { return vok_XWindow_of(e.WindowRecord->id); }
  vtkCamera* camera() { return e.Renderer->GetActiveCamera(); }

  // A root position of window pixel (x, y), y from the top.
  void moveTo(int x, int y) {
    int rx, ry;
    Window child;
    // XTest takes positions on the root window, so the window's own place on the screen has to be
    // added.
    XTranslateCoordinates(dpy(), xw(), DefaultRootWindow(dpy()), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(dpy(), DefaultScreen(dpy()), rx, ry, CurrentTime);
    // After the sync the server has processed the motion, but the runtime sees the event only at
    // the next pump or drain.
    XSync(dpy(), False);
  }
  void focus() {
    // Key events go to the window with the focus, so it is set here and not left to a window
    // manager. The window must be viewable, or the server answers with an error.
    XSetInputFocus(dpy(), xw(), RevertToParent, CurrentTime);
    XSync(dpy(), False);
  }
  void key(KeySym ks, bool shift = false) {
    focus();
    // The middle of the default 120 x 90 window; keys that act at the pointer, such as g,
    // therefore hit the cube.
    moveTo(60, 45);
    KeyCode sh = XKeysymToKeycode(dpy(), XK_Shift_L);
    // Shift is really held around the key, so the capital comes from the server's keyboard state.
    // The Shift press also arrives as a key event of its own.
    if (shift) XTestFakeKeyEvent(dpy(), sh, True, CurrentTime);
    XTestFakeKeyEvent(dpy(), XKeysymToKeycode(dpy(), ks), True, CurrentTime);
    XTestFakeKeyEvent(dpy(), XKeysymToKeycode(dpy(), ks), False, CurrentTime);
    if (shift) XTestFakeKeyEvent(dpy(), sh, False, CurrentTime);
    XSync(dpy(), False);
  }
  void button(unsigned b, bool down) {
    XTestFakeButtonEvent(dpy(), b, down, CurrentTime);
    XSync(dpy(), False);
  }
  // n is the total since the Scene was made, not the number of new characters. The extra drain
  // lets surplus characters arrive too, so a test for an exact count can fail on them.
  size_t waitChars(size_t n) {
    pump([&] { return chars.size() >= n; });
    drain(60);
    return chars.size();
  }
};

// Counts an event of an object; passive, so that it counts also while a
// style holds the interactor's focus.
struct Counter {
  int n = 0;
  vtkNew<vtkCallbackCommand> cmd;
  Counter(vtkObject* o, unsigned long event) {
    cmd->PassiveObserverOn();
    cmd->SetClientData(this);
    cmd->SetCallback([](vtkObject*, unsigned long, void* cd, void*) { ++static_cast<Counter*>(cd)->n; });
    o->AddObserver(event, cmd);
  }
};

TEST(EngineOnscreen, WindowPixelsEqualTheReadBack) {
  Scene s;
  ASSERT_TRUE(s.e.WindowInitialized);
  EXPECT_NE(s.e.BoundXWindow, 0u);
  s.e.Update(1);
  // The drawing must have reached the server before the window's pixels are fetched.
  vok_XSync();
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  unsigned char* px = s.e.GetImage(x1, y1, x2, y2, 1);
  ASSERT_NE(px, nullptr);
  ASSERT_EQ(x2, 119);
  ASSERT_EQ(y2, 89);
  XImage* img = XGetImage(dpy(), s.xw(), 0, 0, 120, 90, AllPlanes, ZPixmap);
  ASSERT_NE(img, nullptr);
  // Moves the mask down to bit 0 and the pixel by as much: mask 0xff00 takes 8 steps, and pixel
  // 0x123456 gives 0x34. The test for a zero mask keeps the loop from running forever.
  auto channel = [](unsigned long pixel, unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++shift;
    }
    return static_cast<int>((pixel >> shift) & mask);
  };
  int differing = 0, red = 0;
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 120; ++x) {
      // X counts rows from the top and the read-back from the bottom, so row 0 of px is row 89 of
      // img.
      unsigned long p = XGetPixel(img, x, 89 - y);
      const unsigned char* q = px + 3 * (y * 120 + x);
      bool d = channel(p, img->red_mask) != q[0] || channel(p, img->green_mask) != q[1] ||
                   channel(p, img->blue_mask) != q[2];
      differing += d;
      red += vtkt::isRed(q);
    }
  XDestroyImage(img);
  std::free(px);
  EXPECT_EQ(differing, 0);
  // Two equally blank images would agree as well; the red pixels show that the cube was drawn.
  EXPECT_GT(red, 500);
}

TEST(EngineOnscreen, WheelGivesCharactersTildeAnd127) {
  Scene s;
  // built events, handed to the engine's handler as the runtime would
  XEvent e;
  std::memset(&e, 0, sizeof e);
  e.xbutton.type = ButtonPress;
  e.xbutton.display = dpy();
  e.xbutton.window = s.xw();
  e.xbutton.x = 10;
  e.xbutton.y = 20;
  e.xbutton.button = Button4;
  // Called directly, the handler is done when it returns, so its results are checked without
  // pumping.
  render_event_handler(&e, s.iren());
  EXPECT_EQ(s.iren()->GetKeyCode(), '~');
  // The interactor counts y from the bottom: 20 from the top in a height of 90 is 69.
  EXPECT_EQ(s.iren()->GetEventPosition()[1], 90 - 20 - 1);
  e.xbutton.button = Button5;
  render_event_handler(&e, s.iren());
  EXPECT_EQ(s.chars, (std::vector<int>{'~', 127}));
  // and through the server
  s.moveTo(50, 40);
  s.button(4, true);
  s.button(4, false);
  s.button(5, true);
  s.button(5, false);
  // Two characters came from the built events and two come from the server; the button releases
  // add none.
  EXPECT_EQ(s.waitChars(4), 4u);
  EXPECT_EQ(s.chars, (std::vector<int>{'~', 127, '~', 127}));
}

TEST(EngineOnscreen, ArrowsAndHomeReachTheStyleAsControlCharacters) {
  Scene s;
  const KeySym keys[] = {XK_Left, XK_Right, XK_Up, XK_Down, XK_Home, XK_a};
  for (KeySym k : keys) s.key(k);
  EXPECT_EQ(s.waitChars(6), 6u);
  // The five special keys arrive as Ctrl-B, Ctrl-F, Ctrl-U, Ctrl-D and Ctrl-T, while a plain
  // letter keeps its own code.
  EXPECT_EQ(s.chars, (std::vector<int>{2, 6, 21, 4, 20, 'a'}));
}

TEST(EngineOnscreen, TenExposeEventsRenderOnce) {
  Scene s;
  Counter renders(s.e.Renderer, vtkCommand::StartEvent);
  XEvent e;
  std::memset(&e, 0, sizeof e);
  e.xexpose.type = Expose;
  e.xexpose.display = dpy();
  e.xexpose.window = s.xw();
  e.xexpose.width = 10;
  e.xexpose.height = 10;
  // The ten events are sent before any is dispatched, so they wait together. Their count field is
  // 0, which marks each as the last of its series, so that field cannot be what merges them.
  for (int i = 0; i < 10; ++i) XSendEvent(dpy(), s.xw(), False, ExposureMask, &e);
  XSync(dpy(), False);
  // Long enough for a second render to show up, if there were one.
  drain(300);
  EXPECT_EQ(renders.n, 1);
}

TEST(EngineOnscreen, MaskZeroStillMovesTheCameraButRaisesNoMouseEvent) {
  Scene s;
  struct Case {
    int mask;
    bool raised;
  } cases[] = {{0, false}, {0x7f, true}};
  for (const Case& c : cases) {
    s.style()->SetEventMask(c.mask);
    s.mouseEvents = 0;
    double before[3];
    s.camera()->GetPosition(before);
    s.moveTo(40, 45);
    drain(60);
    s.button(1, true);
    drain(60);
    // Read while the button is down; after the release it is 0 for both masks.
    int held = s.style()->GetButtonState();
    // Ten steps to the right, each dispatched before the next, so that the style sees a drag and
    // not one jump.
    for (int x = 45; x <= 90; x += 5) {
      s.moveTo(x, 45);
      drain(20);
    }
    s.button(1, false);
    drain(100);
    double after[3];
    s.camera()->GetPosition(after);
    // A sideways drag turns the camera about the vertical axis, which shows in x and z.
    EXPECT_GT(std::abs(after[0] - before[0]) + std::abs(after[2] - before[2]), 0.1) << c.mask;
    if (c.raised) {
      EXPECT_GT(s.mouseEvents, 2);
      EXPECT_EQ(held, 0x02);
    } else {
      EXPECT_EQ(s.mouseEvents, 0);
      EXPECT_EQ(held, 0);
    }
    EXPECT_EQ(s.style()->GetButtonState(), 0);
  }
}

TEST(EngineOnscreen, OTogglesProjectionAndOnlyCapitalRResetsTheView) {
  Scene s;
  int first = s.camera()->GetParallelProjection();
  s.key(XK_o);
  s.waitChars(1);
  EXPECT_NE(s.camera()->GetParallelProjection(), first);
  s.key(XK_o);
  s.waitChars(2);
  EXPECT_EQ(s.camera()->GetParallelProjection(), first);

  // A position and view-up that no reset would give, so a lower-case r that reset the view would
  // be noticed.
  s.camera()->SetPosition(3, 4, 5);
  s.camera()->SetViewUp(1, 0, 0);
  s.key(XK_r);
  s.waitChars(3);
  double p[3];
  s.camera()->GetPosition(p);
  EXPECT_DOUBLE_EQ(p[0], 3);
  EXPECT_DOUBLE_EQ(p[1], 4);
  s.key(XK_r, true);
  // the Shift key is a key of its own, with code 0
  EXPECT_EQ(s.waitChars(5), 5u);
  EXPECT_EQ(s.chars[3], 0);
  EXPECT_EQ(s.chars[4], 'R');
  s.camera()->GetPosition(p);
  // The reset puts the camera back on the z axis in front of the cube, with y up.
  EXPECT_NEAR(p[0], 0, 1e-9);
  EXPECT_NEAR(p[1], 0, 1e-9);
  EXPECT_GT(p[2], 0);
  double up[3];
  s.camera()->GetViewUp(up);
  EXPECT_NEAR(up[1], 1, 1e-9);
  // VTK's default keys of the sub-styles do nothing: 'w' leaves the surface
  s.key(XK_w);
  s.waitChars(6);
  EXPECT_EQ(s.act->GetProperty()->GetRepresentation(), VTK_SURFACE);
}

TEST(EngineOnscreen, GPicksThePropUnderThePointer) {
  Scene s;
  Counter picked(s.act, VOK_PICK_EVENT);
  s.key(XK_g);  // the pointer is at the centre, on the cube
  s.waitChars(1);
  EXPECT_EQ(picked.n, 1);
  EXPECT_EQ(s.e.Picker->GetViewProp(), s.act.Get());
  // a corner picks nothing
  s.focus();
  s.moveTo(2, 2);
  // Sent by hand because key() would first move the pointer back to the middle.
  XTestFakeKeyEvent(dpy(), XKeysymToKeycode(dpy(), XK_g), True, CurrentTime);
  XTestFakeKeyEvent(dpy(), XKeysymToKeycode(dpy(), XK_g), False, CurrentTime);
  XSync(dpy(), False);
  s.waitChars(2);
  EXPECT_EQ(picked.n, 1);
  EXPECT_EQ(s.e.Picker->GetViewProp(), nullptr);
}

TEST(EngineOnscreen, JoystickTimerBringsTimerEventsWithoutInput) {
  Scene s;
  s.style()->SetCurrentStyleToJoystickCamera();
  EXPECT_EQ(s.style()->IsAJoystickStyle(), 1);
  EXPECT_EQ(s.style()->IsACameraStyle(), 1);
  Counter timers(s.e.Interactor, vtkCommand::TimerEvent);
  double before[3];
  s.camera()->GetPosition(before);
  s.moveTo(100, 45);  // off centre: the joystick turns the camera
  drain(60);
  s.button(1, true);
  // The press starts the timer only once it has been dispatched, so this waits for it; the check
  // below then wants exactly one timer.
  pump([&] { return s.iren()->GetTimerCount() > 0; }, 1000);
  EXPECT_EQ(s.iren()->GetTimerCount(), 1);
  int start = timers.n;
  drain(400);  // no input meanwhile
  int during = timers.n - start;
  s.button(1, false);
  pump([&] { return s.iren()->GetTimerCount() == 0; }, 1000);
  EXPECT_EQ(s.iren()->GetTimerCount(), 0);
  // 5 to 25 events in 400 ms allow intervals from 80 down to 16 ms, which leaves room for a busy
  // machine.
  EXPECT_GE(during, 5);
  EXPECT_LE(during, 25);
  double after[3];
  s.camera()->GetPosition(after);
  EXPECT_GT(std::abs(after[0] - before[0]) + std::abs(after[2] - before[2]), 0.01);
  // Once the button is released and the timer gone, the count must stand still.
  int stopped = timers.n;
  drain(200);
  EXPECT_EQ(timers.n, stopped);
}

TEST(EngineOnscreen, CloseKeepsTheWindowSizeAndReopensTheVtkWindow) {
  Scene s(100, 80);
  // Kept as a number, because the record is another one after the window is replaced.
  int id = s.e.WindowRecord->id;
  // resized from outside, as a user or window manager does
  Display* other = vtkt::openDisplay();
  ASSERT_NE(other, nullptr);
  XResizeWindow(other, s.xw(), 120, 60);
  XResizeWindow(other, s.xw(), 130, 90);
  // Three sizes follow at once, and the last, 140 x 70, is the one that must remain.
  XResizeWindow(other, s.xw(), 140, 70);
  XSync(other, False);
  XCloseDisplay(other);
  vok_XSync();
  pump([&] { return s.iren()->GetSize()[0] == 140; }, 2000);
  drain(60);
  EXPECT_EQ(s.iren()->GetSize()[1], 70);
  EXPECT_EQ(s.e.RenderWindow->GetSize()[0], 140);
  s.e.CloseWindow();
  EXPECT_FALSE(s.e.WindowInitialized);
  EXPECT_EQ(s.e.Interactor, nullptr);
  EXPECT_EQ(s.e.BoundXWindow, 0u);
  // Closing stores the last size in the engine, not the 100 x 80 it was made with, and reopening
  // starts from it.
  EXPECT_EQ(s.e.Width, 140);
  EXPECT_EQ(s.e.Height, 70);
  // events of the window no longer reach an interactor
  // the runtime window stays shown
  drain(60);
  EXPECT_EQ(vok_window_is_mapped(id), 1);
  XWindowAttributes wa;
  ASSERT_TRUE(XGetWindowAttributes(dpy(), vok_XWindow_of(id), &wa));
  EXPECT_EQ(wa.map_state, IsViewable);
  // Builds a new VTK window in the runtime window that is still shown; the props come back with
  // the renderer, which outlived the close.
  s.e.InitializeWindow();
  ASSERT_TRUE(s.e.WindowInitialized);
  EXPECT_TRUE(s.e.Renderer->HasViewProp(s.act));
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  unsigned char* px = s.e.GetImage(x1, y1, x2, y2, -1);
  EXPECT_EQ(x2, 139);
  EXPECT_EQ(y2, 69);
  std::free(px);
  // an unmapped window makes no VTK window
  s.e.CloseWindow();
  vok_unmap_window(id);
  s.e.InitializeWindow();
  EXPECT_FALSE(s.e.WindowInitialized);
  vok_map_window(id);
  s.e.InitializeWindow();
  EXPECT_TRUE(s.e.WindowInitialized);
  // opening again replaces the window, it leaves none behind
  s.e.OpenWindow();
  EXPECT_TRUE(s.e.WindowInitialized);
  EXPECT_NE(s.e.WindowRecord->id, id);
  // The old id no longer has a title, so its window is gone.
  EXPECT_EQ(vok_wintitle_of(id), nullptr);
  EXPECT_EQ(s.e.Width, 140);
}

}  // namespace

namespace {

TEST(EnginePlainVtk, OpensAPlainVtkWindowWithItsInteractor) {
  // The base class opens a window of VTK's own, with no runtime window behind it.
  CRender e(50, 40);
  e.OpenWindow();
  ASSERT_TRUE(e.WindowInitialized);
  ASSERT_NE(e.Interactor, nullptr);
  EXPECT_EQ(e.Interactor->GetInteractorStyle(), e.DefaultStyle);
  EXPECT_EQ(e.Interactor->GetPicker(), e.Picker);
  EXPECT_EQ(e.Interactor->GetLightFollowCamera(), 0);
  e.Update(1);
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  unsigned char* px = e.GetImage(x1, y1, x2, y2, 1);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(x2, 49);
  EXPECT_EQ(y2, 39);
  // px points at the first pixel, the bottom left corner.
  EXPECT_TRUE(vtkt::isBackground(px));
  std::free(px);
  e.Close();
  // Close only disables the interactor, which still exists here; the render window goes with
  // CloseWindow.
  EXPECT_EQ(e.Interactor->GetEnabled(), 0);
  e.CloseWindow();
  EXPECT_EQ(e.RenderWindow, nullptr);
}

}  // namespace
