#include "vtkVokRenderWindow.h"

#include <vtkObjectFactory.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "vtk_glew.h"
#include <GL/glx.h>

vtkObjectFactoryNewMacro(vtkVokRenderWindow);

vtkVokRenderWindow::~vtkVokRenderWindow() {
  // Let go of the window here, where DestroyWindow is still this class's;
  // without a window id the base destructor does no more X work on it.
  this->Finalize();
  this->WindowId = 0;
}

void vtkVokRenderWindow::Render() { this->Superclass::Render(); }

void vtkVokRenderWindow::Initialize() {
  Display* d = this->DisplayId;
  Window w = this->WindowId;
  if (!this->CompatContext && d && w) {
    XWindowAttributes wa;
    XVisualInfo* vi = nullptr;
    if (XGetWindowAttributes(d, w, &wa)) {
      XVisualInfo tmpl;
      tmpl.visualid = XVisualIDFromVisual(wa.visual);
      int n = 0;
      vi = XGetVisualInfo(d, VisualIDMask, &tmpl, &n);
    }
    // A context made without attributes is a compatibility-profile one.
    GLXContext ctx = vi ? glXCreateContext(d, vi, nullptr, True) : nullptr;
    if (vi) XFree(vi);
    if (ctx && glXMakeCurrent(d, w, ctx) && this->InitializeFromCurrentContext()) {
      this->CompatContext = ctx;
      this->Mapped = 1;
      return;
    }
    if (ctx) {
      glXMakeCurrent(d, None, nullptr);
      glXDestroyContext(d, ctx);
    }
  }
  this->Superclass::Initialize();
}

void vtkVokRenderWindow::DestroyWindow() {
  Display* d = this->DisplayId;
  Window w = this->WindowId;
  bool shown = false;
  if (d && w) {
    XWindowAttributes wa;
    shown = XGetWindowAttributes(d, w, &wa) && wa.map_state != IsUnmapped;
  }
  this->Superclass::DestroyWindow();
  if (this->CompatContext && d) {
    if (glXGetCurrentContext() == static_cast<GLXContext>(this->CompatContext)) glXMakeCurrent(d, None, nullptr);
    glXDestroyContext(d, static_cast<GLXContext>(this->CompatContext));
    this->CompatContext = nullptr;
  }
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
