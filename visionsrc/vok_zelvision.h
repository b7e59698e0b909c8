// The units of the image folder: converters between images and vector pins,
// the three filter units and the image display.
#ifndef ZELVISION_VOK_ZELVISION_H
#define ZELVISION_VOK_ZELVISION_H

#include "progaux_vision.h"

#ifdef __cplusplus
extern "C" {
#endif

// isFloat 0: unsigned char pixels, else float; depthCode 0, 1, 2: unsigned
// char, unsigned short, float. Each returns the new unit, or null after a
// warning.
ZV_API unitptr CImageToDynPins(int n, int isFloat, unitptr host);
ZV_API unitptr CImageToFixPins(int width, int height, int n, int isFloat, unitptr host);
ZV_API unitptr DynPinsToCImage(int n, int isFloat, unitptr host);
ZV_API unitptr HSI_RGB_Filter(int depthCode, int mode, unitptr host);
ZV_API unitptr ConvolutionFilter(int depthCode, int maskSize, float filterType, float orientation, float zoom,
                                 int external, unitptr host);
ZV_API unitptr CortLayerFilter(int depthCode, int nWeights, unitptr host);

// The display: placement "VOK:<name> x y ...", depth code 1 (8-bit) or 3
// (float), mode 0 gray or 1 rgb, count N of images (negative: side by side),
// options "%H" (start hidden) and "%R" (the window follows the image size).
ZV_API unitptr display_image(char* placement, int width, int height, int depthCode, int mode, int zoom, int count,
                             char* options, unitptr host);

// The display's record, in the unit's private-object slot.
typedef struct var_display_image_ {
  winfo* pWinfo;
  int32_t iImgWidth, iImgHeight;
  int32_t iDispWidth, iDispHeight;
  char* pcTitle;
  int32_t iDepthCode;
  int32_t iMode;
  int32_t iZoom;
  int32_t iStacked;
  int32_t iCount;
  int32_t* piChannel;
  int32_t iAutoResize;
} var_display_image_;

ZV_API void display_image_size_constraints(var_display_image_* v);
ZV_API int ctrl_display_image(int code, unitptr u);
ZV_API int load_display_image(FILE* fp, unitptr u);
ZV_API int save_display_image(FILE* fp, unitptr u);
ZV_API int remove_display_image(unitptr u);
ZV_API int remove_CImageToDynPins(unitptr u);

#ifdef __cplusplus
}
#endif

#endif
