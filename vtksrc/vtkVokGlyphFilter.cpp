/*
 * Places a glyph at each input point and merges all of them into one poly data. For each point
 * RequestData publishes the point's id, position and data in members and calls the glyph method,
 * which answers through SetGlyph with a source and a transform. The source's points and normals
 * are transformed and appended, scalars are taken from the input or the source by ColorMode, and
 * the cells follow with shifted point ids. Normals and scalars, once started, are kept as long as
 * the point list.
 */
#include "vtkVokGlyphFilter.h"

#include <vtkCellArray.h>
#include <vtkDataSet.h>
#include <vtkExecutive.h>
#include <vtkFloatArray.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkLinearTransform.h>
#include <vtkMatrix4x4.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>

vtkObjectFactoryNewMacro(vtkVokGlyphFilter);

// Meant to be called from within the glyph method: RequestData clears both values before each call
// and reads them right after, so values set at other times are lost.
void vtkVokGlyphFilter::SetGlyph(vtkPolyData* source, vtkLinearTransform* transform) {
  this->GlyphSource = source;
  this->GlyphTransform = transform;
}

int vtkVokGlyphFilter::RequestData(vtkInformation*, vtkInformationVector** inputVector,
                                   vtkInformationVector* outputVector) {
  vtkDataSet* input = vtkDataSet::GetData(inputVector[0]);
  vtkPolyData* output = vtkPolyData::GetData(outputVector);
  if (!input || !output) return 0;
  vtkIdType numPts = input->GetNumberOfPoints();
  // An input without points is a success with nothing written to the output, whereas a missing
  // input or output above is a failure.
  if (numPts < 1) return 1;

  vtkPointData* inputPD = input->GetPointData();
  this->PointData = inputPD;
  vtkDataArray* inScalars = this->ColorMode == VTK_COLOR_BY_INPUT ? inputPD->GetScalars() : nullptr;

  auto newPts = vtkSmartPointer<vtkPoints>::New();
  newPts->SetDataTypeToFloat();
  vtkSmartPointer<vtkFloatArray> newNormals;
  vtkSmartPointer<vtkDataArray> newScalars;
  if (inScalars) {
    // NewInstance returns an array of the same type that the caller already owns; TakeReference
    // adopts it without adding a second reference, which would leak.
    newScalars.TakeReference(inScalars->NewInstance());
    newScalars->SetNumberOfComponents(inScalars->GetNumberOfComponents());
    newScalars->SetName(inScalars->GetName());
  }
  vtkNew<vtkCellArray> verts, lines, polys, strips;
  vtkNew<vtkMatrix4x4> normalMatrix;

  // The loop counter is a member so that the glyph method can read which point is being served.
  for (this->PointId = 0; this->PointId < numPts; ++this->PointId) {
    if (!(this->PointId % 10000)) {
      this->UpdateProgress(static_cast<double>(this->PointId) / numPts);
      // An abort only ends the loop; the glyphs gathered so far still become the output.
      if (this->GetAbortExecute()) break;
    }
    input->GetPoint(this->PointId, this->Point);
    // Cleared for each point, so a glyph method that sets nothing does not repeat the previous
    // point's glyph.
    this->GlyphSource = nullptr;
    this->GlyphTransform = nullptr;
    if (this->GlyphMethod) (*this->GlyphMethod)(this->GlyphMethodArg);
    vtkPolyData* source = this->GlyphSource;
    vtkLinearTransform* transform = this->GlyphTransform;
    // Falls back to the second input when the glyph method gave no source. It is updated after the
    // callback, so changes the callback made to that pipeline take effect for this very point.
    if (!source && this->GetNumberOfInputConnections(1) > 0) {
      this->GetInputAlgorithm(1, 0)->Update();
      source = vtkPolyData::SafeDownCast(this->GetExecutive()->GetInputData(1, 0));
    }
    // A point without a usable source gets no glyph and leaves no trace in the output.
    if (!source || !source->GetPoints()) continue;
    vtkIdType n = source->GetNumberOfPoints();
    // The number of points already written is the shift for this glyph's point ids: after a first
    // glyph of 4 points, point 1 of the next becomes output point 5.
    vtkIdType offset = newPts->GetNumberOfPoints();

    // Points, and normals by the inverse transpose, as a transform filter would.
    double m[16];
    if (transform) {
      vtkMatrix4x4::DeepCopy(m, transform->GetMatrix());
    } else {
      vtkMatrix4x4::Identity(m);
    }
    // Resize grows the array while keeping earlier glyphs, and the new count makes room for
    // SetPoint, which does not extend the array itself.
    newPts->Resize(offset + n);
    newPts->SetNumberOfPoints(offset + n);
    vtkPoints* in = source->GetPoints();
    for (vtkIdType j = 0; j < n; ++j) {
      double p[3];
      in->GetPoint(j, p);
      double q[3];
      // The matrix is stored by rows with the translation in elements 3, 7 and 11. An identity
      // with m[3] = 5 takes (1, 0, 0) to (6, 0, 0).
      for (int r = 0; r < 3; ++r) q[r] = m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3];
      // The division by w is needed only if the last row differs from 0 0 0 1; with m[15] = 2, for
      // example, the coordinates are halved.
      if (m[12] != 0 || m[13] != 0 || m[14] != 0 || m[15] != 1) {
        double w = m[12] * p[0] + m[13] * p[1] + m[14] * p[2] + m[15];
        for (double& c : q) c /= w;
      }
      newPts->SetPoint(offset + j, q);
    }
    vtkDataArray* inNormals = source->GetPointData()->GetNormals();
    // The first source with normals starts the array. Glyphs already written get zero normals, so
    // that tuples and points keep matching; later sources without normals get zeros too.
    if (inNormals && !newNormals) {
      newNormals = vtkSmartPointer<vtkFloatArray>::New();
      newNormals->SetNumberOfComponents(3);
      newNormals->SetName("Normals");
      newNormals->SetNumberOfTuples(offset);
      newNormals->Fill(0);
    }
    if (newNormals) {
      newNormals->Resize(offset + n);
      newNormals->SetNumberOfTuples(offset + n);
      double nm[16];
      // The inverse transpose keeps normals perpendicular under uneven scaling. Doubling x turns
      // (1, 1, 0) into (0.5, 1, 0), and after normalising about (0.447, 0.894, 0).
      vtkMatrix4x4::Invert(m, nm);
      vtkMatrix4x4::Transpose(nm, nm);
      for (vtkIdType j = 0; j < n; ++j) {
        double v[3] = {0, 0, 0};
        if (inNormals) {
          double a[3];
          inNormals->GetTuple(j, a);
          for (int r = 0; r < 3; ++r) v[r] = nm[4 * r] * a[0] + nm[4 * r + 1] * a[1] + nm[4 * r + 2] * a[2];
          double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
          // A zero normal stays zero instead of being divided by its length.
          if (len > 0)
            for (double& c : v) c /= len;
        }
        newNormals->SetTuple(offset + j, v);
      }
    }

    // Scalars: the input point's tuple, or the source's.
    vtkDataArray* sourceScalars = this->ColorMode == VTK_COLOR_BY_SOURCE ? source->GetPointData()->GetScalars() : nullptr;
    // When colouring by source, the first source with scalars fixes the type, component count and
    // name. Earlier glyphs are filled with zeros, as are later ones with no scalars or another
    // component count.
    if (sourceScalars && !newScalars) {
      newScalars.TakeReference(sourceScalars->NewInstance());
      newScalars->SetNumberOfComponents(sourceScalars->GetNumberOfComponents());
      newScalars->SetName(sourceScalars->GetName());
      newScalars->SetNumberOfTuples(offset);
      newScalars->Fill(0);
    }
    if (newScalars) {
      newScalars->Resize(offset + n);
      newScalars->SetNumberOfTuples(offset + n);
      // An input scalar is repeated over the whole glyph: a value of 7 with a 4-point source gives
      // four tuples of 7.
      for (vtkIdType j = 0; j < n; ++j) {
        if (inScalars)
          newScalars->SetTuple(offset + j, this->PointId, inScalars);
        else if (sourceScalars && sourceScalars->GetNumberOfComponents() == newScalars->GetNumberOfComponents())
          newScalars->SetTuple(offset + j, j, sourceScalars);
        else
          for (int k = 0; k < newScalars->GetNumberOfComponents(); ++k) newScalars->SetComponent(offset + j, k, 0);
      }
    }

    // Adding the offset to the point ids makes the copied cells refer to this glyph's own points.
    if (source->GetNumberOfVerts()) verts->Append(source->GetVerts(), offset);
    if (source->GetNumberOfLines()) lines->Append(source->GetLines(), offset);
    if (source->GetNumberOfPolys()) polys->Append(source->GetPolys(), offset);
    if (source->GetNumberOfStrips()) strips->Append(source->GetStrips(), offset);
  }
  // Drops the last point's glyph, so nothing from the callback is kept beyond this run.
  this->GlyphSource = nullptr;
  this->GlyphTransform = nullptr;

  output->SetPoints(newPts);
  if (verts->GetNumberOfCells()) output->SetVerts(verts);
  if (lines->GetNumberOfCells()) output->SetLines(lines);
  if (polys->GetNumberOfCells()) output->SetPolys(polys);
  if (strips->GetNumberOfCells()) output->SetStrips(strips);
  if (newNormals) output->GetPointData()->SetNormals(newNormals);
  if (newScalars) output->GetPointData()->SetScalars(newScalars);
  output->Squeeze();
  return 1;
}
