// CActor: the base of the actors that show a CPolyData in a render engine: a
// VTK actor with a lookup table, and user methods that run when the actor is
// picked (the pick event) or dragged by an actor interaction style (VTK's
// start-interaction event, which the engine's style raises on the dragged prop).
#ifndef CACTOR_H
#define CACTOR_H

class vtkActor;
class vtkLookupTable;
class vtkPolyDataMapper;
class CRender;

class CActor {
 public:
  CActor();
  virtual ~CActor();
  CActor(const CActor&) = delete;
  CActor& operator=(const CActor&) = delete;

  virtual void ColorConst(float r, float g, float b);
  virtual void ColorPolyData();
  // Runs on the pick event before the user's method.
  virtual void Picked();

  // A null method removes the user's method; argumentDelete releases the
  // argument when the method is replaced or the actor goes.
  void SetUserPickedMethod(void (*method)(void*), void* argument, void (*argumentDelete)(void*));
  void SetUserDragMethod(void (*method)(void*), void* argument, void (*argumentDelete)(void*));
  // n RGBA quadruples (0..1); without them 256 colours from the table's ranges.
  void SetLookupTable(int n, float* rgba);

  vtkActor* Actor;
  vtkLookupTable* LookupTable;
  vtkPolyDataMapper* Mapper;  // the subclass's
  CRender* Render;
  unsigned long PickedTag;
  unsigned long DragTag;

 protected:
  // Takes the actor (and the extra prop, when given) out of the engine's
  // scene and puts it into the new engine's.
  void MoveToRender(CRender* engine);
  void UpdateRender(int flags);
};

// The actor's internal pick observer: calls the virtual Picked of a CActor.
void CActorPickedCallback(void* actor);

#endif
