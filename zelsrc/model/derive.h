// Derivation of icons and wires: a container whose definition changed is
// rebuilt as a complete new icon tree, every inner icon copied anew from its
// circuit text (its constructor runs again with the current values of the
// container variables) and every wire made again between the new icons.
#ifndef ZEL_MODEL_DERIVE_H
#define ZEL_MODEL_DERIVE_H

#include "zel_plugin.h"

// 1 normally; 0 while a deferred wire is made, so it is not deferred again.
extern int giAllowDeferredWire;
// Set when a derivation inside the tree failed; cleared when the top level
// returns none.
extern int giCancelDeriveIcon;

// A new icon tree derived from icon in host (the root icon: a new root
// container in the circuit root's host); none on failure, with the reasons
// in the error collector.
unitptr derive_icon_from(unitptr icon, unitptr host);
unitptr derive_icon_from_0(unitptr icon, unitptr host);
// The counterpart of wire between the corresponding units of new_host, a
// placeholder when it is deferred, or none.
unitptr derive_wire_from(unitptr wire, unitptr new_host);
// Makes the deferred wires whose new host wraps the container.
void FinishDerivedWires(unitptr container);

// Deferred wires waiting now, and remade icons met (for tests).
int ZelNumDeferredWires();
int ZelNumExcludedIcons();

#endif
