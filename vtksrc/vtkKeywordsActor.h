// vtkKeywordsActor: the first lines of a list of keywords as screen text
// anchored at a point of the 3-D scene. The text keeps its pixel size and
// stays upright wherever the camera moves; it is drawn by an internal text
// actor at the display position of the attachment point.
#ifndef VTKKEYWORDSACTOR_H
#define VTKKEYWORDSACTOR_H

#include <vtkActor2D.h>

#include <vector>

class vtkCoordinate;
class vtkTextActor;
class vtkTextProperty;

class vtkKeywordsActor : public vtkActor2D {
 public:
  static vtkKeywordsActor* New();
  vtkTypeMacro(vtkKeywordsActor, vtkActor2D);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  // The keywords, one a line; shown are an empty first line and the first
  // NumKeywords lines. Null shows nothing.
  void SetKeywords(const char* text);
  // Shows the first n lines of the keywords set (NumKeywords stays).
  void SetNumKeywords(int n);
  // The text as shown (not a copy).
  virtual char* GetKeywords() { return this->Keywords; }

  virtual vtkCoordinate* GetAttachmentPointCoordinate() { return this->AttachmentPointCoordinate; }
  virtual void SetAttachmentPoint(double* p);
  virtual void SetAttachmentPoint(double x, double y, double z);
  virtual double* GetAttachmentPoint();

  virtual void SetTextProperty(vtkTextProperty* p);
  virtual vtkTextProperty* GetTextProperty() { return this->TextProperty; }

  void ShallowCopy(vtkProp* prop) override;
  int RenderOpaqueGeometry(vtkViewport* viewport) override;
  int RenderTranslucentPolygonalGeometry(vtkViewport*) override { return 0; }
  vtkTypeBool HasTranslucentPolygonalGeometry() override { return 0; }
  int RenderOverlay(vtkViewport* viewport) override;
  void ReleaseGraphicsResources(vtkWindow* window) override;

  // How many lines SetKeywords shows; set by the owner before the keywords.
  int NumKeywords;

 protected:
  vtkKeywordsActor();
  ~vtkKeywordsActor() override;

  vtkCoordinate* AttachmentPointCoordinate;
  char* Keywords;
  std::vector<char*> Lines;  // the newlines of Keywords
  char* CutMark;             // the newline replaced by the end of the text
  vtkTextProperty* TextProperty;
  vtkTextActor* TextActor;

 private:
  vtkKeywordsActor(const vtkKeywordsActor&) = delete;
  void operator=(const vtkKeywordsActor&) = delete;
  void Cut(int n);
};

#endif
