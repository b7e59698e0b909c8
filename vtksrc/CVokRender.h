// CVokRender: the render engine of a render unit, drawing into the unit's
// runtime window. The VTK window is made once the runtime window is mapped
// and rebuilt whenever its X window changes; the runtime hands the window's X
// events to the interactor through render_event_handler.
#ifndef CVOKRENDER_H
#define CVOKRENDER_H

#include "CRender.h"

struct def_unittype;
struct winfo;

class CVokRender : public CRender {
 public:
  CVokRender(int width, int height);
  ~CVokRender() override;

  void OpenWindow() override;
  void CloseWindow() override;
  // CRender's pick event, then the pick callback of the unit's options.
  void Picked(vtkProp* prop) override;
  // Binds the VTK window to the runtime window once that is mapped.
  virtual void InitializeWindow();

  // Opens the unit's runtime window at (x, y); mode 1 shows it, 0 keeps it hidden.
  void VokOpenWindow(int x, int y, int mode);
  // Hands the pending X events of the window to the interactor.
  void ProcessEvents();

  winfo* WindowRecord;        // the runtime's record of the unit's window, owned
  char* WindowName;           // malloc, owned
  char* PickCallback;         // malloc, owned; null when there is none
  def_unittype* Unit;         // the render unit that owns the engine
  unsigned long BoundXWindow; // the X window the render window renders into, 0 when none
};

#endif
