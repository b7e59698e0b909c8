// CColormap<T>: maps images of one, two or three channels to three-channel
// colour images for display by one of ten colour mappings; the colour-scale
// functions lay their colours out over values 0 to 1.
#ifndef ZELVISION_CCOLORMAP_H
#define ZELVISION_CCOLORMAP_H

#include "CImage.h"

enum TColormapType : int {
  CMAP_GREY = 0,            // a, a, a
  CMAP_PSEUDO = 1,          // pseudoColorScale(a)
  CMAP_SPIRAL = 2,          // spiralColorScale(a, 2 pi, 0)
  CMAP_HEATED = 3,          // heatedObjectScale(a)
  CMAP_MAGENTA = 4,         // magentaScale(a)
  CMAP_RED_BLUE = 5,        // a, 0, b
  CMAP_GREEN_BLUE = 6,      // 0, a, b
  CMAP_HUE_SATURATION = 7,  // hsvTorgb(a, b, 1)
  CMAP_MAGENTA_GREEN = 8,   // a, b, a
  CMAP_DIRECT = 9           // a, b, c
};

void pseudoColorScale(float x, float& r, float& g, float& b);
void spiralColorScale(float x, float& r, float& g, float& b, float turn, float phase);
void heatedObjectScale(float x, float& r, float& g, float& b);
void magentaScale(float x, float& r, float& g, float& b);
// Hexcone conversion; writes nothing for a hue outside [0, 1).
void hsvTorgb(float h, float s, float v, float& r, float& g, float& b);

template <typename T>
class CColormap {
 public:
  explicit CColormap(TColormapType type);
  void setType(TColormapType type) { eType = type; }
  void setInput(CImage<T>* image) { pInput = image; }
  void setOutput(CImage<T>* image) { pOutput = image; }
  // Prints " depth <d>" and returns the depth.
  int depth();
  // Colour components of the input pixel (x, y); a pixel that the mapping
  // leaves unset is black. Throws CException ("Wrong number of channels",
  // "Wrong color type").
  void mapToRGB(int x, int y, float& r, float& g, float& b);
  // Fills the output (resized to the input's size with three channels) with
  // 255 times the components; integer depths wrap. Throws CException without
  // input or output.
  void exec();

 private:
  TColormapType eType;
  CImage<T>* pInput = nullptr;
  CImage<T>* pOutput = nullptr;
  int iDepth;
};

#endif
