// Rebuilding an icon from its current dialog values (remake units, the Find
// command's replace step, REMAKE notes).
#ifndef ZEL_FOLDERS_REMAKE_H
#define ZEL_FOLDERS_REMAKE_H

#include "zel_plugin.h"

// Derives a new icon from icon in its host and puts it in the old one's
// place; the new icon, or icon itself when the rebuild failed or was refused.
unitptr RemakeIcon(unitptr icon);
// RemakeIcon within the icon's host's variable scope, the pending exception
// cleared and initialisation errors reported.
unitptr ZelRemakeIcon(unitptr icon);

#endif
