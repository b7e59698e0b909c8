/*
 * Turns the X events of one window into VTK interactor events. HandleEvent is the centre: it
 * stores position, modifiers and key in the interactor, then invokes the matching VTK event, so
 * that observers read fresh state. The window, display and size are taken over by Initialize,
 * which must run before events mean anything here. Timers have no clock of their own: they are
 * kept in a list, and the end of each handled event runs one cycle of them while the interactor is
 * enabled. Observers may disable the interactor during a callback, so the flag is tested again
 * afterwards.
 */
#include "vtkVokRenderWindowInteractor.h"

#include <vtkCommand.h>
#include <vtkObjectFactory.h>
#include <vtkRenderWindow.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <vtkSmartPointer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "vok.h"

namespace {

// The key texts of HandleEvent; process-wide, like the event handling itself.
char gKeyText[21];
// Holds the name of a released key, cut to 63 characters and a terminator.
char gKeySymName[64];

// The codes the style reads for keys that give no text.
char controlCodeOf(::KeySym ks) {
  // Left gives 2 and Home gives 20; a key not listed gives 0, which the caller passes on as an
  // empty text.
  switch (ks) {
    case XK_Home: return 20;
    case XK_Left: return 2;
    case XK_Up: return 21;
    case XK_Right: return 6;
    case XK_Down: return 4;
    default: return 0;
  }
}

// Reduces the X modifier mask to the 0 or 1 that the event information takes.
int controlOf(unsigned state) { return (state & ControlMask) ? 1 : 0; }
int shiftOf(unsigned state) { return (state & ShiftMask) ? 1 : 0; }

}  // namespace

vtkObjectFactoryNewMacro(vtkVokRenderWindowInteractor);

// Platform timer ids count from 1, because VTK reads a 0 from InternalCreateTimer as failure.
vtkVokRenderWindowInteractor::vtkVokRenderWindowInteractor()
    : DisplayId(nullptr), WindowId(0), VokWindowId(0), TimerCount(0), Renderer(nullptr), NextPlatformTimerId(1) {}

vtkVokRenderWindowInteractor::~vtkVokRenderWindowInteractor() { this->Disable(); }

void vtkVokRenderWindowInteractor::PrintSelf(ostream& os, vtkIndent indent) { this->Superclass::PrintSelf(os, indent); }

void vtkVokRenderWindowInteractor::Initialize() {
  if (!this->RenderWindow) {
    vtkErrorMacro(<< "No renderer defined!");
    return;
  }
  // The size has to be stored and the interactor enabled before the first render, since observers
  // of that render may already ask for either.
  this->Initialized = 1;
  vtkRenderWindow* ren = this->RenderWindow;
  this->DisplayId = static_cast<Display*>(ren->GetGenericDisplayId());
  this->WindowId = reinterpret_cast<unsigned long>(ren->GetGenericWindowId());
  int* size = ren->GetSize();
  // Each side is judged alone: 0 x 480 becomes 300 x 480. The render window is resized only if a
  // side was replaced.
  int w = size[0] > 0 ? size[0] : 300;
  int h = size[1] > 0 ? size[1] : 300;
  if (w != size[0] || h != size[1]) ren->SetSize(w, h);
  this->Size[0] = w;
  this->Size[1] = h;
  this->Enable();
  ren->Render();
}

// Only the flag and the modification time change; no X event selection is touched. HandleEvent
// looks at the flag.
void vtkVokRenderWindowInteractor::Enable() {
  if (this->Enabled) return;
  this->Enabled = 1;
  this->Modified();
}

void vtkVokRenderWindowInteractor::Disable() {
  if (!this->Enabled) return;
  this->Enabled = 0;
  this->Modified();
}

void vtkVokRenderWindowInteractor::GetMousePosition(int* x, int* y) {
  int px = 0, py = 0;
  if (this->DisplayId && this->WindowId) {
    Window root, child;
    int rx, ry;
    unsigned mask;
    // py counts from the top, so with a height of 300 the top row 0 becomes 299. Without a window
    // px and py stay 0.
    XQueryPointer(this->DisplayId, this->WindowId, &root, &child, &rx, &ry, &px, &py, &mask);
  }
  *x = px;
  *y = this->Size[1] - py - 1;
}

// Type and duration are ignored: the pace comes from FireTimers, which also ends one-shot timers
// after their event.
int vtkVokRenderWindowInteractor::InternalCreateTimer(int timerId, int, unsigned long) {
  int platformId = this->NextPlatformTimerId++;
  this->Timers.emplace_back(platformId, timerId);
  ++this->TimerCount;
  return platformId;
}

int vtkVokRenderWindowInteractor::InternalDestroyTimer(int platformTimerId) {
  // The search goes by platform id, the first of the pair; FireTimers reports the second, VTK's
  // own id. Once TimerCount is 0, HandleEvent starts no further cycle.
  auto it = std::find_if(this->Timers.begin(), this->Timers.end(),
                         [platformTimerId](const std::pair<int, int>& t) { return t.first == platformTimerId; });
  if (it != this->Timers.end()) this->Timers.erase(it);
  if (this->TimerCount > 0) --this->TimerCount;
  return 1;
}

// A key press of the keyboard or the wheel: KeyPressEvent, then CharEvent.
void vtkVokRenderWindowInteractor::RaiseKeyPress(const char* text, char code) {
  // The key symbol of a press is the text itself, while a release carries the X name of the key.
  this->SetKeySym(text);
  this->KeyCode = code;
  this->RepeatCount = 1;
  this->Modified();
  this->InvokeEvent(vtkCommand::KeyPressEvent, nullptr);
  this->InvokeEvent(vtkCommand::CharEvent, nullptr);
}

// One cycle of the timer emulation: a TimerEvent for each running timer (its
// id as call data), then a synthetic motion event that the runtime dispatches
// back here.
void vtkVokRenderWindowInteractor::FireTimers() {
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Works on a copy, because observers and DestroyTimer change Timers during the loop. A timer
  // created meanwhile waits for the next cycle.
  std::vector<std::pair<int, int>> due = this->Timers;
  for (const auto& t : due) {
    int id = t.second;
    this->InvokeEvent(vtkCommand::TimerEvent, &id);
    if (this->IsOneShotTimer(id)) this->DestroyTimer(id);
  }
  if (!this->DisplayId || !this->WindowId) return;
  XEvent e;
  std::memset(&e, 0, sizeof e);
  e.xmotion.type = MotionNotify;
  e.xmotion.display = this->DisplayId;
  e.xmotion.window = this->WindowId;
  // The position in this event is 0, 0, which does no harm: the motion case asks the server for
  // the pointer instead.
  XSendEvent(this->DisplayId, this->WindowId, False, PointerMotionMask, &e);
  XFlush(this->DisplayId);
}

void vtkVokRenderWindowInteractor::HandleEvent(XEvent* event) {
  if (!this->Enabled || !event) return;
  // An observer may release the engine's last reference meanwhile.
  vtkSmartPointer<vtkVokRenderWindowInteractor> hold(this);
  switch (event->type) {
    case ConfigureNotify: {
      // Starts as the event itself, so that it is valid when nothing more is queued. Of three
      // queued sizes only the last is rendered.
      XEvent last = *event;
      bool drained = false;
      while (this->DisplayId && XCheckTypedWindowEvent(this->DisplayId, this->WindowId, ConfigureNotify, &last))
        drained = true;
      // The runtime saw only the first: the last goes back to it, so that its
      // record of the window's size follows (here it then changes nothing).
      if (drained) vok_put_back_event(&last);
      int w = last.xconfigure.width, h = last.xconfigure.height;
      // A mere move of the window, or the event put back above, has the known size and costs no
      // render.
      if (w != this->Size[0] || h != this->Size[1]) {
        this->UpdateSize(w, h);
        if (this->Enabled) {
          this->InvokeEvent(vtkCommand::ConfigureEvent, nullptr);
          if (this->RenderWindow) this->RenderWindow->Render();
        }
      }
      break;
    }
    case Expose: {
      XEvent more;
      // Takes the queued exposures out, since one render repaints the whole window.
      while (this->DisplayId && XCheckTypedWindowEvent(this->DisplayId, this->WindowId, Expose, &more)) {
      }
      if (this->Enabled && this->RenderWindow) this->RenderWindow->Render();
      break;
    }
    case MapNotify:
      // Mapping needs a render only if there has been none yet.
      if (this->RenderWindow && this->RenderWindow->GetNeverRendered()) this->RenderWindow->Render();
      break;
    case ButtonPress: {
      XButtonEvent& b = event->xbutton;
      // Set before the event is invoked, as observers read the position from the interactor. X
      // counts y from the top, hence the flip.
      this->SetEventInformationFlipY(b.x, b.y, controlOf(b.state), shiftOf(b.state), 0, 0, nullptr);
      switch (b.button) {
        case Button1: this->InvokeEvent(vtkCommand::LeftButtonPressEvent, nullptr); break;
        case Button2: this->InvokeEvent(vtkCommand::MiddleButtonPressEvent, nullptr); break;
        case Button3: this->InvokeEvent(vtkCommand::RightButtonPressEvent, nullptr); break;
        case Button4: this->RaiseKeyPress("", 0x7E); break;  // wheel up: '~'
        case Button5: this->RaiseKeyPress("", 0x7F); break;  // wheel down
        default: break;
      }
      break;
    }
    case ButtonRelease: {
      XButtonEvent& b = event->xbutton;
      this->SetEventInformationFlipY(b.x, b.y, controlOf(b.state), shiftOf(b.state), 0, 0, nullptr);
      // The wheel buttons 4 and 5 raise nothing here; their press was already a whole key press.
      switch (b.button) {
        case Button1: this->InvokeEvent(vtkCommand::LeftButtonReleaseEvent, nullptr); break;
        case Button2: this->InvokeEvent(vtkCommand::MiddleButtonReleaseEvent, nullptr); break;
        case Button3: this->InvokeEvent(vtkCommand::RightButtonReleaseEvent, nullptr); break;
        default: break;
      }
      break;
    }
    case KeyPress: {
      XKeyEvent& k = event->xkey;
      ::KeySym ks = NoSymbol;
      // At most 20 bytes are written, which leaves the last of the 21 for the terminator.
      int n = XLookupString(&k, gKeyText, 20, &ks, nullptr);
      gKeyText[n > 0 ? n : 0] = 0;
      char code = gKeyText[0];
      // A key without text gets its control code as a one-character text: Left becomes code 2.
      if (n <= 0) {
        code = controlCodeOf(ks);
        gKeyText[0] = code;
        gKeyText[1] = 0;
      }
      this->SetEventInformationFlipY(k.x, k.y, controlOf(k.state), shiftOf(k.state), code, 1, nullptr);
      this->RaiseKeyPress(gKeyText, code);
      break;
    }
    case KeyRelease: {
      XKeyEvent& k = event->xkey;
      ::KeySym ks = NoSymbol;
      int n = XLookupString(&k, gKeyText, 20, &ks, nullptr);
      gKeyText[n > 0 ? n : 0] = 0;
      const char* name = ks != NoSymbol ? XKeysymToString(ks) : nullptr;
      if (name) {
        std::snprintf(gKeySymName, sizeof gKeySymName, "%s", name);
        name = gKeySymName;
      }
      this->SetEventInformationFlipY(k.x, k.y, controlOf(k.state), shiftOf(k.state), gKeyText[0], 1, name);
      this->InvokeEvent(vtkCommand::KeyReleaseEvent, nullptr);
      break;
    }
    case MotionNotify: {
      int x, y;
      // The current pointer position is used, since the one in the event may be old by now.
      this->GetMousePosition(&x, &y);
      XMotionEvent& m = event->xmotion;
      this->SetEventInformation(x, y, controlOf(m.state), shiftOf(m.state), 0, 0, nullptr);
      this->InvokeEvent(vtkCommand::MouseMoveEvent, nullptr);
      break;
    }
    case EnterNotify:
    case LeaveNotify: {
      XCrossingEvent& c = event->xcrossing;
      this->SetEventInformationFlipY(c.x, c.y, controlOf(c.state), shiftOf(c.state), 0, 0, nullptr);
      this->InvokeEvent(event->type == EnterNotify ? vtkCommand::EnterEvent : vtkCommand::LeaveEvent, nullptr);
      break;
    }
    default:
      break;
  }
  if (!this->Enabled) return;
  // Motion never piles up behind a slow render.
  vok_remove_events(PointerMotionMask, this->VokWindowId);
  // Has to follow the removal of motion events, or the synthetic motion that keeps the timers
  // going could be thrown away.
  if (this->TimerCount > 0) this->FireTimers();
}

void render_event_handler(XEvent* event, void* data) {
  // Without an interactor as data the event is dropped.
  if (data) static_cast<vtkVokRenderWindowInteractor*>(data)->HandleEvent(event);
}
