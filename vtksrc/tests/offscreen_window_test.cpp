// The off-screen render window on the private Xvfb: pbuffer and pixmap
// drawables, sizes, rebuilding and the warnings of a realised window.
#include <gtest/gtest.h>

#include "vtkXOpenGLOSRenderWindow.h"
#include "vtk_test_util.h"

#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCubeSource.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkSmartPointer.h>

#include <string>
#include <vector>

namespace {

// Records the warnings and errors of one VTK object. With an observer for these events, VTK hands
// over the message text instead of displaying it, so tests can check its wording.
struct Messages {
  std::vector<std::string> warnings, errors;
  vtkNew<vtkCallbackCommand> cmd;
  explicit Messages(vtkObject* o) {
    cmd->SetClientData(this);
    // VTK takes a plain function pointer here, so the object travels as client data and the
    // message arrives as call data.
    cmd->SetCallback([](vtkObject*, unsigned long id, void* cd, void* text) {
      auto* m = static_cast<Messages*>(cd);
      (id == vtkCommand::WarningEvent ? m->warnings : m->errors).push_back(static_cast<const char*>(text));
    });
    o->AddObserver(vtkCommand::WarningEvent, cmd);
    o->AddObserver(vtkCommand::ErrorEvent, cmd);
  }
};

// 3 bytes per pixel, bottom row first.
std::vector<unsigned char> pixels(vtkRenderWindow* w) {
  int* s = w->GetSize();
  // The corners are inclusive, hence the size less one. The buffer belongs to the caller and is
  // freed after the copy; a 64 x 48 window gives 9216 bytes.
  unsigned char* p = w->GetPixelData(0, 0, s[0] - 1, s[1] - 1, 1, 0);
  std::vector<unsigned char> v(p, p + 3 * s[0] * s[1]);
  delete[] p;
  return v;
}

// Shows which drawable the window made.
class ProbeWindow : public vtkXOpenGLOSRenderWindow {
 public:
  static ProbeWindow* New() { VTK_STANDARD_NEW_BODY(ProbeWindow); }
  // The id is tested for zero first, as two unset ids would otherwise compare equal.
  bool onPbuffer() const { return this->PBufferId && this->DrawableId == this->PBufferId; }
  bool onPixmap() const { return this->GLXPixmapId && this->DrawableId == this->GLXPixmapId; }
};

using vtkt::isBackground;
using vtkt::isRed;

vtkSmartPointer<vtkRenderer> sceneRenderer(bool cube) {
  auto ren = vtkSmartPointer<vtkRenderer>::New();
  ren->SetBackground(0.5, 0.5, 0.7);
  if (cube) {
    vtkNew<vtkCubeSource> src;
    vtkNew<vtkPolyDataMapper> map;
    map->SetInputConnection(src->GetOutputPort());
    vtkNew<vtkActor> act;
    act->SetMapper(map);
    act->GetProperty()->SetColor(1, 0, 0);
    // Full ambient and no diffuse light make each cube face the same red, whatever the lighting.
    act->GetProperty()->SetAmbient(1);
    act->GetProperty()->SetDiffuse(0);
    ren->AddActor(act);
  }
  return ren;
}

// Renders a small window once before pinning, since a GL driver is loaded only when a context is
// made.
class PinDrivers : public ::testing::Environment {
 public:
  void SetUp() override {
    vtkNew<vtkXOpenGLOSRenderWindow> w;
    w->SetSize(4, 4);
    w->Render();
    vtkt::pinGLDrivers();
  }
};
// Registered during static initialisation, so it runs before the first test; googletest owns and
// deletes the object.
const auto* gPin = ::testing::AddGlobalTestEnvironment(new PinDrivers);

TEST(OffscreenWindow, PbufferRendersBackgroundAndCube) {
  vtkNew<ProbeWindow> w;
  Messages m(w);
  w->SetSize(64, 48);
  auto ren = sceneRenderer(true);
  w->AddRenderer(ren);
  w->Render();
  EXPECT_EQ(w->GetUsePBuffer(), 1);
  EXPECT_TRUE(w->onPbuffer());
  EXPECT_EQ(w->GetSize()[0], 64);
  EXPECT_EQ(w->GetSize()[1], 48);
  std::vector<unsigned char> px = pixels(w);
  // Pixel (32,24) starts at byte 3 * (24 * 64 + 32) = 4704.
  auto at = [&](int x, int y) { return &px[3 * (y * 64 + x)]; };
  EXPECT_TRUE(isRed(at(32, 24)));
  EXPECT_TRUE(isBackground(at(0, 0)));
  EXPECT_TRUE(isBackground(at(63, 47)));
  // The streamed part is evaluated only on failure, so errors[0] is not read from an empty list.
  EXPECT_TRUE(m.errors.empty()) << m.errors[0];
}

TEST(OffscreenWindow, ZeroSizeRendersAt300) {
  vtkNew<vtkXOpenGLOSRenderWindow> w;
  w->SetSize(0, 0);
  w->AddRenderer(sceneRenderer(false));
  w->Render();
  EXPECT_EQ(w->GetSize()[0], 300);
  EXPECT_EQ(w->GetSize()[1], 300);
  std::vector<unsigned char> px = pixels(w);
  ASSERT_EQ(px.size(), 300u * 300u * 3u);
  EXPECT_TRUE(isBackground(&px[0]));
  EXPECT_TRUE(isBackground(&px[px.size() - 3]));
}

TEST(OffscreenWindow, ForcedPixmapRendersSingleBuffered) {
  vtkNew<ProbeWindow> w;
  Messages m(w);
  // Called for its effect alone: the display is in place before the pbuffer flag is cleared.
  w->GetDisplayId();
  w->SetUsePBuffer(0);
  // Asked for so that the check after the render proves the pixmap path turned it off.
  w->SetDoubleBuffer(1);
  w->SetSize(40, 30);
  w->AddRenderer(sceneRenderer(true));
  w->Render();
  EXPECT_TRUE(w->onPixmap());
  EXPECT_EQ(w->GetDoubleBuffer(), 0);
  std::vector<unsigned char> px = pixels(w);
  EXPECT_TRUE(isRed(&px[3 * (15 * 40 + 20)]));
  EXPECT_TRUE(isBackground(&px[0]));
  EXPECT_TRUE(m.errors.empty()) << m.errors[0];
}

// The library's pointer for creating pbuffers, which a test below swaps for its own function.
extern "C" XID (*gpfglXCreateGLXPbufferSGIX)(Display*, __GLXFBConfigRec*, unsigned int, unsigned int, int*);

// A pbuffer request that the X server refuses: a request with a bad id.
XID refusedPbuffer(Display* d, __GLXFBConfigRec*, unsigned, unsigned, int*) {
  // No pixmap has this id, so the server answers with an error. The id returned next is nonzero,
  // so the refusal shows only through that X error.
  XFreePixmap(d, 0x7fffffff);
  return 0x1234;
}

TEST(OffscreenWindow, RefusedPbufferFallsBackToPixmap) {
  // The test owns this connection. The inner block destroys the window before XCloseDisplay, as
  // the window still needs the display to release its drawable.
  Display* d = vtkt::openDisplay();
  ASSERT_NE(d, nullptr);
  {
    vtkNew<ProbeWindow> w;
    Messages m(w);
    w->SetDisplayId(d);
    ASSERT_EQ(w->GetUsePBuffer(), 1);
    auto real = gpfglXCreateGLXPbufferSGIX;
    gpfglXCreateGLXPbufferSGIX = refusedPbuffer;
    w->SetSize(24, 24);
    w->AddRenderer(sceneRenderer(true));
    w->Render();
    // The pointer is global, so it is restored before any check can end the test.
    gpfglXCreateGLXPbufferSGIX = real;
    EXPECT_TRUE(w->onPixmap());
    std::vector<unsigned char> px = pixels(w);
    EXPECT_TRUE(isRed(&px[3 * (12 * 24 + 12)]));
    EXPECT_TRUE(isBackground(&px[0]));
    // An assertion, because the next line reads errors[0].
    ASSERT_FALSE(m.errors.empty());
    EXPECT_NE(m.errors[0].find("Could not find a decent frame buffer configuration"), std::string::npos);
  }
  XCloseDisplay(d);
}

TEST(OffscreenWindow, SameSizeRebuildsAndKeepsRenderers) {
  vtkNew<vtkXOpenGLOSRenderWindow> w;
  w->SetSize(32, 32);
  auto ren = sceneRenderer(true);
  w->AddRenderer(ren);
  w->Render();
  unsigned long first = w->GetDrawableId();
  // Even an unchanged size replaces the drawable at once: the new id is checked before the next
  // Render.
  w->SetSize(32, 32);
  EXPECT_NE(w->GetDrawableId(), 0u);
  EXPECT_NE(w->GetDrawableId(), first);
  ASSERT_EQ(w->GetRenderers()->GetNumberOfItems(), 1);
  EXPECT_EQ(w->GetRenderers()->GetFirstRenderer(), ren.Get());
  EXPECT_EQ(ren->GetRenderWindow(), w.Get());
  w->Render();
  std::vector<unsigned char> px = pixels(w);
  EXPECT_TRUE(isRed(&px[3 * (16 * 32 + 16)]));
  // a new size rebuilds at that size
  w->SetSize(20, 10);
  w->Render();
  // Only the byte count is checked here: 20 * 10 * 3 = 600.
  EXPECT_EQ(pixels(w).size(), 20u * 10u * 3u);
}

TEST(OffscreenWindow, StereoAfterFirstRenderWarnsAndKeepsFlag) {
  vtkNew<vtkXOpenGLOSRenderWindow> w;
  Messages m(w);
  // Starts from 0, so the request for 1 after the render is a real change, which must be refused
  // with exactly one warning.
  w->SetStereoCapableWindow(0);
  w->SetSize(16, 16);
  w->AddRenderer(sceneRenderer(false));
  w->Render();
  w->SetStereoCapableWindow(1);
  EXPECT_EQ(w->GetStereoCapableWindow(), 0);
  ASSERT_EQ(m.warnings.size(), 1u);
  EXPECT_NE(m.warnings[0].find("Requesting a StereoCapableWindow must be performed before the window is realized, "
                               "i.e. before a render."),
            std::string::npos);
}

}  // namespace
