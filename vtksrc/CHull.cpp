#include "CHull.h"

#include <vtkActor.h>
#include <vtkHull.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

#include "CPolyData.h"
#include "CRender.h"

CHull::CHull(int recursion) : Recursion(recursion), PolyData(nullptr), Hull(vtkHull::New()) {
  this->Mapper = vtkPolyDataMapper::New();
}

CHull::~CHull() {
  if (this->Render) {
    this->Render->RemoveProp(this->Actor);
    this->Render->Update(RENDER_UPDATE_REMOVE);
  }
  this->Actor->SetMapper(nullptr);
  this->Mapper->Delete();
  this->Mapper = nullptr;
  this->Hull->Delete();
}

void CHull::SetPolyData(CPolyData* polyData) {
  this->PolyData = polyData;
  if (!polyData) return;
  this->Hull->SetInputData(polyData->PolyData);
  this->Mapper->SetInputConnection(this->Hull->GetOutputPort());
  this->Actor->SetMapper(this->Mapper);
  this->Hull->AddRecursiveSpherePlanes(this->Recursion);
}

void CHull::SetRender(CRender* engine) { this->MoveToRender(engine); }

void CHull::SetRecursion(int recursion) {
  this->Hull->RemoveAllPlanes();
  this->Hull->AddRecursiveSpherePlanes(recursion);
  this->Recursion = recursion;
  this->UpdateRender(RENDER_UPDATE_REDRAW);
}
