/*
 * Runs a series of runtime units inside VTK's opaque render pass. RenderOpaqueGeometry remembers
 * the current GL context, loads the camera's matrices into the fixed-function stacks, executes the
 * units and then puts context and matrices back. load_matrix pushes and the end of the pass pops,
 * so the two must stay balanced on both stacks.
 */
#include "VokOGLOp.h"

#include <vtkCamera.h>
#include <vtkMatrix4x4.h>
#include <vtkObjectFactory.h>
#include <vtkOpenGLRenderWindow.h>
#include <vtkOpenGLShaderCache.h>
#include <vtkOpenGLState.h>
#include <vtkRenderer.h>

#include "vtk_glew.h"
#include <GL/glx.h>

#include "vok.h"

VokOGLOp* VokOGLOp::New() {
  if (vtkObject* o = vtkObjectFactory::CreateInstance("VokOGLOp")) {
    if (auto* p = VokOGLOp::SafeDownCast(o)) return p;
    // A factory override of another class cannot be used, so its reference is released and the
    // plain class is made instead.
    o->Delete();
  }
  auto* p = new VokOGLOp;
  p->InitializeObjectBase();
  return p;
}

vtkObject* vtkInstantiatorVokOGLOpNew() { return VokOGLOp::New(); }

namespace {

struct Current {
  Display* display;
  GLXDrawable drawable;
  GLXContext context;
};

void restore(const Current& c) {
  // The comparison avoids a needless context switch.
  if (glXGetCurrentContext() != c.context || glXGetCurrentDrawable() != c.drawable)
    glXMakeCurrent(c.display, c.drawable, c.context);
}

void load_matrix(GLenum mode, vtkMatrix4x4* m) {
  double t[16];
  // VTK's matrices are row-major, OpenGL's column-major.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t[c * 4 + r] = m->GetElement(r, c);
  glMatrixMode(mode);
  glPushMatrix();
  glLoadMatrixd(t);
}

}  // namespace

int VokOGLOp::RenderOpaqueGeometry(vtkViewport* viewport) {
  Current cur{glXGetCurrentDisplay(), glXGetCurrentDrawable(), glXGetCurrentContext()};
  if (!cur.display || !cur.drawable || !cur.context) return 0;
  def_unittype* u = this->Unit;
  if (!u || is_not_unit(u)) return 0;
  int n = u->nopnd;
  // Operands are expected but none follow, so nothing is drawn, which the result 0 reports.
  if (n > 0 && !u->next) return 0;
  int k = 0;
  for (def_unittype* s = u->next; s && k < n; s = s->next, ++k) s->flags &= ~VOK_F_SKIP_ONCE;
  auto* ren = vtkRenderer::SafeDownCast(viewport);
  auto* win = ren ? vtkOpenGLRenderWindow::SafeDownCast(ren->GetRenderWindow()) : nullptr;
  // The operands draw with the fixed-function pipeline.
  if (win) win->GetShaderCache()->ReleaseCurrentShader();
  if (ren) {
    vtkCamera* cam = ren->GetActiveCamera();
    // The range -1 to 1 is the depth range of OpenGL's clip space.
    load_matrix(GL_PROJECTION, cam->GetProjectionTransformMatrix(ren->GetTiledAspectRatio(), -1, 1));
    load_matrix(GL_MODELVIEW, cam->GetModelViewTransformMatrix());
  } else {
    // Without a camera the matrices stay as they are, but are still pushed, because the end of the
    // method pops both stacks.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
  }
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_TRUE);
  vok_do_all_output_type_conversions(u);
  k = 0;
  for (def_unittype* s = u->next; s && k < n; s = s->next, ++k) {
    glFlush();
    // The unit before may have made another context current.
    restore(cur);
    if (exec_unit(s) < 0) break;
  }
  k = 0;
  // All n operands are marked, including those that a break left unexecuted.
  for (def_unittype* s = u->next; s && k < n; s = s->next, ++k) s->flags |= VOK_F_SKIP_ONCE | VOK_F_RAN_AS_OPERAND;
  glFlush();
  // The matrix stacks belong to the context, so it must be current again before the pops.
  restore(cur);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  // What the operands changed is unknown to VTK's state cache.
  if (win) win->GetState()->Reset();
  return 1;
}
