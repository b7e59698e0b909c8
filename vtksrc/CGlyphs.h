// CGlyphs: a small solid at every point of a CPolyData (cube, sphere,
// cylinder or cone), rotated, scaled and chosen per point by constants or by
// columns of the data. The glyph filter calls glyphMethod once per point,
// which hands it the point's solid and transform.
#ifndef CGLYPHS_H
#define CGLYPHS_H

#include <vtkType.h>

#include "CActor.h"

class vtkConeSource;
class vtkCubeSource;
class vtkCylinderSource;
class vtkPolyDataNormals;
class vtkSphereSource;
class vtkTransform;
class vtkVokGlyphFilter;
class CPolyData;

class CGlyphs : public CActor {
 public:
  CGlyphs();
  ~CGlyphs() override;

  void ColorConst(float r, float g, float b) override;
  void ColorPolyData() override;
  // The picked point from the engine's picker's cell.
  void Picked() override;

  void SetPolyData(CPolyData* polyData);
  void SetRender(CRender* engine);
  // Kind for all points (kind % 4: 1 sphere, 2 cylinder, 3 cone, else cube);
  // -1 disables the glyphs.
  void SetGlyph(int kind);
  void SetGlyphComp(int component);
  void SetScale(float scale);
  void SetScaleComp(int component);
  void SetRot(float x, float y, float z);
  void Enable();
  void Disable();
  void BuildRenderPipeLine();
  void Modified();
  // The point whose glyph holds a cell of the glyphs' output; -1 for none.
  int PointOfCell(vtkIdType cell) const;

  int ScaleComponent;
  int GlyphComponent;
  int RotXComponent;
  int RotYComponent;
  int RotZComponent;
  float RotX;
  float RotY;
  float RotZ;
  float ScaleConst;
  int GlyphConst;
  int PointCount;
  int* CellCounts;  // cumulative cells per point
  int PickedPoint;
  CPolyData* PolyData;
  vtkCubeSource* Cube;
  vtkPolyDataNormals* ConeNormals;
  vtkConeSource* Cone;
  vtkSphereSource* Sphere;
  vtkCylinderSource* Cylinder;
  vtkVokGlyphFilter* GlyphFilter;
  vtkTransform* Transform;
  int Enabled;
};

// Called by the glyph filter for each point; glyphs is the CGlyphs.
void glyphMethod(void* glyphs);

#endif
