// CProgrammableActors: a matrix of floats as a set of VTK actors, one per row.
// Columns of a row, or constants, give the actor's position, colour (through
// a lookup table), whitening, texture, glyph and size. A pick of one of the
// actors reports its row and raises the pick event on the lookup table.
#ifndef CPROGRAMMABLEACTORS_H
#define CPROGRAMMABLEACTORS_H

#include <map>
#include <string>
#include <vector>

class vtkAbstractPropPicker;
class vtkActor;
class vtkDataSet;
class vtkLookupTable;
class vtkProp;
class CRender;
class LUTSourceMapper;
class LUTTexture;

class CProgrammableActors {
 public:
  CProgrammableActors();
  ~CProgrammableActors();
  CProgrammableActors(const CProgrammableActors&) = delete;
  CProgrammableActors& operator=(const CProgrammableActors&) = delete;

  // The array is not copied; rows actors of columns values each.
  void SetData(float* data, int columns, int rows);
  // Copies columns x rows floats.
  void GetData(float* out);
  // Makes the actors anew, one per row.
  void InitActorsFromData();
  void Update();
  void UpdatePoints();
  void UpdateAttributes();
  void SetRender(CRender* engine);
  // Told of every pick in the engine; row -1 for a prop that is none of the actors.
  void Picked(vtkProp* prop);
  void SetUserPickedMethod(void (*method)(void*), void* argument, void (*argumentDelete)(void*));
  void SetPickable(int pickable);
  void SetDragable(int dragable);
  // The fixed range of a component, else its range over the rows; (0, 0)
  // without rows or for a component outside the columns.
  void GetRange(float* range, int component);
  // Fixes a component's range; (0, 0) returns it to the data's range.
  void SetRange(float min, float max, int component);

  void SetxPosComponent(int c) { this->XComponent = c; }
  void SetyPosComponent(int c) { this->YComponent = c; }
  void SetzPosComponent(int c) { this->ZComponent = c; }
  void SetColorComponent(int c);
  void SetSaturationComponent(int c) { this->SaturationComponent = c; }
  void SetTextureComponent(int c);
  void SetGlyphComponent(int c);
  void SetScaleComponent(int c) { this->ScaleComponent = c; }
  void SetFixColor(float* rgb);
  void SetFixAmbient(float v) { this->Ambient = v; }
  void SetFixDiffuse(float v) { this->Diffuse = v; }
  void SetFixSpecular(float v) { this->Specular = v; }
  void SetFixOpacity(float v) { this->Opacity = v; }
  void SetFixScale(float v) { this->FixScale = v; }
  void SetFixTexture(int t);
  void SetFixGlyph(int g);
  void SetTexturePath(std::string path);
  void AddSource(vtkDataSet* dataSet);

  // The component if it names a column of the data, else -1.
  int Column(int component) const;

  float* Data;
  std::vector<float> DataCopy;  // the set's own copy of the data of its unit
  int Columns;
  int Rows;
  int XComponent;
  int YComponent;
  int ZComponent;
  std::vector<float> Ranges;        // 2 per column: minimum, maximum
  std::vector<unsigned char> Fixed;  // 1 per column
  int PickedRow;
  std::map<vtkProp*, int> ActorMap;
  vtkAbstractPropPicker* Picker;  // the set's own, none by default
  unsigned long PickedTag;
  int Pickable;
  int Dragable;
  vtkLookupTable* LookupTable;
  int ColorComponent;
  float FixColor[3];
  float WhitenedColor[3];
  int SaturationComponent;
  float Ambient;
  float Diffuse;
  float Specular;
  float Opacity;
  LUTTexture* TextureTable;
  int TextureComponent;
  int FixTexture;
  LUTSourceMapper* GlyphTable;
  int GlyphComponent;
  int FixGlyph;
  int ScaleComponent;
  float FixScale;
  std::vector<vtkActor*> Actors;
  CRender* Render;

 private:
  float Value(int row, int column) const { return this->Data[static_cast<long>(row) * this->Columns + column]; }
  void SetPosition(vtkActor* actor, int row);
  void SetAttributes(vtkActor* actor, int row, bool whiten);
  void RemoveActors();
  void Register(bool on);
};

// Reports the pick of the set's own picker: Picked, then the pick event on
// the picker. Nothing without the set or its picker.
void invokePickEventForProgActors(void* set);

#endif
