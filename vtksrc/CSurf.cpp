/*
 * Draws the cells of a CPolyData through a mapper and colours them either uniformly or by the
 * point scalars. SetPolyData joins data, mapper, actor and lookup table and has to come before
 * AddMesh, which adds nothing without data. After a pick, Picked copies the engine picker's result
 * into the fields.
 */
#include "CSurf.h"

#include <vtkActor.h>
#include <vtkCellPicker.h>
#include <vtkDataArray.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include "CPolyData.h"
#include "CRender.h"

CSurf::CSurf() : PolyData(nullptr), PickedCell(-1), PickedPointCount(0), PickedPointIds(nullptr), PickedPosition{0, 0, 0} {
  this->Mapper = vtkPolyDataMapper::New();
}

CSurf::~CSurf() {
  if (this->Render) {
    this->Render->RemoveProp(this->Actor);
    this->Render->Update(RENDER_UPDATE_REMOVE);
  }
  // The engine's removal queue may still hold the actor when no window is open, so the actor is
  // parted from the mapper first.
  this->Actor->SetMapper(nullptr);
  this->Mapper->Delete();
  this->Mapper = nullptr;
  delete[] this->PickedPointIds;
}

void CSurf::SetPolyData(CPolyData* polyData) {
  this->PolyData = polyData;
  if (!polyData) return;
  polyData->PolyData->Allocate(1000, 1000);
  this->Mapper->SetInputData(polyData->PolyData);
  this->Actor->SetMapper(this->Mapper);
  this->Mapper->SetLookupTable(this->LookupTable);
}

void CSurf::SetRender(CRender* engine) { this->MoveToRender(engine); }

// Makes (nu - 1) * (nv - 1) cells, none if either count is below 2. The ids run around the cell's
// edge: with nv = 4, offset 0, u = 1 and v = 2, q is 6 and the cell is 6, 7, 11, 10.
void CSurf::AddMesh(int nu, int nv, int offset) {
  if (!this->PolyData) return;
  for (int u = 0; u < nu - 1; ++u)
    for (int v = 0; v < nv - 1; ++v) {
      int q = offset + u * nv + v;
      int ids[4] = {q, q + 1, q + nv + 1, q + nv};
      this->PolyData->AddCell(7, 4, ids);
    }
}

void CSurf::ColorConst(float r, float g, float b) {
  this->Mapper->ScalarVisibilityOff();
  this->Actor->GetProperty()->SetColor(r, g, b);
  this->UpdateRender(RENDER_UPDATE_REDRAW);
}

void CSurf::ColorPolyData() {
  this->Mapper->ScalarVisibilityOn();
  // With a valid lookup column the scalars go through the lookup table, stretched over their own
  // range.
  if (this->PolyData && this->PolyData->Column(this->PolyData->LookupComponent) >= 0) {
    if (vtkDataArray* s = this->PolyData->PolyData->GetPointData()->GetScalars())
      this->Mapper->SetScalarRange(s->GetRange(0));
    this->Mapper->SetColorMode(1);
  } else {
    this->Mapper->SetColorMode(0);
  }
  this->UpdateRender(RENDER_UPDATE_REDRAW);
}

void CSurf::Picked() {
  if (!this->Render) return;
  vtkCellPicker* picker = this->Render->Picker;
  vtkIdType cell = picker->GetCellId();
  this->PickedCell = static_cast<int>(cell);
  double* p = picker->GetPickPosition();
  for (int i = 0; i < 3; ++i) this->PickedPosition[i] = static_cast<float>(p[i]);
  // The ids of the previous pick are freed first; a pick without a cell leaves null and a count of
  // 0.
  delete[] this->PickedPointIds;
  this->PickedPointIds = nullptr;
  this->PickedPointCount = 0;
  if (this->PolyData && cell >= 0)
    this->PickedPointIds = this->PolyData->GetCellPointIds(static_cast<int>(cell), this->PickedPointCount);
}
