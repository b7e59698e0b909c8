// vtkVokRenderWindowInteractor: an interactor that opens no window and runs no
// event loop of its own. The runtime dispatches the X events of its window to
// render_event_handler, which hands them to HandleEvent. VTK timers are
// emulated: while one runs, every handled event is followed, 20 ms later, by a
// TimerEvent and a synthetic pointer motion that brings the next event.
#ifndef VTKVOKRENDERWINDOWINTERACTOR_H
#define VTKVOKRENDERWINDOWINTERACTOR_H

#include <vtkRenderWindowInteractor.h>

#include <utility>
#include <vector>

typedef struct _XDisplay Display;
union _XEvent;
class vtkRenderer;

class vtkVokRenderWindowInteractor : public vtkRenderWindowInteractor {
 public:
  static vtkVokRenderWindowInteractor* New();
  vtkTypeMacro(vtkVokRenderWindowInteractor, vtkRenderWindowInteractor);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  // Takes display, X window and size from the render window and renders once;
  // a width or height of 0 or less becomes 300.
  void Initialize() override;
  void Enable() override;
  void Disable() override;
  // The application is the runtime's: nothing to end.
  void TerminateApp() override {}
  // The pointer relative to the X window, y counted from the bottom.
  void GetMousePosition(int* x, int* y) override;

  // Acts on one X event of the window (nothing while disabled).
  void HandleEvent(union _XEvent* event);

  vtkSetMacro(VokWindowId, int);
  vtkGetMacro(VokWindowId, int);
  vtkGetMacro(TimerCount, int);
  Display* GetDisplayId() const { return this->DisplayId; }
  unsigned long GetWindowId() const { return this->WindowId; }
  // The engine's renderer, recorded for its users; not owned.
  void SetRenderer(vtkRenderer* renderer) { this->Renderer = renderer; }
  vtkRenderer* GetRenderer() const { return this->Renderer; }

 protected:
  vtkVokRenderWindowInteractor();
  ~vtkVokRenderWindowInteractor() override;

  int InternalCreateTimer(int timerId, int timerType, unsigned long duration) override;
  int InternalDestroyTimer(int platformTimerId) override;

  void RaiseKeyPress(const char* text, char code);
  void FireTimers();

  Display* DisplayId;
  unsigned long WindowId;
  int VokWindowId;
  int TimerCount;
  vtkRenderer* Renderer;
  // Running timers: (platform id, VTK timer id).
  std::vector<std::pair<int, int>> Timers;
  int NextPlatformTimerId;

 private:
  vtkVokRenderWindowInteractor(const vtkVokRenderWindowInteractor&) = delete;
  void operator=(const vtkVokRenderWindowInteractor&) = delete;
};

// The event handler the engine registers with the runtime for its window; data
// is the interactor.
void render_event_handler(union _XEvent* event, void* data);

#endif
