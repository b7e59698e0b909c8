// VokOGLOp: the prop of an OpenGL operator unit. In the opaque pass of every
// engine that holds it, the units that follow the operator unit in its host's
// queue run with that engine's GL context current and its camera's matrices
// loaded, so that their OpenGL drawing lands in the scene.
#ifndef VOKOGLOP_H
#define VOKOGLOP_H

#include <vtkProp.h>

struct def_unittype;

class VokOGLOp : public vtkProp {
 public:
  static VokOGLOp* New();
  vtkTypeMacro(VokOGLOp, vtkProp);

  int RenderOpaqueGeometry(vtkViewport* viewport) override;

  def_unittype* Unit = nullptr;  // the owning unit; null until set

 protected:
  VokOGLOp() = default;
  ~VokOGLOp() override = default;

 private:
  VokOGLOp(const VokOGLOp&) = delete;
  void operator=(const VokOGLOp&) = delete;
};

vtkObject* vtkInstantiatorVokOGLOpNew();

#endif
