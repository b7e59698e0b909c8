#include "vtkVokRenderWindow.h"

#include <vtkObjectFactory.h>

vtkObjectFactoryNewMacro(vtkVokRenderWindow);

void vtkVokRenderWindow::Render() { this->Superclass::Render(); }
