// The editor's run-time records of icon types, kept beside each definition.
#ifndef ZEL_MODEL_ICON_TYPES_H
#define ZEL_MODEL_ICON_TYPES_H

#include <cstdint>

#include "zel_plugin.h"

#define ZEL_CIRCUIT_BUFFERS 5

// Flags of a type's run-time record.
enum : uint32_t {
  ZEL_TYPE_HAS_MANPAGE = 0x1,
  ZEL_TYPE_HAS_EXAMPLE = 0x2,
  ZEL_TYPE_HIDDEN = 0x8,
  ZEL_TYPE_FROM_LIBRARY = 0x10,
  ZEL_TYPE_NOT_BY_REFERENCE = 0x100,
};

// A method form registered by a class constructor, kept with its type.
struct ZelMethodForm {
  char* method;
  char* fmt;
  char* param_fmt;
  ZelIconParameterFn param_fn;
  ZelMethodForm* next;
};

// The editor's run-time record of an icon type (VokIconDef_::rt).
struct IconDefRuntime {
  uint32_t flags;                           // ZEL_TYPE_*
  int32_t created;                          // icons made so far
  int32_t live;                             // icons of the type that exist
  int32_t folder;                           // folder slot
  int32_t idmap_len[ZEL_CIRCUIT_BUFFERS];   // bytes of each unique-id map
  unsigned char* idmap[ZEL_CIRCUIT_BUFFERS];
  unitptr kept_dialog;                      // last confirmed creation dialog
  unitptr kept_params;                      // last confirmed parameter dialog
  ZelMethodForm* forms;                     // method forms, newest first
};

// The run-time record of a definition, made on first use.
IconDefRuntime* ZelTypeRecordOf(VokIconDef_* def);

// The built-in container type: its constructor is registered by the folder
// that defines it.
void ZelSetContainerConstructor(ZelIconConstructor fn);
int ZelIsContainerDef(VokIconDef_* def);

#endif
