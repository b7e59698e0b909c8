/*
 * Creates a type's zeroed run-time record on first request, and recognises the container type by
 * comparing its constructor with the one registered.
 */
#include "model/icon_types.h"

#include <cstdlib>

namespace {

ZelIconConstructor g_container_fun1 = nullptr;

}  // namespace

IconDefRuntime* ZelTypeRecordOf(VokIconDef_* def) {
  if (!def) return nullptr;
  if (!def->rt) def->rt = std::calloc(1, sizeof(IconDefRuntime));
  return static_cast<IconDefRuntime*>(def->rt);
}

void ZelSetContainerConstructor(ZelIconConstructor fn) { g_container_fun1 = fn; }
int ZelIsContainerDef(VokIconDef_* def) { return def && g_container_fun1 && def->fun1 == g_container_fun1 ? 1 : 0; }
