#include "CPolyData.h"

#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "CAxes.h"
#include "CGlyphs.h"

CPolyData::CPolyData()
    : XComponent(0),
      YComponent(1),
      ZComponent(2),
      Data(nullptr),
      Columns(0),
      Rows(0),
      OwnsData(false),
      RedComponent(-1),
      GreenComponent(-1),
      BlueComponent(-1),
      AlphaComponent(-1),
      LookupComponent(0),
      Dimensions{1.0f, 1.0f, 1.0f},
      Scales{1.0f, 1.0f, 1.0f},
      DimensionMode(false),
      PolyData(vtkPolyData::New()),
      Points(vtkPoints::New()),
      Scalars(vtkFloatArray::New()),
      Colors(vtkUnsignedCharArray::New()),
      Axes(nullptr) {}

CPolyData::~CPolyData() {
  this->PolyData->Delete();
  this->Points->Delete();
  this->Scalars->Delete();
  this->Colors->Delete();
  this->GlyphUsers.clear();
  if (this->OwnsData) std::free(this->Data);
}

int CPolyData::Column(int component) const {
  return component >= 0 && component < this->Columns ? component : -1;
}

void CPolyData::SetData(float* data, int columns, int rows, bool own) {
  if (this->OwnsData && this->Data != data) std::free(this->Data);
  this->Data = data;
  this->Columns = columns > 0 ? columns : 0;
  this->Rows = data && rows > 0 ? rows : 0;
  this->OwnsData = own && data;
  if (this->PolyData->GetNumberOfPoints() != this->Rows || !this->PolyData->GetPoints()) {
    this->PolyData->Reset();
    this->Points->SetNumberOfPoints(this->Rows);
    this->Scalars->Allocate(this->Rows, 1000);
    this->Scalars->SetNumberOfValues(this->Rows);
    this->PolyData->SetPoints(this->Points);
    this->PolyData->Modified();
  }
}

void CPolyData::SetXYZDimension(float x, float y, float z) {
  this->Dimensions[0] = x;
  this->Dimensions[1] = y;
  this->Dimensions[2] = z;
  this->DimensionMode = true;
}

void CPolyData::SetXYZScale(float x, float y, float z) {
  this->Scales[0] = x;
  this->Scales[1] = y;
  this->Scales[2] = z;
  this->DimensionMode = false;
}

void CPolyData::GetDataRange(int component, float* range, float& scale, float& offset) {
  int c = this->Column(component);
  if (c < 0 || !this->Data) return;
  float lo = FLT_MAX, hi = -FLT_MAX;
  for (int r = 0; r < this->Rows; ++r) {
    float v = this->Value(r, c);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  range[0] = lo;
  range[1] = hi;
  if (hi > lo) {
    scale = 255.0f / (hi - lo);
    offset = 255.0f * lo / (hi - lo);
  } else {
    scale = 0.0f;
    offset = 0.0f;
  }
}

int CPolyData::UpdatePoints() {
  int c[3] = {this->Column(this->XComponent), this->Column(this->YComponent), this->Column(this->ZComponent)};
  if (c[0] < 0 || c[1] < 0 || c[2] < 0 || !this->HasData()) return 0;
  if (this->DimensionMode) {
    for (int i = 0; i < 3; ++i) {
      float range[2], scale, offset;
      this->GetDataRange(c[i], range, scale, offset);
      // An axis without extent keeps its scale.
      if (range[1] > range[0]) this->Scales[i] = this->Dimensions[i] / (range[1] - range[0]);
    }
  }
  // The poly data may have been reset meanwhile: one point per row again.
  if (this->Points->GetNumberOfPoints() != this->Rows || this->PolyData->GetPoints() != this->Points) {
    this->Points->SetNumberOfPoints(this->Rows);
    this->PolyData->SetPoints(this->Points);
  }
  for (int r = 0; r < this->Rows; ++r)
    this->Points->SetPoint(r, this->Scales[0] * this->Value(r, c[0]), this->Scales[1] * this->Value(r, c[1]),
                           this->Scales[2] * this->Value(r, c[2]));
  this->Points->Modified();
  for (CGlyphs* g : this->GlyphUsers) g->Modified();
  if (this->Axes) this->Axes->SetBounds();
  return 1;
}

int CPolyData::UpdateColors() {
  int lookup = this->Column(this->LookupComponent);
  if (lookup >= 0) {
    this->Scalars->Allocate(this->Rows, 1000);
    this->Scalars->SetNumberOfValues(this->Rows);
    for (int r = 0; r < this->Rows; ++r) this->Scalars->SetValue(r, this->Value(r, lookup));
    this->Scalars->Modified();
    this->PolyData->GetPointData()->SetScalars(this->Scalars);
    return 1;
  }
  this->Colors->SetNumberOfComponents(4);
  this->Colors->SetNumberOfTuples(this->Rows);
  const int comps[4] = {this->Column(this->RedComponent), this->Column(this->GreenComponent),
                        this->Column(this->BlueComponent), this->Column(this->AlphaComponent)};
  float scale[4] = {0, 0, 0, 0}, offset[4] = {0, 0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    float range[2];
    this->GetDataRange(comps[k], range, scale[k], offset[k]);
  }
  for (int r = 0; r < this->Rows; ++r) {
    unsigned char rgba[4];
    for (int k = 0; k < 4; ++k) {
      if (comps[k] < 0) {
        rgba[k] = k == 3 ? 255 : 0;
      } else {
        // Truncated to an integer, then its low byte: values outside the range wrap.
        double v = static_cast<double>(this->Value(r, comps[k]) * scale[k] - offset[k]);
        long long i = std::isfinite(v) && std::fabs(v) < 9.0e18 ? static_cast<long long>(v) : 0;
        rgba[k] = static_cast<unsigned char>(i & 0xff);
      }
    }
    this->Colors->SetTypedTuple(r, rgba);
  }
  this->Colors->Modified();
  this->PolyData->GetPointData()->SetScalars(this->Colors);
  return 1;
}

void CPolyData::AddCell(int type, int n, int* ids) {
  if (n < 0 || (n > 0 && !ids)) return;
  vtkIdType points = this->PolyData->GetNumberOfPoints();
  std::vector<vtkIdType> cell(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    if (ids[i] < 0 || ids[i] >= points) return;
    double p[3];
    this->PolyData->GetPoint(ids[i], p);
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return;
    cell[static_cast<size_t>(i)] = ids[i];
  }
  this->PolyData->InsertNextCell(type, n, cell.data());
}

int* CPolyData::GetCellPointIds(int cell, int& n) {
  n = 0;
  if (cell < 0 || cell >= this->PolyData->GetNumberOfCells()) return nullptr;
  vtkIdList* list = vtkIdList::New();
  this->PolyData->GetCellPoints(cell, list);
  int count = static_cast<int>(list->GetNumberOfIds());
  int* ids = nullptr;
  if (count > 0) {
    ids = new int[static_cast<size_t>(count)];
    for (int i = 0; i < count; ++i) ids[i] = static_cast<int>(list->GetId(i));
    n = count;
  }
  list->Delete();
  return ids;
}

void CPolyData::AddGlyphs(CGlyphs* glyphs) { this->GlyphUsers.push_back(glyphs); }

void CPolyData::RemoveGlyphs(CGlyphs* glyphs) {
  this->GlyphUsers.erase(std::remove(this->GlyphUsers.begin(), this->GlyphUsers.end(), glyphs),
                         this->GlyphUsers.end());
}
