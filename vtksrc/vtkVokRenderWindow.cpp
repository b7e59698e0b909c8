#include "vtkVokRenderWindow.h"

#include <vtkObjectFactory.h>

#include <X11/Xlib.h>

vtkObjectFactoryNewMacro(vtkVokRenderWindow);

vtkVokRenderWindow::~vtkVokRenderWindow() {
  // Let go of the window here, where DestroyWindow is still this class's;
  // without a window id the base destructor does no more X work on it.
  this->Finalize();
  this->WindowId = 0;
}

void vtkVokRenderWindow::Render() { this->Superclass::Render(); }

void vtkVokRenderWindow::DestroyWindow() {
  Display* d = this->DisplayId;
  Window w = this->WindowId;
  bool shown = false;
  if (d && w) {
    XWindowAttributes wa;
    shown = XGetWindowAttributes(d, w, &wa) && wa.map_state != IsUnmapped;
  }
  this->Superclass::DestroyWindow();
  if (!shown) return;
  XMapWindow(d, w);
  XSync(d, False);
  // The unmapping and mapping are VTK's and this class's affair, not news for the runtime.
  XEvent e;
  while (XCheckTypedWindowEvent(d, w, UnmapNotify, &e)) {
  }
  while (XCheckTypedWindowEvent(d, w, MapNotify, &e)) {
  }
}
