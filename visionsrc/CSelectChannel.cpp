/*
 * Emits the channel selector's template instances, which its header declares extern.
 */
#include "CSelectChannel.h"

#include "pixel_traits.h"

ZELVISION_INSTANTIATE(CSelectChannel)
