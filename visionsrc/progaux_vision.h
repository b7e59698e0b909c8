// The image library's side of the runtime and of the program interpreter:
// the pin type "zelvision.CImage", whose hooks are also the destructor and
// hooks of the class CImage that programs use, and the class-library tables.
#ifndef ZELVISION_PROGAUX_VISION_H
#define ZELVISION_PROGAUX_VISION_H

#include "vok.h"

#define ZV_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// One registered pin type: six pointer fields, the table ends with a null name.
typedef struct VisionPinType {
  const char* name;
  vok_copy_fn copy;
  vok_compatible_fn compatible;
  vok_free_fn free_fn;
  vok_describe_fn describe;
  const char* base;
} VisionPinType;

ZV_API extern VisionPinType gasVisionPinTypes[];

// Registers the types at load time and withdraws their hooks at unload.
ZV_API void vision_type_init(void);
ZV_API void vision_type_fini(void);

// The hooks of "zelvision.CImage" (an image is a CImage<T> of depth 8, 16 or 32).
ZV_API void CImage_FREE_CImage(void* image);
ZV_API void* CImage_COPY_CImage(void* destination, void* source);
ZV_API int CImage_COMPATIBLE_CImage(void* a, void* b);
ZV_API const char* CImage_DESCRIBE_CImage(void* image);

ZV_API extern const char** CLASSES_zelvision[];
ZV_API extern const char* FUNCTIONS_zelvision[];

#ifdef __cplusplus
}
#endif

#endif
