// Selection of icons, the queue order of a container's icons, grid snapping.
#ifndef ZEL_CANVAS_SELECTION_H
#define ZEL_CANVAS_SELECTION_H

#include <vector>

#include "model/icons.h"

#include "zel_plugin.h"

// Grid step of icon positions; 0 or less: no snapping.
extern int giPrefSnap;

void ZelSelectIcon(unitptr icon);
void ZelDeselectIcon(unitptr icon);
int toggleIconSelectState(unitptr u);
unitptr ZelFirstSelectedIcon(unitptr container);
int isSelected(unitptr u);
int ZelNumSelectedIcons(unitptr container);
// Selects the subicons lying strictly inside the rectangle, deselects the others;
// answers how many changed.
int ZelSelectIconsInRegion(int xmin, int ymin, int xmax, int ymax, unitptr container);
int deselectSubIcons(int select, unitptr container, int redraw);
void ZelDeselectSubicons(unitptr container);
int setIconSelected(unitptr icon, int toggle, unitptr container);
void ZelSelectNextIcon(unitptr container);
void ZelSelectPrevIcon(unitptr container);
void ZelNoHighlights(unitptr container);

// Puts the last unit of the queue where the order wants it: icons by x, then
// by y downward, then the other units.
void RepositionLastIcon(unitptr container);
// RepositionLastIcon leaves the units of this container where they are (a
// group copy places its copies at once with ZelPlaceAppendedIcons).
extern unitptr guDeferPlacementIn;
// Puts the icons appended to the container's queue at their places, as
// RepositionLastIcon on each in turn would.
void ZelPlaceAppendedIcons(unitptr container, const std::vector<unitptr>& appended);
// While one lives, RepositionLastIcon remembers a queue it left in order,
// so that appending icons in order costs no walk of the queue. Positions of
// the queue's icons must not change while it lives.
struct ZelOrderedAppends {
  ZelOrderedAppends();
  ~ZelOrderedAppends();
  ZelOrderedAppends(const ZelOrderedAppends&) = delete;
  ZelOrderedAppends& operator=(const ZelOrderedAppends&) = delete;
};
// vok_change_host (with_links) or vok_change_host0 of an icon's wrapped unit
// before RepositionLastIcon places the icon; inside a ZelOrderedAppends run
// it notes where the unit stood, so its placement needs no walk.
void ZelChangeHostOfWrapped(unitptr wrapped, unitptr host, int with_links);
unitptr DesignatedPrevIcon(float x, float y, unitptr container);
void snapIcon(unitptr icon);
int getNumIconsInQueue(unitptr container);
int NumSubIcons(unitptr u);
unitptr getTopLevelIcon(unitptr icon);

void markOperatorsAndOperands(unitptr container);
int isVirtualIcon(unitptr icon);
unitptr getUltimateOperandOfVirtualIcon(unitptr icon);

vok_field* findCopyOfField(vok_field* f, unitptr u);
unitptr findCopyOfIcon(unitptr icon, unitptr* sources, unitptr* copies);
void ZelShowVarUsage(int kind, float x0, float y0, float x1, float y1);

#endif
