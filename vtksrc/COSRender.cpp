#include "COSRender.h"

#include <vtkRenderer.h>

#include "vtkXOpenGLOSRenderWindow.h"

COSRender::~COSRender() {
  if (this->WindowInitialized) COSRender::CloseWindow();
}

void COSRender::OpenWindow() {
  if (this->WindowInitialized) this->CloseWindow();
  this->RenderWindow = vtkXOpenGLOSRenderWindow::New();
  this->RenderWindow->SetSize(this->Width, this->Height);
  this->RenderWindow->AddRenderer(this->Renderer);
  this->WindowInitialized = true;
}

void COSRender::CloseWindow() {
  if (!this->WindowInitialized) return;
  this->RenderWindow->Delete();
  this->RenderWindow = nullptr;
  this->WindowInitialized = false;
}
