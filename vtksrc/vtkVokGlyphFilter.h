// vtkVokGlyphFilter: a programmable glyph filter that takes each point's glyph
// from its glyph method as a source and a transform (SetGlyph), transforms
// the source's points and normals itself and appends its cells in bulk.
// Coloured by the input, every glyph point gets the input point's scalar
// tuple with all its components (RGBA bytes stay colours); coloured by the
// source, the source's scalars. Cells keep the order verts, lines, polys,
// strips, each in the order of the points. A glyph method that sets no glyph
// leaves the point with the source of the filter's source port, untransformed.
#ifndef VTKVOKGLYPHFILTER_H
#define VTKVOKGLYPHFILTER_H

#include <vtkProgrammableGlyphFilter.h>

class vtkLinearTransform;
class vtkPolyData;

class vtkVokGlyphFilter : public vtkProgrammableGlyphFilter {
 public:
  static vtkVokGlyphFilter* New();
  vtkTypeMacro(vtkVokGlyphFilter, vtkProgrammableGlyphFilter);

  // The glyph of the current point; called by the glyph method. Neither
  // object is kept beyond the point.
  void SetGlyph(vtkPolyData* source, vtkLinearTransform* transform);

 protected:
  vtkVokGlyphFilter() = default;
  ~vtkVokGlyphFilter() override = default;

  int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;

  vtkPolyData* GlyphSource = nullptr;
  vtkLinearTransform* GlyphTransform = nullptr;

 private:
  vtkVokGlyphFilter(const vtkVokGlyphFilter&) = delete;
  void operator=(const vtkVokGlyphFilter&) = delete;
};

#endif
