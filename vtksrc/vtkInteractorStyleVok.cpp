/*
 * Runs a second set of mouse handlers beside those of the current VTK sub-style and turns keys and
 * mouse actions into user events. SetInteractor hooks one callback command to the interactor; its
 * static callback forwards each event to the matching On... handler, and these meet in MouseEvent,
 * which filters by EventMask, updates ButtonState and raises the event. Motion and timer events
 * first look for a prop being dragged and notify it. Keys take a separate path through OnChar,
 * which acts on the poked renderer and then raises the character event.
 */
#include "vtkInteractorStyleVok.h"

#include <vtkAbstractPicker.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkInteractorStyleJoystickActor.h>
#include <vtkInteractorStyleJoystickCamera.h>
#include <vtkInteractorStyleMultiTouchCamera.h>
#include <vtkInteractorStyleTrackballActor.h>
#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkProp3D.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

vtkObjectFactoryNewMacro(vtkInteractorStyleVok);

namespace {

// The prop an actor style is moving is a protected member of the style;
// these give pointers to it.
struct TrackballActorAccess : vtkInteractorStyleTrackballActor {
  // The protected field can be named only through the derived struct, yet the resulting pointer
  // has the base style's type, because the field is declared there. It can therefore be applied to
  // a plain trackball actor style without a cast.
  static vtkProp3D* vtkInteractorStyleTrackballActor::*prop() { return &TrackballActorAccess::InteractionProp; }
};
struct JoystickActorAccess : vtkInteractorStyleJoystickActor {
  static vtkProp3D* vtkInteractorStyleJoystickActor::*prop() { return &JoystickActorAccess::InteractionProp; }
};

}  // namespace

// The mask 0x7f has all seven event bits from 0x01 to 0x40 set, so motion, presses and releases
// raise the mouse event until EventMask is changed.
vtkInteractorStyleVok::vtkInteractorStyleVok() : EventMask(0x7f), ButtonState(0), MouseCommand(vtkCallbackCommand::New()) {
  this->MouseCommand->SetClientData(this);
  this->MouseCommand->SetCallback(vtkInteractorStyleVok::ProcessMouseEvents);
  this->MouseCommand->PassiveObserverOn();
  // The sub-styles' own keys (exit, wireframe, surface, fly-to, stereo, reset,
  // pick, ...) are not offered: an observer of their character event keeps
  // their OnChar from running.
  vtkNew<vtkCallbackCommand> swallow;
  // The swallowing command has no callback and does nothing when called; its presence as an
  // observer is what counts. Each sub-style holds its own reference to it, so it outlives this
  // constructor.
  vtkInteractorStyle* subs[] = {this->JoystickActor, this->JoystickCamera, this->TrackballActor,
                                this->TrackballCamera, this->MultiTouchCamera};
  for (vtkInteractorStyle* s : subs)
    if (s) s->AddObserver(vtkCommand::CharEvent, swallow);
}

// The command carries a raw pointer to this style as client data, so it must leave the interactor
// before the style goes; releasing only the own reference would let the interactor keep calling
// it.
vtkInteractorStyleVok::~vtkInteractorStyleVok() {
  if (this->Interactor) this->Interactor->RemoveObserver(this->MouseCommand);
  this->MouseCommand->Delete();
}

void vtkInteractorStyleVok::ProcessMouseEvents(vtkObject*, unsigned long event, void* clientData, void*) {
  auto* self = static_cast<vtkInteractorStyleVok*>(clientData);
  switch (event) {
    // The dragged prop is notified before the mouse event is raised, and regardless of EventMask,
    // since that mask is tested only in MouseEvent.
    case vtkCommand::MouseMoveEvent:
      self->RaiseDragEvent();
      self->OnMouseMove();
      break;
    // A joystick style keeps moving its prop on timer ticks while the mouse rests, so ticks must
    // notify the prop too. They raise no mouse event.
    case vtkCommand::TimerEvent: self->RaiseDragEvent(); break;
    case vtkCommand::LeftButtonPressEvent: self->OnLeftButtonDown(); break;
    case vtkCommand::LeftButtonReleaseEvent: self->OnLeftButtonUp(); break;
    case vtkCommand::MiddleButtonPressEvent: self->OnMiddleButtonDown(); break;
    case vtkCommand::MiddleButtonReleaseEvent: self->OnMiddleButtonUp(); break;
    case vtkCommand::RightButtonPressEvent: self->OnRightButtonDown(); break;
    case vtkCommand::RightButtonReleaseEvent: self->OnRightButtonUp(); break;
    default: break;
  }
}

// Setting the same interactor again returns early; otherwise the command would be registered twice
// and each mouse action reported twice. The old interactor must be released before the superclass
// call, which replaces the Interactor field. Null just detaches.
void vtkInteractorStyleVok::SetInteractor(vtkRenderWindowInteractor* interactor) {
  if (interactor == this->Interactor) return;
  if (this->Interactor) this->Interactor->RemoveObserver(this->MouseCommand);
  // The switch observes the character event and hands the interactor to the
  // current sub-style.
  this->Superclass::SetInteractor(interactor);
  if (!interactor) return;
  // The own mouse handlers run beside those of the sub-style, whose drags
  // grab the interactor's focus.
  const unsigned long events[] = {vtkCommand::MouseMoveEvent,          vtkCommand::LeftButtonPressEvent,
                                  vtkCommand::LeftButtonReleaseEvent,  vtkCommand::MiddleButtonPressEvent,
                                  vtkCommand::MiddleButtonReleaseEvent, vtkCommand::RightButtonPressEvent,
                                  vtkCommand::RightButtonReleaseEvent, vtkCommand::TimerEvent};
  for (unsigned long e : events) interactor->AddObserver(e, this->MouseCommand, this->Priority);
}

// Handles the few keys offered here and then raises the character event, also for keys without an
// action. Without an interactor it returns before raising anything.
void vtkInteractorStyleVok::OnChar() {
  vtkRenderWindowInteractor* rwi = this->Interactor;
  if (!rwi) return;
  int* pos = rwi->GetEventPosition();
  switch (rwi->GetKeyCode()) {
    case 'a':
    case 'c':
    case 'j':
    case 't':
    case 'A':
    case 'C':
    case 'J':
    case 'T':
      this->Superclass::OnChar();
      break;
    case 'g':
    case 'G': {
      // A pick is skipped while the switch or its sub-style is in the middle of a motion. The
      // break leaves only the switch statement, so the character event still follows.
      bool idle = this->State == VTKIS_NONE && (!this->CurrentStyle || this->CurrentStyle->GetState() == VTKIS_NONE);
      if (!idle) break;
      // Sets CurrentRenderer from the event position; the pick below needs it. The start and end
      // pick callbacks run as a pair even when there is no picker or renderer.
      this->FindPokedRenderer(pos[0], pos[1]);
      rwi->StartPickCallback();
      if (vtkAbstractPicker* picker = rwi->GetPicker())
        if (this->CurrentRenderer) picker->Pick(pos[0], pos[1], 0.0, this->CurrentRenderer);
      rwi->EndPickCallback();
      break;
    }
    case 'o':
    case 'O':
      this->FindPokedRenderer(pos[0], pos[1]);
      if (this->CurrentRenderer) {
        vtkCamera* cam = this->CurrentRenderer->GetActiveCamera();
        cam->SetParallelProjection(!cam->GetParallelProjection());
        rwi->Render();
      }
      break;
    // Only the capital letter resets the view; a small 'r' falls to the default case. The
    // direction is set first, looking from +z at the origin with y up, because ResetCamera keeps
    // the viewing direction and only moves the camera until the visible props fit.
    case 'R':
      this->FindPokedRenderer(pos[0], pos[1]);
      if (this->CurrentRenderer) {
        vtkCamera* cam = this->CurrentRenderer->GetActiveCamera();
        cam->SetPosition(0, 0, 1);
        cam->SetFocalPoint(0, 0, 0);
        cam->SetViewUp(0, 1, 0);
        this->CurrentRenderer->ResetCamera();
        rwi->Render();
      }
      break;
    default:
      break;
  }
  // Raised after the key's action, so observers already see the new style, projection or view.
  this->InvokeEvent(VOK_CHAR_EVENT, nullptr);
}

// A masked event returns before ButtonState is touched. With all bits enabled, pressing left gives
// 0x02, adding right gives 0x22, and releasing left leaves 0x20. With a mask of 0x7b the left
// release (0x04) is filtered out and 0x02 stays set.
void vtkInteractorStyleVok::MouseEvent(int bit, int set, int clear) {
  if (!(this->EventMask & bit)) return;
  this->ButtonState = (this->ButtonState | set) & ~clear;
  this->InvokeEvent(VOK_MOUSE_EVENT, nullptr);
}

// A press uses its event bit also as the held bit; a release has an event bit of its own and
// clears the bit of the press. These overrides do not call the superclass, as the sub-style
// receives the interactor's events itself.
void vtkInteractorStyleVok::OnMouseMove() { this->MouseEvent(0x01, 0, 0); }
void vtkInteractorStyleVok::OnLeftButtonDown() { this->MouseEvent(0x02, 0x02, 0); }
void vtkInteractorStyleVok::OnLeftButtonUp() { this->MouseEvent(0x04, 0, 0x02); }
void vtkInteractorStyleVok::OnMiddleButtonDown() { this->MouseEvent(0x08, 0x08, 0); }
void vtkInteractorStyleVok::OnMiddleButtonUp() { this->MouseEvent(0x10, 0, 0x08); }
void vtkInteractorStyleVok::OnRightButtonDown() { this->MouseEvent(0x20, 0x20, 0); }
void vtkInteractorStyleVok::OnRightButtonUp() { this->MouseEvent(0x40, 0, 0x20); }

// The state is tested first so that a prop remembered from an earlier drag is not reported once
// the motion has ended. Camera styles give null.
vtkProp3D* vtkInteractorStyleVok::GetDraggedProp() {
  vtkInteractorStyle* s = this->CurrentStyle;
  if (!s || s->GetState() == VTKIS_NONE) return nullptr;
  if (s == this->TrackballActor) return this->TrackballActor->*TrackballActorAccess::prop();
  if (s == this->JoystickActor) return this->JoystickActor->*JoystickActorAccess::prop();
  return nullptr;
}

void vtkInteractorStyleVok::RaiseDragEvent() {
  if (vtkProp3D* prop = this->GetDraggedProp()) prop->InvokeEvent(vtkCommand::StartInteractionEvent, nullptr);
}

// IsA also accepts derived classes, so the multi-touch camera style, which VTK derives from the
// trackball camera, counts as a camera style.
int vtkInteractorStyleVok::IsACameraStyle() {
  vtkInteractorStyle* s = this->CurrentStyle;
  return s && (s->IsA("vtkInteractorStyleTrackballCamera") || s->IsA("vtkInteractorStyleJoystickCamera")) ? 1 : 0;
}

int vtkInteractorStyleVok::IsAJoystickStyle() {
  vtkInteractorStyle* s = this->CurrentStyle;
  return s && (s->IsA("vtkInteractorStyleJoystickCamera") || s->IsA("vtkInteractorStyleJoystickActor")) ? 1 : 0;
}
