/*
 * Renders VTK scenes off screen through GLX, into a pbuffer where the server offers one and
 * otherwise into a pixmap. InitializeContext is the hub: it gets a display, makes drawable and
 * context together, binds them and lets VTK set up its OpenGL state. Start and Render call it when
 * there is no context yet, and do nothing further if it fails. Drawables have a fixed size, so
 * SetSize tears everything down and builds it again, with the renderers detached meanwhile.
 * ReleaseDrawables is the single place where GLX and X resources are given back, also after a
 * set-up that got only halfway.
 */
#include "vtkXOpenGLOSRenderWindow.h"

#include <vtkObjectFactory.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>

#include "vtk_glew.h"
// glew first: it keeps gl.h out
#include <GL/glx.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <cstring>

// Adds nothing to XVisualInfo; it only gives a type to the result of GetDesiredVisualInfo.
struct vtkXVisualInfo : public XVisualInfo {};

// Keeps the entry points below visible to other modules even when the build hides symbols by
// default.
#define GLX_ENTRY_EXPORT __attribute__((visibility("default")))

extern "C" {
// These pointers are null until QueryPBuffer has filled them; the pbuffer code runs only after it
// has reported success.
GLX_ENTRY_EXPORT __GLXFBConfigRec** (*gpfglXChooseFBConfigSGIX)(Display*, int, int*, int*) = nullptr;
GLX_ENTRY_EXPORT XVisualInfo* (*gpfglXGetVisualFromFBConfigSGIX)(Display*, __GLXFBConfigRec*) = nullptr;
GLX_ENTRY_EXPORT int (*gpfglXGetFBConfigAttribSGIX)(Display*, __GLXFBConfigRec*, int, int*) = nullptr;
GLX_ENTRY_EXPORT XID (*gpfglXCreateGLXPbufferSGIX)(Display*, __GLXFBConfigRec*, unsigned int, unsigned int,
                                                   int*) = nullptr;
GLX_ENTRY_EXPORT int (*gpfglXQueryGLXPbufferSGIX)(Display*, XID, int, unsigned int*) = nullptr;
GLX_ENTRY_EXPORT void (*gpfglXDestroyGLXPbufferSGIX)(Display*, XID) = nullptr;
}

namespace {

// GLX names of the SGIX extensions and of the attributes asked for.
enum {
  kRenderTypeSGIX = 0x8011,
  kRgbaBitSGIX = 0x0001,
  kDrawableTypeSGIX = 0x8010,
  kPbufferBitSGIX = 0x0004,
  kWindowBitSGIX = 0x0001,
  kPreservedContentsSGIX = 0x801B,
  kLargestPbufferSGIX = 0x801C,
  kWidthSGIX = 0x801D,
  kHeightSGIX = 0x801E,
  kSampleBuffersSGIS = 100000,
  kSamplesSGIS = 100001,
};

// Set by HandleXError and read by CreatePBuffer, which clears it before its request.
int gXErrorFlag = 0;

// The attribute lists of the two choosers; process-wide like the entry points.
int gFBConfigAttributes[32];
// Both lists have room to spare: the longest one built here takes 23 of the 32 entries, terminator
// included. Each call overwrites the previous list.
int gVisualAttributes[32];

// Builds a list of name and value pairs ended by 0. Here double buffering and stereo are pairs
// too, so that a 0 explicitly asks for a configuration without them.
int* vtkXOpenGLOSRenderWindowTryForFBConfig(int doubleBuffer, int stereo, int samples) {
  int* a = gFBConfigAttributes;
  int i = 0;
  a[i++] = kRenderTypeSGIX;
  a[i++] = kRgbaBitSGIX;
  // The drawable made here is a pbuffer; the window bit asks for a
  // configuration with an X visual, which the context is made from (Mesa's
  // first pbuffer configurations have none).
  a[i++] = kDrawableTypeSGIX;
  a[i++] = kPbufferBitSGIX | kWindowBitSGIX;
  a[i++] = GLX_RED_SIZE;
  a[i++] = 1;
  a[i++] = GLX_GREEN_SIZE;
  a[i++] = 1;
  a[i++] = GLX_BLUE_SIZE;
  a[i++] = 1;
  a[i++] = GLX_DEPTH_SIZE;
  a[i++] = 1;
  a[i++] = GLX_STENCIL_SIZE;
  a[i++] = 0;
  a[i++] = GLX_DOUBLEBUFFER;
  a[i++] = doubleBuffer ? 1 : 0;
  a[i++] = GLX_STEREO;
  a[i++] = stereo ? 1 : 0;
  // With 0 samples the multisample attributes are left out altogether, so the last try of each
  // search also works on a server that does not know them.
  if (samples > 0) {
    a[i++] = kSampleBuffersSGIS;
    a[i++] = 1;
    a[i++] = kSamplesSGIS;
    a[i++] = samples;
  }
  a[i] = 0;
  return a;
}

// The list for glXChooseVisual has another form: GLX_RGBA, GLX_DOUBLEBUFFER and GLX_STEREO stand
// alone without a value. Naming one asks for it, and a value after it would be read as the next
// attribute.
int* vtkXOpenGLOSRenderWindowTryForVisual(int doubleBuffer, int stereo, int samples) {
  int* a = gVisualAttributes;
  int i = 0;
  a[i++] = GLX_RGBA;
  a[i++] = GLX_RED_SIZE;
  a[i++] = 1;
  a[i++] = GLX_GREEN_SIZE;
  a[i++] = 1;
  a[i++] = GLX_BLUE_SIZE;
  a[i++] = 1;
  a[i++] = GLX_DEPTH_SIZE;
  a[i++] = 1;
  if (doubleBuffer) a[i++] = GLX_DOUBLEBUFFER;
  if (stereo) a[i++] = GLX_STEREO;
  if (samples > 0) {
    a[i++] = kSampleBuffersSGIS;
    a[i++] = 1;
    a[i++] = kSamplesSGIS;
    a[i++] = samples;
  }
  a[i] = 0;
  return a;
}

// An entry point of libGL: through the library's own table, else through
// glXGetProcAddress (the unversioned development name "libGL.so" need not exist).
void* glEntry(void* lib, const char* name) {
  if (lib) {
    // Clears an older error, so that the check after dlsym sees only its own.
    dlerror();
    void* p = dlsym(lib, name);
    if (!dlerror() && p) return p;
  }
  return reinterpret_cast<void*>(glXGetProcAddress(reinterpret_cast<const GLubyte*>(name)));
}

// Takes the pointer type from the slot, so that each entry point is cast to its own signature.
template <typename F>
void setEntry(F& slot, void* lib, const char* name) {
  slot = reinterpret_cast<F>(glEntry(lib, name));
}

}  // namespace

int HandleXError(Display*, XErrorEvent*) {
  // Replaces Xlib's default handler, which ends the process, by a note that the request failed.
  gXErrorFlag = 1;
  return 0;
}

// Returns 1 only if the server names both extensions and all six entry points were found. The
// extension string is asked first because glXGetProcAddress may give a pointer for a function that
// the server does not support.
int QueryPBuffer(Display* display, int screen) {
  if (!display) return 0;
  const char* ext = glXQueryServerString(display, screen, GLX_EXTENSIONS);
  if (!ext || !std::strstr(ext, "GLX_SGIX_fbconfig") || !std::strstr(ext, "GLX_SGIX_pbuffer")) return 0;
  // Kept open: the entry points are used for as long as the process runs,
  // also where nothing else links the library (a plug-in's host).
  static void* lib = dlopen("libGL.so.1", RTLD_LAZY);
  setEntry(gpfglXChooseFBConfigSGIX, lib, "glXChooseFBConfigSGIX");
  setEntry(gpfglXGetVisualFromFBConfigSGIX, lib, "glXGetVisualFromFBConfigSGIX");
  setEntry(gpfglXGetFBConfigAttribSGIX, lib, "glXGetFBConfigAttribSGIX");
  setEntry(gpfglXCreateGLXPbufferSGIX, lib, "glXCreateGLXPbufferSGIX");
  setEntry(gpfglXQueryGLXPbufferSGIX, lib, "glXQueryGLXPbufferSGIX");
  setEntry(gpfglXDestroyGLXPbufferSGIX, lib, "glXDestroyGLXPbufferSGIX");
  return gpfglXChooseFBConfigSGIX && gpfglXGetVisualFromFBConfigSGIX && gpfglXGetFBConfigAttribSGIX &&
                 gpfglXCreateGLXPbufferSGIX && gpfglXQueryGLXPbufferSGIX && gpfglXDestroyGLXPbufferSGIX
             ? 1
             : 0;
}

XID CreatePBuffer(Display* display, __GLXFBConfigRec* config, int width, int height, int* attributes) {
  // Flushes out errors of earlier requests while the previous handler is still in place, so that
  // they are not taken for a refusal of the pbuffer.
  XSync(display, False);
  int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(HandleXError);
  gXErrorFlag = 0;
  XID id = gpfglXCreateGLXPbufferSGIX(display, config, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), attributes);
  // The error of this request arrives once the server has answered it.
  XSync(display, False);
  XSetErrorHandler(previous);
  // Xlib hands out the id before the server has judged the request, so the id alone proves
  // nothing; 0 stands for a refused pbuffer.
  return gXErrorFlag ? 0 : id;
}

vtkObjectFactoryNewMacro(vtkXOpenGLOSRenderWindow);

// UsePBuffer is provisional: GetDisplayId or SetDisplayId replaces it by what the server can do.
vtkXOpenGLOSRenderWindow::vtkXOpenGLOSRenderWindow()
    : DisplayId(nullptr),
      ContextId(nullptr),
      DrawableId(0),
      ForceMakeCurrent(0),
      OwnDisplay(0),
      UsePBuffer(1),
      PBufferId(0),
      PixmapId(0),
      GLXPixmapId(0) {
  this->SetOffScreenRendering(1);
  this->Modified();
  // Single buffering is the first choice of the configuration search; InitializePBuffer then
  // stores what it really got.
  this->DoubleBuffer = 0;
}

vtkXOpenGLOSRenderWindow::~vtkXOpenGLOSRenderWindow() {
  // The context must be current while the renderers let go, and must still exist, so it is
  // destroyed after them. The display comes last, as destroying the context needs it.
  if (this->ContextId) {
    this->MakeCurrent();
    // Detaching a renderer releases the resources its props hold in this context.
    this->DetachRenderers(nullptr);
    glFinish();
    this->DestroyContext();
  } else {
    this->DetachRenderers(nullptr);
  }
  if (this->DisplayId) {
    XSync(this->DisplayId, False);
    // A display passed in through SetDisplayId belongs to the caller and stays open.
    if (this->OwnDisplay) {
      XCloseDisplay(this->DisplayId);
      this->DisplayId = nullptr;
    }
  }
}

void vtkXOpenGLOSRenderWindow::DetachRenderers(std::vector<vtkRenderer*>* keep) {
  // The renderers are collected first, because RemoveRenderer changes the collection that is being
  // walked.
  std::vector<vtkRenderer*> all;
  vtkCollectionSimpleIterator it;
  this->Renderers->InitTraversal(it);
  while (vtkRenderer* ren = this->Renderers->GetNextRenderer(it)) all.push_back(ren);
  for (vtkRenderer* ren : all) {
    if (keep) {
      // Takes a reference before the removal, which might otherwise drop the last one. Whoever
      // passes keep must call UnRegister for each renderer, as SetSize does.
      ren->Register(this);
      keep->push_back(ren);
    }
    this->RemoveRenderer(ren);
  }
}

// Opens the default display on first use and asks it for pbuffers. On failure it returns null and
// turns pbuffers off; a later call tries again.
Display* vtkXOpenGLOSRenderWindow::GetDisplayId() {
  if (!this->DisplayId) {
    // A busy X server now and then resets a connection while it is set up;
    // a second attempt is made before giving up.
    this->DisplayId = XOpenDisplay(nullptr);
    if (!this->DisplayId) this->DisplayId = XOpenDisplay(nullptr);
    if (!this->DisplayId) {
      vtkErrorMacro(<< "bad X server connection.\n");
      this->UsePBuffer = 0;
      return nullptr;
    }
    this->OwnDisplay = 1;
    this->UsePBuffer = QueryPBuffer(this->DisplayId, DefaultScreen(this->DisplayId));
  }
  return this->DisplayId;
}

// May open the display connection as a side effect.
void* vtkXOpenGLOSRenderWindow::GetGenericDisplayId() { return this->GetDisplayId(); }

// Null as long as no context has been set up.
void* vtkXOpenGLOSRenderWindow::GetGenericDrawable() { return reinterpret_cast<void*>(this->DrawableId); }

void vtkXOpenGLOSRenderWindow::SetDisplayId(Display* display) {
  // The caller keeps ownership of the display. Pbuffer support is asked anew, because it depends
  // on the server behind the connection.
  this->DisplayId = display;
  this->OwnDisplay = 0;
  this->UsePBuffer = display ? QueryPBuffer(display, DefaultScreen(display)) : 0;
}

void vtkXOpenGLOSRenderWindow::SetDisplayId(void* display) { this->SetDisplayId(static_cast<Display*>(display)); }

void vtkXOpenGLOSRenderWindow::MakeCurrent() {
  // Skips the costly bind if the context is already current. ForceMakeCurrent, set after each new
  // set-up, demands one bind regardless.
  if (this->ContextId && (glXGetCurrentContext() != this->ContextId || this->ForceMakeCurrent)) {
    glXMakeCurrent(this->DisplayId, this->DrawableId, static_cast<GLXContext>(this->ContextId));
    this->ForceMakeCurrent = 0;
  }
}

bool vtkXOpenGLOSRenderWindow::IsCurrent() {
  return this->ContextId && glXGetCurrentContext() == this->ContextId;
}

void vtkXOpenGLOSRenderWindow::ReleaseCurrent() {
  // Unbinds only this window's context; one that belongs to another window stays current.
  if (this->IsCurrent()) glXMakeCurrent(this->DisplayId, None, nullptr);
}

void vtkXOpenGLOSRenderWindow::Initialize() {
  if (!this->ContextId) this->InitializeContext();
}

void vtkXOpenGLOSRenderWindow::Start() {
  if (!this->ContextId) this->InitializeContext();
  if (!this->ContextId) return;
  this->MakeCurrent();
  // VTK's own part: its render framebuffers at the window's size.
  this->Superclass::Start();
}

void vtkXOpenGLOSRenderWindow::Frame() {
  this->MakeCurrent();
  this->Superclass::Frame();
  glFlush();
  // Only a double-buffered pbuffer gets here with something to swap, as InitializePixmap sets
  // DoubleBuffer to 0.
  if (!this->AbortRender && this->DoubleBuffer && this->SwapBuffers)
    glXSwapBuffers(this->DisplayId, this->DrawableId);
}

void vtkXOpenGLOSRenderWindow::Render() {
  // Without a context nothing can be drawn; the next render tries again.
  if (!this->ContextId) this->InitializeContext();
  if (!this->ContextId) return;
  this->Superclass::Render();
}

// An existing context is rebuilt with its drawable, since neither a pbuffer nor a pixmap can
// change size. Before the first context only the size is stored, and InitializeContext uses it
// later.
void vtkXOpenGLOSRenderWindow::SetSize(int width, int height) {
  if (this->Size[0] != width || this->Size[1] != height) this->Superclass::SetSize(width, height);
  if (!this->ContextId) return;
  std::vector<vtkRenderer*> kept;
  this->MakeCurrent();
  // Lets the props free their resources while the old context is still current.
  this->DetachRenderers(&kept);
  this->DestroyContext();
  this->InitializeContext();
  for (vtkRenderer* ren : kept) {
    // AddRenderer takes its own reference first; only then is the one from DetachRenderers given
    // back.
    this->AddRenderer(ren);
    ren->UnRegister(this);
  }
}

void vtkXOpenGLOSRenderWindow::SetSize(int a[2]) { this->SetSize(a[0], a[1]); }

void vtkXOpenGLOSRenderWindow::WindowRemap() {
  // Unlike in SetSize, the renderers stay attached while the context is replaced.
  this->DestroyContext();
  this->InitializeContext();
}

void vtkXOpenGLOSRenderWindow::SetStereoCapableWindow(vtkTypeBool capable) {
  // Stereo is part of the visual or configuration the context is made from, so it cannot be
  // changed afterwards.
  if (!this->ContextId) {
    this->Superclass::SetStereoCapableWindow(capable);
  } else {
    vtkWarningMacro(<< "Requesting a StereoCapableWindow must be performed "
                    << "before the window is realized, i.e. before a render.");
  }
}

void vtkXOpenGLOSRenderWindow::InitializeContext() {
  if (this->ContextId) return;
  // Each side is replaced alone: 0 x 200 becomes 300 x 200.
  if (this->Size[0] < 1) this->Size[0] = 300;
  if (this->Size[1] < 1) this->Size[1] = 300;
  this->GetDisplayId();
  if (this->UsePBuffer) {
    this->InitializePBuffer();
    this->DrawableId = this->PBufferId;
    // A pbuffer without a context counts as refused too, which happens when its configuration has
    // no X visual.
    if (!this->DrawableId || !this->ContextId) {
      // A refused pbuffer leaves the pixmap.
      this->ReleaseDrawables();
      this->InitializePixmap();
      this->DrawableId = this->GLXPixmapId;
    }
  } else {
    this->InitializePixmap();
    this->DrawableId = this->GLXPixmapId;
  }
  // Also reached without a display: the pixmap path then finds no visual, and both ids are still
  // empty.
  if (!this->DrawableId || !this->ContextId) {
    if (!this->DrawableId)
      vtkErrorMacro(<< "Could not get GLX drawable\n");
    else
      vtkErrorMacro(<< "Could not get GL context\n");
    // Gives back whichever half was made, so that the next attempt starts from nothing.
    this->ReleaseDrawables();
    return;
  }
  vtkDebugMacro(<< (this->DrawableId == this->PBufferId ? "GLX pbuffer " : "GLX pixmap ") << this->DrawableId
                << " of " << this->Size[0] << " x " << this->Size[1]);
  this->Mapped = 1;
  // Has to come before MakeCurrent, and both before OpenGLInit, which works on the current
  // context.
  this->ForceMakeCurrent = 1;
  this->MakeCurrent();
  // VTK's OpenGL set-up of a new context: entry points, version check, state.
  this->OpenGLInit();
}

void vtkXOpenGLOSRenderWindow::InitializePBuffer() {
  Display* dpy = this->DisplayId;
  if (!dpy || this->PBufferId || this->ContextId) return;
  // Allows the server to give a smaller pbuffer than asked for rather than fail, and lets it
  // discard the contents when it needs the memory.
  int pbufferAttributes[] = {kLargestPbufferSGIX, 1, kPreservedContentsSGIX, 0, 0};
  int screen = DefaultScreen(dpy);
  __GLXFBConfigRec** configs = nullptr;
  XVisualInfo* visual = nullptr;
  XID pbuffer = 0;
  // Goes from the wished configuration to poorer ones: samples fall first, then stereo, and last
  // the buffering is reversed. With stereo wanted and 4 samples that is 2 x 2 x 5, at most 20
  // attempts.
  for (int pass = 0; pass < 2 && !pbuffer; ++pass) {
    int doubleBuffer = pass == 0 ? this->DoubleBuffer : !this->DoubleBuffer;
    for (int stereo = this->StereoCapableWindow ? 1 : 0; stereo >= 0 && !pbuffer; --stereo) {
      for (int samples = this->MultiSamples; samples >= 0 && !pbuffer; --samples) {
        int* attributes = vtkXOpenGLOSRenderWindowTryForFBConfig(doubleBuffer, stereo, samples);
        // Frees the list of the previous attempt. The list of the successful one survives the
        // loops, because its first entry is queried below.
        if (configs) XFree(configs);
        int count = 0;
        configs = gpfglXChooseFBConfigSGIX(dpy, screen, attributes, &count);
        if (!configs || count < 1) continue;
        pbuffer = CreatePBuffer(dpy, configs[0], this->Size[0], this->Size[1], pbufferAttributes);
        if (pbuffer) {
          visual = gpfglXGetVisualFromFBConfigSGIX(dpy, configs[0]);
          if (!visual) vtkErrorMacro(<< "Could not get XVisualInfo from FBConfig\n");
        }
      }
    }
  }
  if (!pbuffer) {
    vtkErrorMacro(<< "Could not find a decent frame buffer configuration\n");
    if (configs) XFree(configs);
    return;
  }
  this->PBufferId = pbuffer;
  int value = 0;
  // Stores what the configuration really has, as the search may have settled for less or for the
  // other buffering.
  gpfglXGetFBConfigAttribSGIX(dpy, configs[0], GLX_STEREO, &value);
  this->StereoCapableWindow = value ? 1 : 0;
  gpfglXGetFBConfigAttribSGIX(dpy, configs[0], GLX_DOUBLEBUFFER, &value);
  this->DoubleBuffer = value ? 1 : 0;
  unsigned width = 0, height = 0;
  // The pbuffer may be smaller than requested; the window takes over its real size so that VTK
  // renders at that size.
  gpfglXQueryGLXPbufferSGIX(dpy, pbuffer, kWidthSGIX, &width);
  gpfglXQueryGLXPbufferSGIX(dpy, pbuffer, kHeightSGIX, &height);
  if (width > 0 && height > 0) {
    this->Size[0] = static_cast<int>(width);
    this->Size[1] = static_cast<int>(height);
  }
  XFree(configs);
  // Leaves PBufferId set but no context; InitializeContext then releases the pbuffer and turns to
  // the pixmap.
  if (!visual) return;
  this->ContextId = glXCreateContext(dpy, visual, nullptr, GL_TRUE);
  XFree(visual);
}

// Searches in the same order as InitializePBuffer, but through glXChooseVisual. Returns null after
// reporting an error if nothing fits; otherwise the caller frees the result with XFree.
vtkXVisualInfo* vtkXOpenGLOSRenderWindow::GetDesiredVisualInfo() {
  Display* dpy = this->GetDisplayId();
  if (!dpy) return nullptr;
  XVisualInfo* visual = nullptr;
  int stereoFound = 0;
  for (int pass = 0; pass < 2 && !visual; ++pass) {
    int doubleBuffer = pass == 0 ? this->DoubleBuffer : !this->DoubleBuffer;
    for (int stereo = this->StereoCapableWindow ? 1 : 0; stereo >= 0 && !visual; --stereo) {
      for (int samples = this->MultiSamples; samples >= 0 && !visual; --samples) {
        visual = glXChooseVisual(dpy, DefaultScreen(dpy),
                                 vtkXOpenGLOSRenderWindowTryForVisual(doubleBuffer, stereo, samples));
        // Remembered here because the loop still lowers stereo once after a visual has been found.
        stereoFound = stereo;
      }
    }
  }
  if (!visual) {
    vtkErrorMacro(<< "Could not find a decent visual\n");
    return nullptr;
  }
  if (this->StereoCapableWindow && !stereoFound) this->StereoCapableWindow = 0;
  return static_cast<vtkXVisualInfo*>(visual);
}

void vtkXOpenGLOSRenderWindow::InitializePixmap() {
  XVisualInfo* visual = this->GetDesiredVisualInfo();
  if (!visual) return;
  Display* dpy = this->DisplayId;
  // The pixmap must have the depth of the visual, or it could not be joined with it into a GLX
  // pixmap.
  this->PixmapId = XCreatePixmap(dpy, RootWindow(dpy, visual->screen), static_cast<unsigned>(this->Size[0]),
                                 static_cast<unsigned>(this->Size[1]), static_cast<unsigned>(visual->depth));
  this->GLXPixmapId = glXCreateGLXPixmap(dpy, visual, this->PixmapId);
  this->ContextId = glXCreateContext(dpy, visual, nullptr, GL_TRUE);
  XFree(visual);
  // A pixmap has no back buffer to swap, whatever the visual offers.
  this->DoubleBuffer = 0;
}

// Frees in the reverse order of dependence: the context is unbound and destroyed before its
// drawable, and the GLX pixmap before the X pixmap under it. Every id is cleared, so a second call
// or a partial set-up does no harm.
void vtkXOpenGLOSRenderWindow::ReleaseDrawables() {
  Display* dpy = this->DisplayId;
  if (this->ContextId) {
    if (glXGetCurrentContext() == this->ContextId) glXMakeCurrent(dpy, None, nullptr);
    glXDestroyContext(dpy, static_cast<GLXContext>(this->ContextId));
    this->ContextId = nullptr;
  }
  if (this->PBufferId) {
    gpfglXDestroyGLXPbufferSGIX(dpy, this->PBufferId);
    this->PBufferId = 0;
  }
  if (this->GLXPixmapId) {
    glXDestroyGLXPixmap(dpy, this->GLXPixmapId);
    this->GLXPixmapId = 0;
  }
  if (this->PixmapId) {
    XFreePixmap(dpy, this->PixmapId);
    this->PixmapId = 0;
  }
  this->DrawableId = 0;
  this->Mapped = 0;
}

void vtkXOpenGLOSRenderWindow::DestroyContext() {
  if (!this->ContextId) return;
  vtkDebugMacro(<< "destroying GL context " << this->ContextId);
  // VTK's framebuffers, shaders and buffers of this context go with it.
  this->MakeCurrent();
  // Deleting OpenGL objects acts on the current context, which is why MakeCurrent comes before and
  // ReleaseDrawables after.
  this->ReleaseGraphicsResources(this);
  this->ReleaseDrawables();
}

void vtkXOpenGLOSRenderWindow::PrintSelf(ostream& os, vtkIndent indent) {
  this->Superclass::PrintSelf(os, indent);
  os << indent << "Context Id: " << this->ContextId << "\n";
  // Goes through GetDisplayId, so printing a window without a display opens one.
  os << indent << "Display Id: " << this->GetDisplayId() << "\n";
}
