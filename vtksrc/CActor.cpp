/*
 * Ties a VTK actor and its lookup table to a scene and routes pick and drag events to callbacks.
 * The constructor installs an internal observer that calls the virtual Picked, at a higher
 * priority than the user's methods, which replaceObserver registers. The tags it returns are kept
 * so that a later call can swap out the former method. MoveToRender remembers the current engine
 * in Render, and UpdateRender does nothing while that is null.
 */
#include "CActor.h"

#include <vtkActor.h>
#include <vtkCommand.h>
#include <vtkLookupTable.h>
#include <vtkOldStyleCallbackCommand.h>
#include <vtkProperty.h>

#include <cstdio>

#include "CRender.h"
#include "vtkInteractorStyleVok.h"

namespace {

unsigned long replaceObserver(vtkObject* subject, unsigned long event, unsigned long tag, void (*method)(void*),
                              void* argument, void (*argumentDelete)(void*)) {
  // The former observer goes first, so each tag stands for at most one user method; tag 0 means
  // none is set.
  if (tag) subject->RemoveObserver(tag);
  if (!method) return 0;
  vtkOldStyleCallbackCommand* cmd = vtkOldStyleCallbackCommand::New();
  cmd->SetCallback(method);
  cmd->SetClientData(argument);
  cmd->SetClientDataDeleteCallback(argumentDelete);
  unsigned long t = subject->AddObserver(event, cmd, 0.0f);
  // The subject holds its own reference to the command, so the local one is given up here.
  cmd->Delete();
  return t;
}

}  // namespace

void CActorPickedCallback(void* actor) {
  if (actor) static_cast<CActor*>(actor)->Picked();
}

CActor::CActor()
    : Actor(vtkActor::New()), LookupTable(vtkLookupTable::New()), Mapper(nullptr), Render(nullptr), PickedTag(0),
      DragTag(0) {
  // Hue 0.666666 is blue and 0 is red, so low values show blue.
  this->LookupTable->SetHueRange(0.666666, 0.0);
  vtkOldStyleCallbackCommand* cmd = vtkOldStyleCallbackCommand::New();
  cmd->SetCallback(CActorPickedCallback);
  cmd->SetClientData(this);
  this->Actor->AddObserver(VOK_PICK_EVENT, cmd, 1.0f);
  cmd->Delete();
  this->Actor->SetDragable(0);
}

CActor::~CActor() {
  // The user's methods release their arguments now, while the actor is still whole.
  this->Actor->RemoveAllObservers();
  this->Actor->Delete();
  this->LookupTable->Delete();
}

void CActor::ColorConst(float r, float g, float b) { this->Actor->GetProperty()->SetColor(r, g, b); }

void CActor::ColorPolyData() {}

void CActor::Picked() { std::fprintf(stderr, "picked actor %p\n", static_cast<void*>(this)); }

void CActor::SetUserPickedMethod(void (*method)(void*), void* argument, void (*argumentDelete)(void*)) {
  this->PickedTag = replaceObserver(this->Actor, VOK_PICK_EVENT, this->PickedTag, method, argument, argumentDelete);
}

void CActor::SetUserDragMethod(void (*method)(void*), void* argument, void (*argumentDelete)(void*)) {
  this->DragTag = replaceObserver(this->Actor, vtkCommand::StartInteractionEvent, this->DragTag, method, argument,
                                  argumentDelete);
}

void CActor::SetLookupTable(int n, float* rgba) {
  if (!this->LookupTable) return;
  if (n > 0 && rgba) {
    // Each colour takes four floats, so entry 2 starts at rgba[8] and the array must hold 4 * n
    // values.
    this->LookupTable->SetNumberOfTableValues(n);
    for (int i = 0; i < n; ++i)
      this->LookupTable->SetTableValue(i, rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]);
  } else {
    this->LookupTable->SetNumberOfTableValues(256);
    this->LookupTable->ForceBuild();
    return;
  }
  this->LookupTable->Build();
}

void CActor::MoveToRender(CRender* engine) {
  if (this->Render) {
    this->Render->RemoveProp(this->Actor);
    this->Render->Update(RENDER_UPDATE_REMOVE);
  }
  this->Render = engine;
  if (engine) {
    engine->AddProp(this->Actor);
    engine->Update(RENDER_UPDATE_ADD);
  }
}

void CActor::UpdateRender(int flags) {
  if (this->Render) this->Render->Update(flags);
}
