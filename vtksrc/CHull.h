// CHull: the convex hull of the points of a CPolyData, from the planes of a
// recursively subdivided sphere.
#ifndef CHULL_H
#define CHULL_H

#include "CActor.h"

class vtkHull;
class CPolyData;

class CHull : public CActor {
 public:
  explicit CHull(int recursion);
  ~CHull() override;

  void SetPolyData(CPolyData* polyData);
  void SetRender(CRender* engine);
  void SetRecursion(int recursion);

  int Recursion;
  CPolyData* PolyData;
  vtkHull* Hull;
};

#endif
