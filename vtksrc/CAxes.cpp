#include "CAxes.h"

#include <vtkActor.h>
#include <vtkCubeAxesActor2D.h>
#include <vtkMath.h>
#include <vtkOutlineSource.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkTextProperty.h>

#include "CPolyData.h"
#include "CRender.h"

CAxes::CAxes() : Outline(vtkOutlineSource::New()), CubeAxes(vtkCubeAxesActor2D::New()), PolyData(nullptr) {
  this->Mapper = vtkPolyDataMapper::New();
  this->Mapper->SetInputConnection(this->Outline->GetOutputPort());
  this->Actor->SetMapper(this->Mapper);
  this->Actor->GetProperty()->SetColor(0.7, 0.7, 0.7);
  this->Actor->PickableOff();
  this->CubeAxes->SetFlyModeToClosestTriad();
  this->CubeAxes->SetFontFactor(1.0);
  this->CubeAxes->SetNumberOfLabels(6);
  this->CubeAxes->GetAxisTitleTextProperty()->ShadowOn();
  this->CubeAxes->GetAxisLabelTextProperty()->ShadowOn();
  this->CubeAxes->ScalingOff();
}

CAxes::~CAxes() {
  this->SetRender(nullptr);
  this->SetPolyData(nullptr);
  this->CubeAxes->Delete();
  this->Outline->Delete();
  this->Actor->SetMapper(nullptr);
  this->Mapper->Delete();
  this->Mapper = nullptr;
}

void CAxes::SetRender(CRender* engine) {
  if (this->Render) {
    this->Render->RemoveProp(this->Actor);
    this->Render->RemoveProp(this->CubeAxes);
    this->Render->Update(RENDER_UPDATE_REMOVE);
    if (this->Render->BoundsAxes == this) this->Render->BoundsAxes = nullptr;
  }
  this->Render = engine;
  if (!engine) {
    this->CubeAxes->SetCamera(nullptr);
    return;
  }
  engine->BoundsAxes = this;
  this->CubeAxes->SetCamera(engine->Renderer->GetActiveCamera());
  engine->AddProp(this->Actor);
  engine->AddProp(this->CubeAxes);
  engine->Update(RENDER_UPDATE_ADD);
}

void CAxes::SetPolyData(CPolyData* polyData) {
  if (polyData == this->PolyData) return;
  if (this->PolyData && this->PolyData->Axes == this) this->PolyData->Axes = nullptr;
  this->PolyData = polyData;
  if (!polyData) return;
  this->SetBounds();
  polyData->Axes = this;
}

void CAxes::SetBounds() {
  double bounds[6] = {-1, 1, -1, 1, -1, 1};
  double scales[3] = {1, 1, 1};
  if (this->PolyData) {
    if (this->PolyData->HasData()) this->PolyData->Points->GetBounds(bounds);
    for (int i = 0; i < 3; ++i) scales[i] = this->PolyData->Scales[i];
  } else if (this->Render) {
    double visible[6];
    this->Render->Renderer->ComputeVisiblePropBounds(visible);
    // Without visible props the bounds stay the default box.
    if (vtkMath::AreBoundsInitialized(visible))
      for (int i = 0; i < 6; ++i) bounds[i] = visible[i];
  } else {
    return;
  }
  this->CubeAxes->SetBounds(bounds);
  this->Outline->SetBounds(bounds);
  double ranges[6];
  for (int i = 0; i < 6; ++i) {
    double s = scales[i / 2];
    ranges[i] = s != 0 ? bounds[i] / s : bounds[i];
  }
  this->CubeAxes->SetRanges(ranges);
  this->CubeAxes->UseRangesOn();
}

void CAxes::SetBounds(float* bounds) {
  double b[6];
  for (int i = 0; i < 6; ++i) b[i] = bounds[i];
  this->CubeAxes->SetBounds(b);
  this->Outline->SetBounds(b);
  if (this->Render && this->Render->BoundsAxes == this) this->Render->BoundsAxes = nullptr;
  this->CubeAxes->UseRangesOff();
}
