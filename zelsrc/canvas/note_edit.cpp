// Pointer work on notes in the Circuit window.
#include "canvas/annotations.h"
#include "canvas/windows.h"
#include "model/variables.h"
#include "shell/events.h"

int adapt_annotation_unit(unitptr unit) {
  AnnotationRecord* rec = ZelAnnotationRecord(unit);
  EditorEvent* ev = ZelGetCurrentEvent();
  if (!rec || !ev || !ev->wdw || ev->wdw->index != ZEL_WDW_CIRCUIT) return 0;
  gpsCurrentIconWdw = ev->wdw;
  ZelResolveVarsWithSlotsOf(unit->host);
  if (rec->n == 0) return 0;
  int zone = 0;
  int i = ZelAnnotationHit(ev->x, ev->y, rec, &zone);
  if (i < 0) {
    for (int k = 0; k < rec->n; ++k) setAnnotationHighlight(0, k, rec);
    return 0;
  }
  rec->current = i;
  if (ev->code == KeyPress && ev->key == 115) {
    rec->attr[i] ^= ZEL_NOTE_SELECTED;
    exec_unit(unit);
  }
  return 0;
}
