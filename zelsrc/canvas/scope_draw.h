// Drawing of operand scopes into the circuit window, and the pointer action
// that drags a scope's edge.
#ifndef ZEL_CANVAS_SCOPE_DRAW_H
#define ZEL_CANVAS_SCOPE_DRAW_H

#include "canvas/events.h"
#include "zel_plugin.h"

void ZelDrawScope(int colour, unitptr icon);
void ZelDrawAllScopes(int colour, unitptr container);
void ZelHighlightScope(unitptr icon);
void ZelUnhighlightScope(unitptr icon);
int ZelAdjustScopeAction(EditorEvent* ev, void* icon);

#endif
