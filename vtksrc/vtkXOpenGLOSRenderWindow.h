// vtkXOpenGLOSRenderWindow: an OpenGL render window that never shows a window.
// It renders into a GLX pbuffer when the X server offers the SGIX frame-buffer
// configuration and pbuffer extensions, and otherwise into an X pixmap with a
// GLX pixmap. Pixels are read back as from any render window.
#ifndef VTKXOPENGLOSRENDERWINDOW_H
#define VTKXOPENGLOSRENDERWINDOW_H

#include <vtkOpenGLRenderWindow.h>

#include <X11/Xlib.h>

#include <vector>

class vtkRenderer;
struct vtkXVisualInfo;
struct __GLXFBConfigRec;

// The GLX SGIX entry points are exported as gpfglXChooseFBConfigSGIX,
// gpfglXGetVisualFromFBConfigSGIX, gpfglXGetFBConfigAttribSGIX,
// gpfglXCreateGLXPbufferSGIX, gpfglXQueryGLXPbufferSGIX and
// gpfglXDestroyGLXPbufferSGIX (C linkage; null until the pbuffer test fills them).

// 1 when the display offers the SGIX frame-buffer configurations and pbuffers
// and all six entry points were found.
int QueryPBuffer(Display* display, int screen);
// A pbuffer of the configuration, or 0 when the X server refused it.
XID CreatePBuffer(Display* display, __GLXFBConfigRec* config, int width, int height, int* attributes);
int HandleXError(Display* display, XErrorEvent* event);

class vtkXOpenGLOSRenderWindow : public vtkOpenGLRenderWindow {
 public:
  static vtkXOpenGLOSRenderWindow* New();
  vtkTypeMacro(vtkXOpenGLOSRenderWindow, vtkOpenGLRenderWindow);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  // The display; opens the default display when none was set.
  Display* GetDisplayId();
  void SetDisplayId(Display* display);
  void SetDisplayId(void* display) override;
  void SetWindowId(void*) override {}
  void SetParentId(void*) override {}
  void* GetGenericDisplayId() override;
  void* GetGenericWindowId() override { return nullptr; }
  void* GetGenericParentId() override { return nullptr; }
  void* GetGenericContext() override { return this->ContextId; }
  void* GetGenericDrawable() override;
  unsigned long GetDrawableId() { return this->DrawableId; }
  void SetWindowInfo(const char*) override {}
  void SetParentInfo(const char*) override {}

  // A new size is stored; while a context exists the drawable is rebuilt at
  // that size (also when the size did not change), keeping the renderers.
  void SetSize(int width, int height) override;
  void SetSize(int a[2]) override;

  void MakeCurrent() override;
  bool IsCurrent() override;
  void ReleaseCurrent() override;
  void SetForceMakeCurrent() override { this->ForceMakeCurrent = 1; }

  void Initialize() override;
  void Start() override;
  void Frame() override;
  void Render() override;
  void WindowRemap() override;

  void HideCursor() override {}
  void ShowCursor() override {}
  void SetFullScreen(vtkTypeBool) override {}
  // Only before the first render; afterwards a warning and no change.
  void SetStereoCapableWindow(vtkTypeBool capable) override;
  vtkTypeBool GetEventPending() override { return 0; }

  // Whether the next drawable is a pbuffer; set from the pbuffer test whenever
  // the display is set or opened.
  vtkGetMacro(UsePBuffer, int);
  vtkSetMacro(UsePBuffer, int);

 protected:
  vtkXOpenGLOSRenderWindow();
  ~vtkXOpenGLOSRenderWindow() override;

  void CreateAWindow() override { this->InitializeContext(); }
  void DestroyWindow() override { this->DestroyContext(); }

  void InitializeContext();
  void InitializePBuffer();
  void InitializePixmap();
  vtkXVisualInfo* GetDesiredVisualInfo();
  void DestroyContext();
  void ReleaseDrawables();
  void DetachRenderers(std::vector<vtkRenderer*>* keep);

  Display* DisplayId;
  void* ContextId;          // GLXContext
  unsigned long DrawableId; // the pbuffer or the GLX pixmap
  int ForceMakeCurrent;
  int OwnDisplay;
  int UsePBuffer;
  unsigned long PBufferId;
  unsigned long PixmapId;
  unsigned long GLXPixmapId;

 private:
  vtkXOpenGLOSRenderWindow(const vtkXOpenGLOSRenderWindow&) = delete;
  void operator=(const vtkXOpenGLOSRenderWindow&) = delete;
};

#endif
