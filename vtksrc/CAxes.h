// CAxes: labelled cube axes and an outline box around the points of a
// CPolyData, or around the whole scene of its engine. The labels show data
// values: the bounds divided by the poly data's scales.
#ifndef CAXES_H
#define CAXES_H

#include "CActor.h"

class vtkCubeAxesActor2D;
class vtkOutlineSource;
class CPolyData;

class CAxes : public CActor {
 public:
  CAxes();
  ~CAxes() override;

  // Also makes these axes the engine's bounds axes.
  void SetRender(CRender* engine);
  void SetPolyData(CPolyData* polyData);
  // Bounds from the poly data, else from the engine's visible props.
  void SetBounds();
  // Fixed bounds (xmin, xmax, ymin, ymax, zmin, zmax), labelled as they are.
  void SetBounds(float* bounds);

  vtkOutlineSource* Outline;
  vtkCubeAxesActor2D* CubeAxes;
  CPolyData* PolyData;
};

#endif
