#include "CGlyphs.h"

#include <vtkActor.h>
#include <vtkCellPicker.h>
#include <vtkConeSource.h>
#include <vtkCubeSource.h>
#include <vtkCylinderSource.h>
#include <vtkDataArray.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataNormals.h>
#include <vtkProperty.h>
#include <vtkSphereSource.h>
#include <vtkTransform.h>

#include <cmath>

#include "CPolyData.h"
#include "CRender.h"
#include "vtkVokGlyphFilter.h"

namespace {

// A data value as an int, truncated; 0 for one that no int holds.
int truncated(float v) { return std::isfinite(v) && std::fabs(v) < 2.0e9f ? static_cast<int>(v) : 0; }

}  // namespace

CGlyphs::CGlyphs()
    : ScaleComponent(-1),
      GlyphComponent(-1),
      RotXComponent(-1),
      RotYComponent(-1),
      RotZComponent(-1),
      RotX(0),
      RotY(0),
      RotZ(0),
      ScaleConst(1.0f),
      GlyphConst(0),
      PointCount(0),
      CellCounts(nullptr),
      PickedPoint(-1),
      PolyData(nullptr),
      Cube(vtkCubeSource::New()),
      ConeNormals(vtkPolyDataNormals::New()),
      Cone(vtkConeSource::New()),
      Sphere(vtkSphereSource::New()),
      Cylinder(vtkCylinderSource::New()),
      GlyphFilter(vtkVokGlyphFilter::New()),
      Transform(vtkTransform::New()),
      Enabled(1) {
  this->Mapper = vtkPolyDataMapper::New();
  this->Cube->SetXLength(1);
  this->Cube->SetYLength(1);
  this->Cube->SetZLength(1);
  this->Cube->SetCenter(0, 0, 0);
  this->Cube->Update();
  this->Cone->SetHeight(1.2);
  this->Cone->SetRadius(0.8);
  this->Cone->SetResolution(8);
  this->ConeNormals->SetInputConnection(this->Cone->GetOutputPort());
  this->ConeNormals->Update();
  this->Sphere->SetRadius(0.8);
  this->Sphere->SetCenter(0, 0, 0);
  this->Sphere->SetThetaResolution(8);
  this->Sphere->SetPhiResolution(8);
  this->Sphere->Update();
  this->Cylinder->SetRadius(0.8);
  this->Cylinder->SetHeight(1.0);
  this->Cylinder->SetCenter(0, 0, 0);
  this->Cylinder->SetResolution(8);
  this->Cylinder->CappingOn();
  this->Cylinder->Update();
}

CGlyphs::~CGlyphs() {
  this->GlyphFilter->SetGlyphMethod(nullptr, nullptr);
  this->GlyphFilter->Delete();
  this->Actor->SetMapper(nullptr);
  this->Mapper->Delete();
  this->Mapper = nullptr;
  this->Transform->Delete();
  this->Cube->Delete();
  this->ConeNormals->Delete();
  this->Cone->Delete();
  this->Sphere->Delete();
  this->Cylinder->Delete();
  if (this->PolyData) this->PolyData->RemoveGlyphs(this);
  this->PolyData = nullptr;
  if (this->Render) {
    this->Render->RemoveProp(this->Actor);
    this->Render->Update(RENDER_UPDATE_REMOVE);
  }
  delete[] this->CellCounts;
}

void glyphMethod(void* glyphs) {
  auto* g = static_cast<CGlyphs*>(glyphs);
  vtkVokGlyphFilter* filter = g->GlyphFilter;
  vtkIdType i = filter->GetPointId();
  double p[3];
  filter->GetPoint(p);
  CPolyData* pd = g->PolyData;
  const float* row = pd && pd->HasData() && i >= 0 && i < pd->Rows ? pd->Data + i * pd->Columns : nullptr;
  // A component of the row, -1 when it names no column.
  auto column = [&](int c) { return row ? pd->Column(c) : -1; };
  vtkTransform* t = g->Transform;
  t->Identity();
  t->Translate(p);
  if (g->RotX != 0) t->RotateX(g->RotX);
  if (g->RotY != 0) t->RotateY(g->RotY);
  if (g->RotZ != 0) t->RotateZ(g->RotZ);
  int c;
  if ((c = column(g->RotXComponent)) >= 0) t->RotateX(row[c]);
  if ((c = column(g->RotYComponent)) >= 0) t->RotateY(row[c]);
  if ((c = column(g->RotZComponent)) >= 0) t->RotateZ(row[c]);
  if ((c = column(g->ScaleComponent)) >= 0) t->Scale(row[c], row[c], row[c]);
  if (g->ScaleConst != 1.0f) t->Scale(g->ScaleConst, g->ScaleConst, g->ScaleConst);
  int kind = (c = column(g->GlyphComponent)) >= 0 ? truncated(row[c]) : g->GlyphConst;
  vtkAlgorithm* source;
  switch (kind % 4) {
    case 1:
      source = g->Sphere;
      break;
    case 2:
      source = g->Cylinder;
      t->RotateX(90);
      break;
    case 3:
      source = g->ConeNormals;
      t->RotateY(270);
      break;
    default:
      source = g->Cube;
      break;
  }
  // The solids were made once, in the constructor.
  vtkPolyData* solid = vtkPolyData::SafeDownCast(source->GetOutputDataObject(0));
  int cells = static_cast<int>(solid->GetNumberOfCells());
  if (g->CellCounts && i >= 0 && i < g->PointCount) g->CellCounts[i] = i == 0 ? cells : g->CellCounts[i - 1] + cells;
  filter->SetGlyph(solid, t);
}

void CGlyphs::BuildRenderPipeLine() {
  this->GlyphFilter->SetSourceConnection(this->Sphere->GetOutputPort());
  if (this->PolyData && this->PolyData->Rows > 0 && this->Enabled) {
    this->GlyphFilter->SetInputData(this->PolyData->PolyData);
    this->GlyphFilter->SetGlyphMethod(glyphMethod, this);
    this->Mapper->SetInputConnection(this->GlyphFilter->GetOutputPort());
    this->Mapper->SetLookupTable(this->LookupTable);
    this->Actor->SetMapper(this->Mapper);
    this->GlyphFilter->SetColorMode(1);
  } else {
    this->GlyphFilter->SetInputData(nullptr);
    this->GlyphFilter->SetGlyphMethod(nullptr, nullptr);
    this->Mapper->SetInputConnection(nullptr);
    this->Mapper->SetLookupTable(nullptr);
    this->Actor->SetMapper(nullptr);
  }
}

void CGlyphs::Modified() {
  bool hasInput = this->GlyphFilter->GetNumberOfInputConnections(0) > 0;
  if (this->PolyData && this->PolyData->Rows > 0 && this->Enabled && !hasInput) {
    this->BuildRenderPipeLine();
    hasInput = this->GlyphFilter->GetNumberOfInputConnections(0) > 0;
  }
  if (!hasInput) return;
  this->GlyphFilter->SetSourceConnection(this->Sphere->GetOutputPort());
  this->GlyphFilter->Modified();
  this->Mapper->Modified();
  vtkDataObject* in = this->GlyphFilter->GetInputDataObject(0, 0);
  int n = in && vtkDataSet::SafeDownCast(in) ? static_cast<int>(vtkDataSet::SafeDownCast(in)->GetNumberOfPoints()) : 0;
  if (n != this->PointCount) {
    delete[] this->CellCounts;
    this->CellCounts = n > 0 ? new int[static_cast<size_t>(n)]() : nullptr;
    this->PointCount = n;
  }
}

void CGlyphs::Enable() {
  this->Enabled = 1;
  this->BuildRenderPipeLine();
  this->Modified();
}

void CGlyphs::Disable() {
  this->Enabled = 0;
  this->BuildRenderPipeLine();
  this->Modified();
}

void CGlyphs::SetGlyph(int kind) {
  if (kind == this->GlyphConst && this->GlyphComponent == -1) return;
  this->GlyphConst = kind;
  this->GlyphComponent = -1;
  if (kind == -1)
    this->Disable();
  else
    this->Enable();
  this->Modified();
}

void CGlyphs::SetGlyphComp(int component) {
  if (component == this->GlyphComponent) return;
  this->GlyphComponent = component;
  this->Enable();
  this->Modified();
}

void CGlyphs::SetScale(float scale) {
  this->ScaleConst = scale;
  this->Modified();
}

void CGlyphs::SetScaleComp(int component) {
  this->ScaleComponent = component;
  this->Modified();
}

void CGlyphs::SetRot(float x, float y, float z) {
  this->RotX = x;
  this->RotY = y;
  this->RotZ = z;
  this->Modified();
}

void CGlyphs::SetPolyData(CPolyData* polyData) {
  if (this->PolyData) this->PolyData->RemoveGlyphs(this);
  this->PolyData = polyData;
  if (polyData) polyData->AddGlyphs(this);
  this->BuildRenderPipeLine();
  this->Modified();
}

void CGlyphs::SetRender(CRender* engine) { this->MoveToRender(engine); }

void CGlyphs::ColorConst(float r, float g, float b) {
  this->Actor->GetProperty()->SetColor(r, g, b);
  this->GlyphFilter->SetColorMode(1);
  this->Modified();
}

void CGlyphs::ColorPolyData() {
  vtkDataArray* s = this->PolyData ? this->PolyData->PolyData->GetPointData()->GetScalars() : nullptr;
  if (s) this->Mapper->SetScalarRange(s->GetRange(0));
  this->GlyphFilter->SetColorMode(0);
  this->Modified();
}

int CGlyphs::PointOfCell(vtkIdType cell) const {
  if (cell < 0 || !this->CellCounts) return -1;
  for (int k = 0; k < this->PointCount; ++k)
    if (cell < this->CellCounts[k]) return k;
  return -1;
}

void CGlyphs::Picked() {
  if (!this->CellCounts || !this->Render) return;
  this->PickedPoint = this->PointOfCell(this->Render->Picker->GetCellId());
}
