// Operand scopes: the dashed rectangle around an operator's operand icons,
// kept consistent with the operator's operand count and offset.
#ifndef ZEL_MODEL_SCOPES_H
#define ZEL_MODEL_SCOPES_H

#include <vector>

#include "zel_plugin.h"

struct ZelScope {
  int32_t left, bottom, right, top;
  int32_t offset, count;
  int32_t shown;
  int32_t dragged;  // 1 right edge, -1 left edge, 0 none
  int32_t highlighted;
};

extern int giScopeColor;

ZelScope* ZelScopeOf(unitptr icon);
void ZelSetScope(unitptr icon);
int ZelQueryScope(int* offset, int* count, unitptr icon);
void ZelUpdateOperator(unitptr icon);
void ZelUpdateScopes(int mode, unitptr container);
void ZelMinimizeScopeChanges(unitptr container);
int ZelSelectsScope(int x, int y, unitptr icon);

// The icons of a container in queue order, and an icon's position in whole pixels.
std::vector<unitptr> ZelIconsOfContainer(unitptr container);
int ZelIconX(unitptr icon);
int ZelIconY(unitptr icon);

#endif
