// vtkInteractorStyleVok: the style switch of VTK (actor or camera, joystick or
// trackball) with the engine's user events: every key raises the character
// event, the mouse events enabled in EventMask raise the mouse event. 'g'
// picks, 'o' toggles parallel projection, 'R' resets the view; VTK's other
// default keys do nothing. While an actor style moves a prop, every motion
// and timer event raises VTK's start-interaction event on that prop (its drag
// observers run).
#ifndef VTKINTERACTORSTYLEVOK_H
#define VTKINTERACTORSTYLEVOK_H

#include <vtkInteractorStyleSwitch.h>

class vtkCallbackCommand;
class vtkProp3D;

// User events of the 3-D folder on VTK objects.
enum {
  VOK_PICK_EVENT = 1001,   // raised on a picked prop
  VOK_CHAR_EVENT = 1002,   // raised on the style for every key press
  VOK_MOUSE_EVENT = 1003,  // raised on the style for enabled mouse events
};

class vtkInteractorStyleVok : public vtkInteractorStyleSwitch {
 public:
  static vtkInteractorStyleVok* New();
  vtkTypeMacro(vtkInteractorStyleVok, vtkInteractorStyleSwitch);

  void SetInteractor(vtkRenderWindowInteractor* interactor) override;

  void OnChar() override;
  void OnMouseMove() override;
  void OnLeftButtonDown() override;
  void OnLeftButtonUp() override;
  void OnMiddleButtonDown() override;
  void OnMiddleButtonUp() override;
  void OnRightButtonDown() override;
  void OnRightButtonUp() override;

  // The prop the current actor style is moving, null when none is.
  vtkProp3D* GetDraggedProp();

  // 1 when the current sub-style moves the camera (trackball or joystick).
  int IsACameraStyle();
  // 1 when the current sub-style is a joystick style (camera or actor).
  int IsAJoystickStyle();

  // Mouse events that raise the mouse event: 0x01 motion, 0x02/0x04 left
  // down/up, 0x08/0x10 middle, 0x20/0x40 right.
  vtkSetMacro(EventMask, int);
  vtkGetMacro(EventMask, int);
  // 0x02 left, 0x08 middle, 0x20 right held, as far as EventMask lets them change.
  vtkGetMacro(ButtonState, int);

 protected:
  vtkInteractorStyleVok();
  ~vtkInteractorStyleVok() override;

  void MouseEvent(int bit, int set, int clear);
  void RaiseDragEvent();
  static void ProcessMouseEvents(vtkObject* object, unsigned long event, void* clientData, void* callData);

  int EventMask;
  int ButtonState;
  // Observes the interactor's mouse events as a passive observer, so that the
  // own handlers run also while a sub-style holds the focus of a drag.
  vtkCallbackCommand* MouseCommand;

 private:
  vtkInteractorStyleVok(const vtkInteractorStyleVok&) = delete;
  void operator=(const vtkInteractorStyleVok&) = delete;
};

#endif
