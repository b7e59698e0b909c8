// CRender: the render engine behind every 3-D scene. It owns a renderer with
// its camera, a render window, an interactor with an interaction style and a
// cell picker; scene objects queue their props for adding and removing, and
// Update applies the queues and renders. COSRender draws off screen,
// CVokRender into a window of the runtime; CRender itself opens a plain VTK
// window with a plain VTK interactor.
#ifndef CRENDER_H
#define CRENDER_H

#include <sys/time.h>

#include <cstdint>
#include <vector>

#include <vtkObject.h>
#include <vtkWeakPointer.h>

class vtkCellPicker;
class vtkCommand;
class vtkInteractorStyle;
class vtkProp;
class vtkRenderWindow;
class vtkRenderWindowInteractor;
class vtkRenderer;
class CAxes;
class CProgrammableActors;
class CRender;

// Update flags.
enum {
  RENDER_UPDATE_REDRAW = 1,       // selects nothing of its own: every update renders
  RENDER_UPDATE_RESET_CAMERA = 2, // all visible props in view
  RENDER_UPDATE_ADD = 4,          // the queued props join the scene
  RENDER_UPDATE_REMOVE = 8,       // the props queued for removal leave it
};

// Client data of the picker's end-pick observer.
struct CRenderEndPick {
  CRender* engine;
  CProgrammableActors* actors;  // told of every pick when set
};

// Called by the picker when a pick ends; record is a CRenderEndPick.
void CRenderEndPickMethod(void* record);

class CRender {
 public:
  CRender(int width, int height);
  virtual ~CRender();
  CRender(const CRender&) = delete;
  CRender& operator=(const CRender&) = delete;

  virtual void OpenWindow();
  virtual void CloseWindow();
  // A pick ended on prop (null: nothing hit); raises the pick event on the prop.
  virtual void Picked(vtkProp* prop);
  // The pixels of the inclusive rectangle (x1, y1)-(x2, y2) after clamping to
  // the window, 3 bytes RGB each, bottom row first; front -1 reads the buffer
  // that was drawn. The block comes from malloc and is the caller's; null while
  // the window is closed. The corners come back clamped.
  virtual unsigned char* GetImage(int& x1, int& y1, int& x2, int& y2, int front);

  void AddProp(vtkProp* prop);
  void RemoveProp(vtkProp* prop);
  void Update(int flags);
  // Null selects the default style.
  void SetCurrentInteractorStyle(vtkInteractorStyle* style);
  void Close();

  void World2Win(float x, float y, float z, float& wx, float& wy, float& wz);
  void Win2World(float x, float y, float z, float& X, float& Y, float& Z);

  // The image as three planes (realloc'ed by this call, the caller's); 1 done, 0 no image.
  int GetImage(unsigned char*& red, unsigned char*& green, unsigned char*& blue, int& x1, int& y1, int& x2,
               int& y2, int front);
  void WritePPM(const char* fileName);

  // Key and mouse callbacks on the current style; a null method removes them.
  void SetOnCharMethod(void (*method)(void*), void* argument, void (*argumentDelete)(void*));
  void SetOnMouseMethod(void (*method)(void*), void* argument, void (*argumentDelete)(void*));

  // The time of day and the sleep that the frame limit uses (null: the
  // system's gettimeofday and usleep).
  static void SetFrameClock(void (*timeOfDay)(timeval*), void (*sleepMicroseconds)(int64_t));

  vtkRenderer* Renderer;
  vtkRenderWindow* RenderWindow;
  vtkRenderWindowInteractor* Interactor;
  vtkInteractorStyle* DefaultStyle;
  vtkInteractorStyle* CurrentStyle;
  vtkCellPicker* Picker;
  CAxes* BoundsAxes;
  std::vector<vtkProp*> AddQueue;     // each held until applied
  std::vector<vtkProp*> RemoveQueue;  // each held until applied
  int Width;
  int Height;
  bool WindowInitialized;
  CRenderEndPick EndPick;
  unsigned long KeyObserverTag;
  unsigned long MouseObserverTag;
  timeval FrameTimeOfDay;
  int64_t FrameStart;    // start of the current update, then its elapsed time (ms)
  int64_t MinFrameTime;  // ms; 0: no limit

 protected:
  void SetObserver(unsigned long event, unsigned long& tag, vtkWeakPointer<vtkObject>& holder,
                   void (*method)(void*), void* argument, void (*argumentDelete)(void*));
  int64_t NowMs();
  void ReleaseQueue(std::vector<vtkProp*>& queue);

  vtkCommand* EndPickCommand;
  // The styles the key and mouse observers were added to.
  vtkWeakPointer<vtkObject> KeyObserverStyle;
  vtkWeakPointer<vtkObject> MouseObserverStyle;
};

#endif
