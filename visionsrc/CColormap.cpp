/*
 * Turns channel values into display colours. exec walks over the input, has mapToRGB choose a
 * colour scale or a direct channel assignment for each pixel, and stores 255 times the components.
 * Input and output must be set before exec. During the run pInput points to a local copy, because
 * mapToRGB reads its pixels through that member.
 */
#include "CColormap.h"

#include <cmath>
#include <cstdio>

#include "CException.h"
#include "pixel_traits.h"

// Seven equal steps lead from black through blue, cyan, green, yellow, red and magenta to white,
// with one component changing in each. For x = 0.5, t is 3.5 and the colour is (0.5, 1, 0),
// between green and yellow.
void pseudoColorScale(float x, float& r, float& g, float& b) {
  const float t = 7 * x;
  if (t <= 1) {
    r = 0, g = 0, b = t;
  } else if (t <= 2) {
    r = 0, g = t - 1, b = 1;
  } else if (t <= 3) {
    r = 0, g = 1, b = 1 - (t - 2);
  } else if (t <= 4) {
    r = t - 3, g = 1, b = 0;
  } else if (t <= 5) {
    r = 1, g = 1 - (t - 4), b = 0;
  } else if (t <= 6) {
    r = 1, g = 0, b = t - 5;
  } else {
    r = 1, g = t - 6, b = 1;
  }
}

// The colour winds around the grey axis. The factors of s, and likewise those of c, add up to
// about 0 over r, g and b, so the mean of the three stays at x. The radius m is 0 at both ends,
// which makes x = 0 black and x = 1 white. turn is the angle covered from 0 to 1 and phase the
// starting angle, both in radians.
void spiralColorScale(float x, float& r, float& g, float& b, float turn, float phase) {
  const float m = static_cast<float>(1.2247449 * x * (1.0 - x));
  const float phi = turn * x + phase;
  const float s = m * std::sin(phi);
  const float c = m * std::cos(phi);
  const float L = static_cast<float>(1.7320508 * x);
  const double base = 2.0 * L;
  const double k = 0.28867513;
  r = static_cast<float>((2.7320508 * s - 0.73205081 * c + base) * k);
  g = static_cast<float>((-0.73205081 * s + 2.7320508 * c + base) * k);
  b = static_cast<float>((-2 * static_cast<double>(s) - 2 * static_cast<double>(c) + base) * k);
}

// Runs from black through red and yellow to white; x = 0.5 gives (1, 0.5, 0).
void heatedObjectScale(float x, float& r, float& g, float& b) {
  const double dx = x;
  if (dx <= 1.0 / 3) {
    r = 3 * x, g = 0, b = 0;
  } else if (dx < 2.0 / 3) {
    r = 1, g = 3 * x - 1, b = 0;
  } else if (dx == 2.0 / 3) {
    r = 1, g = 1, b = 0;
  } else {
    r = 1, g = 1, b = 3 * x - 2;
  }
}

void magentaScale(float x, float& r, float& g, float& b) {
  const double dx = x;
  if (dx <= 1.0 / 3) {
    r = 3 * x, g = 0, b = 0;
  } else if (dx <= 2.0 / 3) {
    r = 1, g = 0, b = 3 * x - 1;
  } else {
    r = 1, g = 3 * x - 2, b = 1;
  }
}

void hsvTorgb(float h, float s, float v, float& r, float& g, float& b) {
  const float fi = std::floor(6 * h);
  // Must come before the cast, since converting NaN or a value too large for int is undefined. A
  // hue of exactly 1 gives 6 and is left out as well.
  if (!(fi >= 0 && fi <= 5)) return;  // also a NaN hue
  const int i = static_cast<int>(fi);
  // f is the position within the sixth of the colour circle numbered i. For h = 0.5 and s = v = 1,
  // i is 3 and f is 0, so p = 0, q = 1 and the colour is (0, 1, 1).
  const float f = 6 * h - static_cast<float>(i);
  const float p = static_cast<float>(static_cast<double>(v) * (1.0 - s));
  const float q = static_cast<float>(static_cast<double>(v) * (1.0 - static_cast<double>(s) * f));
  const float t = static_cast<float>(static_cast<double>(v) * (1.0 - static_cast<double>(s) * (1.0 - f)));
  switch (i) {
    case 0:
      r = v, g = t, b = p;
      break;
    case 1:
      r = q, g = v, b = p;
      break;
    case 2:
      r = p, g = v, b = t;
      break;
    case 3:
      r = p, g = q, b = v;
      break;
    case 4:
      r = t, g = p, b = v;
      break;
    default:
      r = v, g = p, b = q;
      break;
  }
}

template <typename T>
CColormap<T>::CColormap(TColormapType type) : eType(type), iDepth(PixelTraits<T>::depth) {}

template <typename T>
int CColormap<T>::depth() {
  std::printf(" depth %d\n", iDepth);
  return iDepth;
}

template <typename T>
void CColormap<T>::mapToRGB(int x, int y, float& r, float& g, float& b) {
  // As unsigned, a negative type becomes large and fails the same test.
  const unsigned type = static_cast<unsigned>(eType);
  if (type > 9) throw CException(std::string("Wrong color type"));
  const int n = pInput->channels();
  // 0 stands for the one-value scales, which accept any image with at least one channel and read
  // the first. The other mappings need exactly 2 or 3.
  const int needed = type <= 4 ? 0 : (type <= 8 ? 2 : 3);
  if ((needed == 0 && n < 1) || (needed > 0 && n != needed)) throw CException(std::string("Wrong number of channels"));
  const float a = static_cast<float>(pInput->getPixel(x, y, 0));
  r = g = b = 0;
  switch (type) {
    case CMAP_GREY:
      r = g = b = a;
      break;
    case CMAP_PSEUDO:
      pseudoColorScale(a, r, g, b);
      break;
    case CMAP_SPIRAL:
      spiralColorScale(a, r, g, b, 6.2831855f, 0);
      break;
    case CMAP_HEATED:
      heatedObjectScale(a, r, g, b);
      break;
    case CMAP_MAGENTA:
      magentaScale(a, r, g, b);
      break;
    case CMAP_RED_BLUE:
      r = a, b = static_cast<float>(pInput->getPixel(x, y, 1));
      break;
    case CMAP_GREEN_BLUE:
      g = a, b = static_cast<float>(pInput->getPixel(x, y, 1));
      break;
    case CMAP_HUE_SATURATION:
      hsvTorgb(a, static_cast<float>(pInput->getPixel(x, y, 1)), 1, r, g, b);
      break;
    case CMAP_MAGENTA_GREEN:
      r = b = a, g = static_cast<float>(pInput->getPixel(x, y, 1));
      break;
    default:
      r = a, g = static_cast<float>(pInput->getPixel(x, y, 1)), b = static_cast<float>(pInput->getPixel(x, y, 2));
      break;
  }
}

template <typename T>
void CColormap<T>::exec() {
  if (!pInput || !pOutput) throw CException("CColormap: input and output must be set");
  const int w = pInput->width(), h = pInput->height();
  // The input may be the output: map from the input's planes as they were.
  CImage<T> source(0, 0, 0);
  source = *pInput;
  CImage<T>* const input = pInput;
  pInput = &source;
  // source ends with this function, so pInput must be restored also when resize or mapToRGB
  // throws; otherwise it would dangle.
  try {
    pOutput->resize(w, h, 3);
    for (int x = 0; x < w; ++x)
      for (int y = 0; y < h; ++y) {
        float r, g, b;
        mapToRGB(x, y, r, g, b);
        pOutput->setPixel(x, y, 0, wrapPixel<T>(255 * r));
        pOutput->setPixel(x, y, 1, wrapPixel<T>(255 * g));
        pOutput->setPixel(x, y, 2, wrapPixel<T>(255 * b));
      }
  } catch (...) {
    pInput = input;
    throw;
  }
  pInput = input;
}

ZELVISION_INSTANTIATE(CColormap)
