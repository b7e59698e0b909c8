/*
 * Builds a table of glyph shapes and picks one by value or by index. Each shape enters through
 * addOutput or AddSource, which append to Sources and Mappers together, so that one index serves
 * both and Count is their length. SetTableRange only stores the range, and Build turns range and
 * Count into the thresholds that GetSourceMapper searches. Build is therefore needed after a
 * change of range or of sources, while GetSourceMapperAt works without it.
 */
#include "LUTSourceMapper.h"

#include <vtkConeSource.h>
#include <vtkCubeSource.h>
#include <vtkCylinderSource.h>
#include <vtkDataSet.h>
#include <vtkGeometryFilter.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkTextureMapToPlane.h>
#include <vtkTexturedSphereSource.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>

#include "lut_thresholds.h"

// Thresholds must start as null, because BuildThresholds deletes the old array before it makes a
// new one.
LUTSourceMapper::LUTSourceMapper() : Count(0), Minimum(0.0), Maximum(1.0), Thresholds(nullptr), ThresholdCount(0) {
  vtkCubeSource* cube = vtkCubeSource::New();
  cube->SetXLength(0.8);
  cube->SetYLength(0.8);
  cube->SetZLength(0.8);
  this->addOutput(cube);
  // The local reference can go, since the mapper's input connection keeps the algorithm alive. The
  // same holds for the other shapes below.
  cube->Delete();

  vtkTexturedSphereSource* sphere = vtkTexturedSphereSource::New();
  sphere->SetThetaResolution(8);
  sphere->SetPhiResolution(8);
  this->addOutput(sphere);
  sphere->Delete();

  vtkCylinderSource* cylinder = vtkCylinderSource::New();
  cylinder->SetResolution(8);
  cylinder->SetHeight(0.8);
  cylinder->CappingOn();
  vtkTransform* turn = vtkTransform::New();
  // VTK's cylinder source has its axis along y, and a quarter turn about x lays it along z.
  turn->RotateX(90);
  vtkTransformPolyDataFilter* turned = vtkTransformPolyDataFilter::New();
  turned->SetTransform(turn);
  turned->SetInputConnection(cylinder->GetOutputPort());
  vtkTextureMapToPlane* cylinderMap = vtkTextureMapToPlane::New();
  cylinderMap->SetInputConnection(turned->GetOutputPort());
  this->addOutput(cylinderMap);
  cylinderMap->Delete();
  turned->Delete();
  turn->Delete();
  cylinder->Delete();

  vtkConeSource* cone = vtkConeSource::New();
  cone->SetResolution(10);
  cone->SetRadius(0.6);
  cone->SetDirection(0, 0, 1);
  cone->CappingOn();
  // With VTK's default height of 1 the cone reaches from z = -0.25 to 0.75, which puts its
  // centroid, a quarter of the height above the base, at the origin.
  cone->SetCenter(0, 0, 0.25);
  vtkTextureMapToPlane* coneMap = vtkTextureMapToPlane::New();
  coneMap->SetInputConnection(cone->GetOutputPort());
  this->addOutput(coneMap);
  coneMap->Delete();
  cone->Delete();

  this->Minimum = 0.0;
  this->Maximum = 1.0;
}

LUTSourceMapper::~LUTSourceMapper() {
  for (vtkPolyDataMapper* m : this->Mappers) m->Delete();
  for (vtkPolyData* s : this->Sources) s->UnRegister(nullptr);
  delete[] this->Thresholds;
}

void LUTSourceMapper::addOutput(vtkAlgorithm* algorithm) {
  // The pipeline has to run first, so that the output registered below holds its geometry.
  algorithm->Update();
  vtkPolyDataMapper* mapper = vtkPolyDataMapper::New();
  mapper->SetInputConnection(algorithm->GetOutputPort());
  vtkPolyData* source = vtkPolyData::SafeDownCast(algorithm->GetOutputDataObject(0));
  source->Register(nullptr);
  this->Sources.push_back(source);
  this->Mappers.push_back(mapper);
  this->Count = static_cast<int>(this->Sources.size());
}

void LUTSourceMapper::AddSource(vtkDataSet* dataSet) {
  if (!dataSet) return;
  // Poly data with texture coordinates is used as it is. Other data goes through a filter that
  // supplies what is missing: coordinates, a polygonal surface, or both.
  if (dataSet->IsA("vtkPolyData") && dataSet->GetPointData()->GetTCoords()) {
    auto* source = static_cast<vtkPolyData*>(dataSet);
    source->Register(nullptr);
    vtkPolyDataMapper* mapper = vtkPolyDataMapper::New();
    mapper->SetInputData(source);
    this->Sources.push_back(source);
    this->Mappers.push_back(mapper);
    this->Count = static_cast<int>(this->Sources.size());
    return;
  }
  // The mapper keeps the pipeline that makes the source.
  vtkGeometryFilter* geometry = vtkGeometryFilter::New();
  if (!dataSet->GetPointData()->GetTCoords()) {
    vtkTextureMapToPlane* map = vtkTextureMapToPlane::New();
    map->SetInputData(dataSet);
    geometry->SetInputConnection(map->GetOutputPort());
    map->Delete();
  } else {
    geometry->SetInputData(dataSet);
  }
  this->addOutput(geometry);
  geometry->Delete();
}

void LUTSourceMapper::SetTableRange(float min, float max) {
  this->Minimum = min;
  this->Maximum = max;
}

void LUTSourceMapper::Build() {
  zelvtk::BuildThresholds(this->Thresholds, this->ThresholdCount, this->Count, this->Minimum, this->Maximum);
}

vtkPolyDataMapper* LUTSourceMapper::GetSourceMapper(double value) {
  // With the four built-in shapes and the range 0 to 1 the thresholds are 0.25, 0.5, 0.75 and 1,
  // so 0.3 selects index 1. Before the first Build the result is null.
  int k = zelvtk::ThresholdIndex(this->Thresholds, this->ThresholdCount, static_cast<int>(this->Mappers.size()), value);
  return k < 0 ? nullptr : this->Mappers[static_cast<size_t>(k)];
}

vtkPolyDataMapper* LUTSourceMapper::GetSourceMapperAt(int index) {
  if (this->Mappers.empty()) return nullptr;
  if (index < 0) return this->Mappers[0];
  // With four mappers, index 5 gives mapper 1. Negative indices have been sent to the first mapper
  // above.
  return this->Mappers[static_cast<size_t>(index) % this->Mappers.size()];
}
