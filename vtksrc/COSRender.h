// COSRender: the render engine that draws into an off-screen window (a GLX
// pbuffer or pixmap); it has no interactor.
#ifndef COSRENDER_H
#define COSRENDER_H

#include "CRender.h"

class COSRender : public CRender {
 public:
  COSRender(int width, int height) : CRender(width, height) {}
  ~COSRender() override;

  void OpenWindow() override;
  void CloseWindow() override;
};

#endif
