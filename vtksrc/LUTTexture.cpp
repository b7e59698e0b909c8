/*
 * Loads the bitmap files of a directory as textures and picks one by value or by position. init
 * does the loading for both the constructor and SetTexturePath: it collects the names, sorts them,
 * releases the old textures and fills Readers and Textures in step with FileNames. Loading leaves
 * the thresholds alone, so Build has to follow a new directory or range before GetTexture reflects
 * it. GetTextureAt depends only on the loaded list.
 */
#include "LUTTexture.h"

#include <vtkBMPReader.h>
#include <vtkImageData.h>
#include <vtkTexture.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "lut_thresholds.h"

namespace {

// File names are appended directly to the directory, so a directory needs its trailing slash, as
// here.
const char* const kStandardPath = "./Textures/";

// Whether VTK's BMP reader can read the file: a BMP of 8 or 24 bits. The
// reader fails on others after reporting them, reading through null tables.
bool readableBmp(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char h[30];
  size_t n = std::fread(h, 1, sizeof h, f);
  std::fclose(f);
  if (n < 26 || h[0] != 'B' || h[1] != 'M') return false;
  // The size of the info header is stored little-endian at offset 14. A 12-byte header has its bit
  // depth at offset 24, the longer ones at offset 28. The top byte is cast to unsigned because
  // shifting it by 24 could overflow an int.
  unsigned info = h[14] | h[15] << 8 | h[16] << 16 | static_cast<unsigned>(h[17]) << 24;
  int at = info == 12 ? 24 : 28;
  // The depth takes two bytes, so 26 or 30 bytes must have been read. A shorter file counts as
  // unreadable.
  if (n < static_cast<size_t>(at) + 2) return false;
  int depth = h[at] | h[at + 1] << 8;
  return depth == 8 || depth == 24;
}

// A white pixel: the texture of a file that cannot be read.
vtkImageData* whiteImage() {
  vtkImageData* image = vtkImageData::New();
  image->SetDimensions(1, 1, 1);
  image->AllocateScalars(VTK_UNSIGNED_CHAR, 3);
  auto* px = static_cast<unsigned char*>(image->GetScalarPointer());
  px[0] = px[1] = px[2] = 255;
  return image;
}

}  // namespace

LUTTexture::LUTTexture(std::string directory) : Count(0), Minimum(0), Maximum(0), Thresholds(nullptr), ThresholdCount(0) {
  this->init(std::move(directory));
}

LUTTexture::~LUTTexture() {
  this->releaseTextures();
  delete[] this->Thresholds;
}

void LUTTexture::SetTexturePath(std::string directory) {
  // The directory is opened here only as a test, so that a wrong path leaves the current textures
  // in place.
  DIR* d = opendir(directory.c_str());
  if (!d) {
    std::cerr << "Could not open directory '" << directory << "'.\nUsing standartpath" << std::endl;
    return;
  }
  closedir(d);
  this->init(std::move(directory));
}

void LUTTexture::init(std::string directory) {
  this->Directory = directory;
  this->FileNames.clear();
  this->Count = this->initTextureFiles(directory);
  // readdir gives no particular order. Sorting makes the index of a texture depend on the names
  // alone.
  std::sort(this->FileNames.begin(), this->FileNames.end());
  this->releaseTextures();
  for (const std::string& name : this->FileNames) {
    vtkBMPReader* reader = vtkBMPReader::New();
    reader->SetFileName(name.c_str());
    vtkTexture* texture = vtkTexture::New();
    if (readableBmp(name)) {
      texture->SetInputConnection(reader->GetOutputPort());
    } else {
      vtkImageData* white = whiteImage();
      texture->SetInputData(white);
      white->Delete();
    }
    texture->InterpolateOn();
    // The reader is stored even when the white image is used, which keeps Readers and Textures the
    // same length.
    this->Readers.push_back(reader);
    this->Textures.push_back(texture);
  }
  this->Count = static_cast<int>(this->Textures.size());
  // A range that was never set becomes 0 to 1. One that was set is kept when the directory
  // changes.
  if (this->Minimum == 0 && this->Maximum == 0) this->Maximum = 1;
}

int LUTTexture::initTextureFiles(std::string directory) {
  DIR* d = opendir(directory.c_str());
  if (!d) {
    if (directory == kStandardPath) {
      std::cerr << "Unable to open directory '" << directory
                << "'!\nPlease use SetTexturePath() to enable texturemapping" << std::endl;
      return 0;
    }
    std::cerr << "Unable to open directory '" << directory << "'!\nTrying StandartPath..." << std::endl;
    // The recursion is one level deep, because a failure on the standard path itself returns 0
    // above.
    this->initTextureFiles(kStandardPath);
    return static_cast<int>(this->FileNames.size());
  }
  std::cout << "Using following image-files:\n";
  while (dirent* e = readdir(d)) {
    // The test is case-sensitive and looks only at the name. The content is judged later by
    // readableBmp.
    if (!std::strstr(e->d_name, ".bmp")) continue;
    this->FileNames.push_back(directory + e->d_name);
    std::cout << this->FileNames.back() << std::endl;
  }
  closedir(d);
  return static_cast<int>(this->FileNames.size());
}

void LUTTexture::releaseTextures() {
  for (vtkTexture* t : this->Textures) t->Delete();
  for (vtkBMPReader* r : this->Readers) r->Delete();
  this->Textures.clear();
  this->Readers.clear();
}

void LUTTexture::SetTableRange(float min, float max) {
  this->Minimum = min;
  this->Maximum = max;
}

void LUTTexture::Build() {
  zelvtk::BuildThresholds(this->Thresholds, this->ThresholdCount, this->Count, this->Minimum, this->Maximum);
}

vtkTexture* LUTTexture::GetTexture(double value) {
  if (this->Count <= 0) return nullptr;
  // Thresholds of an earlier count select among the entries there are now.
  int k = zelvtk::ThresholdIndex(this->Thresholds, this->ThresholdCount, static_cast<int>(this->Textures.size()), value);
  return k < 0 ? nullptr : this->Textures[static_cast<size_t>(k)];
}

vtkTexture* LUTTexture::GetTextureAt(int index) {
  // Unlike the mapper table, an index outside the list gives null instead of wrapping around.
  if (index < 0 || index >= this->Count || index >= static_cast<int>(this->Textures.size())) return nullptr;
  return this->Textures[static_cast<size_t>(index)];
}
