/*
 * Carries a VTK scene from queued changes to a finished frame. AddProp and RemoveProp only queue;
 * Update, once a window is open, applies the queues its flags select and then renders. The
 * renderer and picker live as long as the engine, while OpenWindow makes the render window and
 * interactor and CloseWindow drops them, so the scene survives a reopening. When a pick ends, the
 * picker's observer passes the prop to Picked and then to the programmable actors, if set.
 */
#include "CRender.h"

#include <vtkCallbackCommand.h>
#include <vtkCellPicker.h>
#include <vtkCommand.h>
#include <vtkInteractorStyle.h>
#include <vtkInteractorStyleSwitch.h>
#include <vtkOldStyleCallbackCommand.h>
#include <vtkProp.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CAxes.h"
#include "CProgrammableActors.h"
#include "vtkInteractorStyleVok.h"

namespace {

void systemTimeOfDay(timeval* tv) { gettimeofday(tv, nullptr); }
void systemSleep(int64_t us) { usleep(static_cast<useconds_t>(us)); }

// One clock serves all engines of the process. SetFrameClock puts the system function back for a
// null, so the pointers can be called unchecked.
void (*gTimeOfDay)(timeval*) = systemTimeOfDay;
void (*gSleep)(int64_t) = systemSleep;

void endPickCallback(vtkObject*, unsigned long, void* clientData, void*) { CRenderEndPickMethod(clientData); }

}  // namespace

void CRender::SetFrameClock(void (*timeOfDay)(timeval*), void (*sleepMicroseconds)(int64_t)) {
  gTimeOfDay = timeOfDay ? timeOfDay : systemTimeOfDay;
  gSleep = sleepMicroseconds ? sleepMicroseconds : systemSleep;
}

// The engine goes first, so the prop's own pick event is raised before the actors hear of the
// pick. They are told even when prop is null, as a pick that hit nothing concerns them too.
void CRenderEndPickMethod(void* record) {
  auto* r = static_cast<CRenderEndPick*>(record);
  if (!r || !r->engine) return;
  vtkProp* prop = r->engine->Picker->GetViewProp();
  r->engine->Picked(prop);
  if (r->actors) r->actors->Picked(prop);
}

CRender::CRender(int width, int height)
    : Renderer(vtkRenderer::New()),
      RenderWindow(nullptr),
      Interactor(nullptr),
      DefaultStyle(vtkInteractorStyleSwitch::New()),
      CurrentStyle(nullptr),
      Picker(vtkCellPicker::New()),
      BoundsAxes(nullptr),
      Width(width),
      Height(height),
      WindowInitialized(false),
      EndPick{this, nullptr},
      KeyObserverTag(0),
      MouseObserverTag(0),
      FrameTimeOfDay{0, 0},
      FrameStart(0),
      MinFrameTime(0),
      EndPickCommand(nullptr) {
  this->CurrentStyle = this->DefaultStyle;
  this->Renderer->SetBackground(0.5, 0.5, 0.7);
  vtkCallbackCommand* cmd = vtkCallbackCommand::New();
  cmd->SetCallback(endPickCallback);
  // The command keeps a bare pointer to the EndPick member, so the observer must be gone before
  // the engine is; the destructor sees to that.
  cmd->SetClientData(&this->EndPick);
  this->Picker->AddObserver(vtkCommand::EndPickEvent, cmd);
  this->EndPickCommand = cmd;
}

// The key and mouse callbacks are taken off their styles because a style held elsewhere may
// outlive the engine and would go on calling them. Derived parts are already gone here, so a class
// with a window of its own must close it in its own destructor.
CRender::~CRender() {
  if (this->WindowInitialized) CRender::CloseWindow();
  this->SetOnCharMethod(nullptr, nullptr, nullptr);
  this->SetOnMouseMethod(nullptr, nullptr, nullptr);
  this->ReleaseQueue(this->AddQueue);
  this->ReleaseQueue(this->RemoveQueue);
  this->Picker->RemoveObserver(this->EndPickCommand);
  this->EndPickCommand->Delete();
  this->Renderer->Delete();
  this->Picker->Delete();
  this->CurrentStyle = nullptr;
  this->DefaultStyle->Delete();
}

// A window already open is closed first. The renderer is reused, so its props and camera carry
// over to the new window.
void CRender::OpenWindow() {
  if (this->WindowInitialized) this->CloseWindow();
  this->RenderWindow = vtkRenderWindow::New();
  this->RenderWindow->SetSize(this->Width, this->Height);
  this->RenderWindow->AddRenderer(this->Renderer);
  this->Interactor = vtkRenderWindowInteractor::New();
  this->Interactor->SetRenderWindow(this->RenderWindow);
  this->Interactor->SetInteractorStyle(this->CurrentStyle);
  this->Interactor->Initialize();
  this->Interactor->SetPicker(this->Picker);
  this->Interactor->SetLightFollowCamera(0);
  this->WindowInitialized = true;
}

void CRender::CloseWindow() {
  if (!this->WindowInitialized) return;
  this->Interactor->Disable();
  // This drops only the engine's reference; the interactor still holds its own, so the window
  // stays valid until the interactor lets go of it.
  this->RenderWindow->Delete();
  this->Interactor->Delete();
  this->RenderWindow = nullptr;
  this->Interactor = nullptr;
  this->WindowInitialized = false;
}

void CRender::Picked(vtkProp* prop) {
  if (prop) prop->InvokeEvent(VOK_PICK_EVENT, nullptr);
}

// A queued prop is held until the update applies it, so that its owner may
// delete it meanwhile.
void CRender::AddProp(vtkProp* prop) {
  if (!prop) return;
  prop->Register(nullptr);
  this->AddQueue.push_back(prop);
}

void CRender::RemoveProp(vtkProp* prop) {
  if (!prop) return;
  prop->Register(nullptr);
  this->RemoveQueue.push_back(prop);
}

// Gives back the reference that AddProp or RemoveProp took. The renderer holds its own on the
// props it shows, so an added prop lives on, while a removed one that its owner has already
// deleted may be destroyed here.
void CRender::ReleaseQueue(std::vector<vtkProp*>& queue) {
  for (vtkProp* p : queue) p->UnRegister(nullptr);
  queue.clear();
}

// Seconds are widened to 64 bits before the multiplication, which keeps it from overflowing; 12 s
// and 345678 us give 12345 ms.
int64_t CRender::NowMs() {
  gTimeOfDay(&this->FrameTimeOfDay);
  return static_cast<int64_t>(this->FrameTimeOfDay.tv_sec) * 1000 + this->FrameTimeOfDay.tv_usec / 1000;
}

// Without an open window nothing is applied and the queues keep their props for a later call.
// Additions come before removals, so with both flags a prop in both queues ends up out of the
// scene. The camera is reset after both, so that it frames the scene as it now stands.
void CRender::Update(int flags) {
  if (!this->WindowInitialized) return;
  if (this->MinFrameTime) this->FrameStart = this->NowMs();
  if (flags & RENDER_UPDATE_ADD) {
    for (vtkProp* p : this->AddQueue) this->Renderer->AddViewProp(p);
    this->ReleaseQueue(this->AddQueue);
  }
  if (flags & RENDER_UPDATE_REMOVE) {
    for (vtkProp* p : this->RemoveQueue) this->Renderer->RemoveViewProp(p);
    this->ReleaseQueue(this->RemoveQueue);
  }
  if (flags & RENDER_UPDATE_RESET_CAMERA) this->Renderer->ResetCamera();
  if (this->BoundsAxes) this->BoundsAxes->SetBounds();
  if (this->RenderWindow) this->RenderWindow->Render();
  // With a limit of 40 ms and 15 ms used, the wait is (40 - 15) * 1000 = 25000 us; a frame that
  // took 40 ms or more does not wait.
  if (this->MinFrameTime) {
    this->FrameStart = this->NowMs() - this->FrameStart;
    if (this->FrameStart < this->MinFrameTime) gSleep((this->MinFrameTime - this->FrameStart) * 1000);
  }
}

// The style is kept as a bare pointer, so the caller must keep it alive while it is current. With
// no window open the choice is only stored, and OpenWindow hands it to the interactor.
void CRender::SetCurrentInteractorStyle(vtkInteractorStyle* style) {
  vtkInteractorStyle* s = style ? style : this->DefaultStyle;
  if (s == this->CurrentStyle) return;
  this->CurrentStyle = s;
  if (this->WindowInitialized && this->Interactor) this->Interactor->SetInteractorStyle(s);
}

// Only disables the interactor; the window stays open and Update still renders into it.
void CRender::Close() {
  if (this->Interactor) this->Interactor->Disable();
}

void CRender::World2Win(float x, float y, float z, float& wx, float& wy, float& wz) {
  this->Renderer->SetWorldPoint(x, y, z, 1.0);
  this->Renderer->WorldToView();
  this->Renderer->ViewToDisplay();
  double* d = this->Renderer->GetDisplayPoint();
  wx = static_cast<float>(d[0]);
  wy = static_cast<float>(d[1]);
  wz = static_cast<float>(d[2]);
}

// The homogeneous result is divided by its fourth coordinate. When that is zero, X, Y and Z keep
// whatever the caller had in them.
void CRender::Win2World(float x, float y, float z, float& X, float& Y, float& Z) {
  this->Renderer->SetDisplayPoint(x, y, z);
  this->Renderer->DisplayToView();
  this->Renderer->ViewToWorld();
  double* w = this->Renderer->GetWorldPoint();
  if (w[3] != 0.0) {
    X = static_cast<float>(w[0] / w[3]);
    Y = static_cast<float>(w[1] / w[3]);
    Z = static_cast<float>(w[2] / w[3]);
  }
}

unsigned char* CRender::GetImage(int& x1, int& y1, int& x2, int& y2, int front) {
  if (!this->WindowInitialized || !this->RenderWindow) return nullptr;
  int* size = this->RenderWindow->GetSize();
  int W = size[0], H = size[1];
  // The far corner is settled first because the near one is checked against it. In a 300 x 200
  // window (0, 0)-(0, 0) becomes (0, 0)-(299, 199), the whole window, and x1 = 50 with x2 = 50
  // falls back to x1 = 0.
  if (x2 < 1 || x2 > W - 1) x2 = W - 1;
  if (y2 < 1 || y2 > H - 1) y2 = H - 1;
  if (x1 < 0 || x1 > x2 - 1) x1 = 0;
  if (y1 < 0 || y1 > y2 - 1) y1 = 0;
  if (x2 < x1 || y2 < y1) return nullptr;
  if (front == -1) front = this->RenderWindow->GetDoubleBuffer() ? 0 : 1;
  unsigned char* pixels = this->RenderWindow->GetPixelData(x1, y1, x2, y2, front, 0);
  if (!pixels) return nullptr;
  size_t n = static_cast<size_t>(x2 - x1 + 1) * static_cast<size_t>(y2 - y1 + 1) * 3;
  // malloc storage, so that the block can be handed to the runtime's pins.
  auto* out = static_cast<unsigned char*>(std::malloc(n));
  if (out) std::memcpy(out, pixels, n);
  delete[] pixels;
  return out;
}

// Each plane pointer passed in must be null or come from malloc, since realloc takes it over.
// Pixel i moves from bytes 3i to 3i + 2 of the packed image to entry i of the planes, so the rows
// stay bottom first.
int CRender::GetImage(unsigned char*& red, unsigned char*& green, unsigned char*& blue, int& x1, int& y1,
                      int& x2, int& y2, int front) {
  unsigned char* image = this->GetImage(x1, y1, x2, y2, front);
  if (!image) return 0;
  size_t count = static_cast<size_t>(x2 - x1 + 1) * static_cast<size_t>(y2 - y1 + 1);
  unsigned char* planes[3] = {red, green, blue};
  for (unsigned char*& p : planes) {
    auto* q = static_cast<unsigned char*>(std::realloc(p, 8 * count));
    if (!q) {
      std::free(image);
      return 0;
    }
    p = q;
  }
  red = planes[0];
  green = planes[1];
  blue = planes[2];
  for (size_t i = 0; i < count; ++i) {
    red[i] = image[3 * i];
    green[i] = image[3 * i + 1];
    blue[i] = image[3 * i + 2];
  }
  std::free(image);
  return 1;
}

void CRender::WritePPM(const char* fileName) {
  if (!this->WindowInitialized || !this->RenderWindow) return;
  int* size = this->RenderWindow->GetSize();
  int W = size[0], H = size[1];
  int x1 = 0, y1 = 0, x2 = W - 1, y2 = H - 1;
  unsigned char* image = this->GetImage(x1, y1, x2, y2, -1);
  if (!image) return;
  FILE* fp = std::fopen(fileName, "w");
  if (!fp) {
    std::fprintf(stderr, "could not open file %s for writing\n", fileName);
    std::free(image);
    return;
  }
  std::fprintf(fp, "P6\n");
  std::fprintf(fp, "# ppm-file created by %s\n", "vtkXOpenGLOSRenderWindow");
  std::fprintf(fp, "%i %i\n", W, H);
  std::fprintf(fp, "255\n");
  std::fclose(fp);
  // The text header is closed before the file is reopened in binary append mode for the pixels.
  // Rows run from H - 1 down to 0 because the image starts with the bottom row and a PPM with the
  // top one.
  fp = std::fopen(fileName, "ab");
  if (fp) {
    for (int row = H - 1; row >= 0; --row)
      std::fwrite(image + static_cast<size_t>(row) * W * 3, 1, static_cast<size_t>(W) * 3, fp);
    std::fclose(fp);
  }
  std::free(image);
}

void CRender::SetObserver(unsigned long event, unsigned long& tag, vtkWeakPointer<vtkObject>& holder,
                          void (*method)(void*), void* argument, void (*argumentDelete)(void*)) {
  // The observer is removed from the style it was added to, which need not be
  // the current one any more.
  if (tag && holder) holder->RemoveObserver(tag);
  tag = 0;
  holder = nullptr;
  if (!method || !this->CurrentStyle) return;
  vtkOldStyleCallbackCommand* cmd = vtkOldStyleCallbackCommand::New();
  cmd->SetCallback(method);
  cmd->SetClientData(argument);
  cmd->SetClientDataDeleteCallback(argumentDelete);
  // The style takes its own reference to the command, so the Delete below leaves it alive until
  // the observer is removed; argumentDelete then runs on the argument.
  tag = this->CurrentStyle->AddObserver(event, cmd, 0.0f);
  holder = this->CurrentStyle;
  cmd->Delete();
}

void CRender::SetOnCharMethod(void (*method)(void*), void* argument, void (*argumentDelete)(void*)) {
  this->SetObserver(VOK_CHAR_EVENT, this->KeyObserverTag, this->KeyObserverStyle, method, argument,
                    argumentDelete);
}

void CRender::SetOnMouseMethod(void (*method)(void*), void* argument, void (*argumentDelete)(void*)) {
  this->SetObserver(VOK_MOUSE_EVENT, this->MouseObserverTag, this->MouseObserverStyle, method, argument,
                    argumentDelete);
}
