// CSurf: the cells (triangles, polygons, quad meshes, poly lines) of a
// CPolyData over its points.
#ifndef CSURF_H
#define CSURF_H

#include "CActor.h"

class CPolyData;

class CSurf : public CActor {
 public:
  CSurf();
  ~CSurf() override;

  void ColorConst(float r, float g, float b) override;
  void ColorPolyData() override;
  // The picked cell, its points and the pick position.
  void Picked() override;

  void SetPolyData(CPolyData* polyData);
  void SetRender(CRender* engine);
  // Polygons over a grid of nu rows of nv points stored row after row from
  // point index offset.
  void AddMesh(int nu, int nv, int offset);

  CPolyData* PolyData;
  int PickedCell;
  int PickedPointCount;
  int* PickedPointIds;
  float PickedPosition[3];
};

#endif
