// CPolyData: a matrix of floats (one row per point, one column per
// component) and the VTK poly data kept in step with it: point coordinates
// from three columns, scaled, and point colours through a lookup table from
// one column or as RGBA bytes from three or four columns. A component outside
// the matrix's columns counts as unset.
#ifndef CPOLYDATA_H
#define CPOLYDATA_H

#include <vector>

class vtkFloatArray;
class vtkPoints;
class vtkPolyData;
class vtkUnsignedCharArray;
class CAxes;
class CGlyphs;

class CPolyData {
 public:
  CPolyData();
  ~CPolyData();
  CPolyData(const CPolyData&) = delete;
  CPolyData& operator=(const CPolyData&) = delete;

  // The array is used in place; with own it is freed (free) with the object
  // or the next SetData.
  void SetData(float* data, int columns, int rows, bool own);
  // Dimension mode: the points span the given extent per axis.
  void SetXYZDimension(float x, float y, float z);
  void SetXYZScale(float x, float y, float z);
  // Range [min, max] of a column and the scale and offset that map it to
  // [0, 255] (value * scale - offset); scale and offset are 0 for a column
  // without extent. Nothing for a component that is unset.
  void GetDataRange(int component, float* range, float& scale, float& offset);
  // 1 when the points were set from the data, 0 without position components or rows.
  int UpdatePoints();
  int UpdateColors();
  // A cell of n point ids; left out when an id is not a point or a point
  // has a coordinate that is not finite.
  void AddCell(int type, int n, int* ids);
  // The point ids of a cell (new[], the caller's); null with n 0 when the
  // cell is not there or has no points.
  int* GetCellPointIds(int cell, int& n);
  void AddGlyphs(CGlyphs* glyphs);
  void RemoveGlyphs(CGlyphs* glyphs);

  // The component if it names a column of the data, else -1.
  int Column(int component) const;
  bool HasData() const { return this->Data && this->Columns > 0 && this->Rows > 0; }
  float Value(int row, int column) const { return this->Data[static_cast<long>(row) * this->Columns + column]; }

  int XComponent;
  int YComponent;
  int ZComponent;
  float* Data;
  int Columns;
  int Rows;
  bool OwnsData;
  int RedComponent;
  int GreenComponent;
  int BlueComponent;
  int AlphaComponent;
  int LookupComponent;  // -1: colours from the RGBA components
  float Dimensions[3];
  float Scales[3];
  bool DimensionMode;
  vtkPolyData* PolyData;
  vtkPoints* Points;
  vtkFloatArray* Scalars;
  vtkUnsignedCharArray* Colors;
  std::vector<CGlyphs*> GlyphUsers;
  CAxes* Axes;
};

#endif
