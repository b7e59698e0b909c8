// LUTTexture: one texture per ".bmp" image file of a texture directory, in
// sorted order. A value selects a texture through equal steps of the value
// range; an index selects one directly.
#ifndef LUTTEXTURE_H
#define LUTTEXTURE_H

#include <string>
#include <vector>

class vtkBMPReader;
class vtkTexture;

class LUTTexture {
 public:
  explicit LUTTexture(std::string directory);
  ~LUTTexture();
  LUTTexture(const LUTTexture&) = delete;
  LUTTexture& operator=(const LUTTexture&) = delete;

  // Loads the directory's textures; an unreadable directory keeps the table.
  void SetTexturePath(std::string directory);
  void SetTableRange(float min, float max);
  // The thresholds of the current range and count.
  void Build();
  vtkTexture* GetTexture(double value);
  vtkTexture* GetTextureAt(int index);

  int Count;
  double Minimum;
  double Maximum;
  double* Thresholds;
  std::vector<vtkTexture*> Textures;
  std::vector<vtkBMPReader*> Readers;
  std::vector<std::string> FileNames;
  std::string Directory;

 private:
  int ThresholdCount;  // the entries of Thresholds
  void init(std::string directory);
  int initTextureFiles(std::string directory);
  void releaseTextures();
};

#endif
