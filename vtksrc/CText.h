// CText: three lists of texts in a scene: 3-D vector texts that face the
// camera or stay fixed, 2-D texts at window positions (y from the top) and
// keyword texts attached to 3-D points. Texts are numbered from 1 per list.
#ifndef CTEXT_H
#define CTEXT_H

#include <vector>

class vtkActor;
class vtkCamera;
class vtkKeywordsActor;
class vtkPolyDataMapper;
class vtkTextActor;
class vtkTextProperty;
class vtkVectorText;
class CRender;

struct CTextElem {
  vtkVectorText* Source;
  vtkPolyDataMapper* Mapper;
  vtkActor* Actor;  // a vtkFollower when it faces the camera
};

// Mode bits of new texts.
enum {
  TEXT_MODE_FIXED = 1,    // any bit: 3-D texts do not turn to the camera
  TEXT_MODE_ARIAL = 2,
  TEXT_MODE_TIMES = 4,
  TEXT_MODE_COURIER = 8,
  TEXT_MODE_BOLD = 16,
};

class CText {
 public:
  CText();
  ~CText();
  CText(const CText&) = delete;
  CText& operator=(const CText&) = delete;

  void SetRender(CRender* engine);
  // The new text's number, -1 for a coordinate that is not finite.
  int AddText(float x, float y, float z, const char* text);
  int AddText2D(float x, float y, const char* text);
  int AddKeywords(float x, float y, float z, const char* keywords);
  void SetString(int i, const char* text);
  void SetString2D(int i, const char* text);
  void SetStringKeywords(int i, const char* keywords);
  void SetNumKeywords(int i, int n);
  void SetScale(int i, float scale);
  void SetColor(int i, float r, float g, float b);
  void SetPos(int i, float x, float y, float z);
  void SetPosKeywords(int i, float x, float y, float z);
  void Remove();
  void Remove2D();
  void RemoveKeywords();

  std::vector<CTextElem*> Texts;
  std::vector<vtkTextActor*> Texts2D;
  std::vector<vtkKeywordsActor*> KeywordTexts;
  CRender* Render;
  vtkCamera* Camera;
  float DefaultColor[3];
  float DefaultScale;
  int Count;
  int Count2D;
  int CountKeywords;
  int Mode;
  int KeywordLines;

 private:
  void SetStyle(vtkTextProperty* p);
};

#endif
