// vtkVokRenderWindow: a VTK X/OpenGL render window that renders into a window
// of the runtime. The engine sets its display, X window and size before the
// first render and records the runtime's id of the window. The runtime's
// window stays shown when the render window goes.
#ifndef VTKVOKRENDERWINDOW_H
#define VTKVOKRENDERWINDOW_H

#include <vtkXOpenGLRenderWindow.h>

class vtkVokRenderWindow : public vtkXOpenGLRenderWindow {
 public:
  static vtkVokRenderWindow* New();
  vtkTypeMacro(vtkVokRenderWindow, vtkXOpenGLRenderWindow);

  void Render() override;
  // Renders with a compatibility-profile context of its own on the runtime's
  // window, so that operands drawing with the fixed-function pipeline draw
  // into the scene; VTK's own context when none can be made.
  void Initialize() override;

  vtkSetMacro(VokWindowId, int);
  vtkGetMacro(VokWindowId, int);

 protected:
  vtkVokRenderWindow() = default;
  ~vtkVokRenderWindow() override;

  // VTK unmaps a window it does not own when it lets go of it; a shown
  // runtime window is mapped again at once.
  void DestroyWindow() override;

  int VokWindowId = 0;
  void* CompatContext = nullptr;  // GLXContext made by Initialize, destroyed with the window

 private:
  vtkVokRenderWindow(const vtkVokRenderWindow&) = delete;
  void operator=(const vtkVokRenderWindow&) = delete;
};

#endif
