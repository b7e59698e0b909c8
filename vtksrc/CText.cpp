/*
 * Keeps three independent sets of labels in a scene: text placed in space, text in window
 * coordinates, and keyword labels attached to a point. The Add methods build an actor from the
 * current defaults, queue it with the engine and return its number, which the setters take to find
 * it again. Queued actors appear at the engine's next update that applies additions. The Remove
 * methods empty a whole set and restart its numbering.
 */
#include "CText.h"

#include <vtkActor.h>
#include <vtkFollower.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>
#include <vtkVectorText.h>

#include <cmath>

#include "CRender.h"
#include "vtkKeywordsActor.h"

namespace {

bool finite(float v) { return std::isfinite(v); }

// The font size of a scale: truncated, 0 for one that no int holds.
int fontSize(float v) { return std::isfinite(v) && std::fabs(v) < 1.0e6f ? static_cast<int>(v) : 0; }

// Numbers start at 1, as the Add methods return them: in a list of 3, number 3 is element 2, and 0
// or 4 gives null. The setters therefore ignore the -1 of a failed Add.
template <typename T>
T* at(std::vector<T*>& list, int i) {
  return i >= 1 && i <= static_cast<int>(list.size()) ? list[static_cast<size_t>(i - 1)] : nullptr;
}

}  // namespace

CText::CText()
    : Render(nullptr),
      Camera(nullptr),
      DefaultColor{1, 1, 1},
      DefaultScale(0.2f),
      Count(0),
      Count2D(0),
      CountKeywords(0),
      Mode(0),
      KeywordLines(1) {}

// Each call reaches the engine if one is set, so the engine must outlive this object or be unset
// with SetRender(nullptr).
CText::~CText() {
  this->Remove();
  this->Remove2D();
  this->RemoveKeywords();
}

// Call this before adding text: the Add methods queue actors only with the engine set at that
// time, and followers take the camera stored here.
void CText::SetRender(CRender* engine) {
  this->Render = engine;
  this->Camera = engine ? engine->Renderer->GetActiveCamera() : nullptr;
}

// The family flags are tested one after another, so with several set the last one wins: Courier
// over Arial over Times.
void CText::SetStyle(vtkTextProperty* p) {
  p->ShadowOn();
  if (this->Mode & TEXT_MODE_BOLD) p->BoldOn();
  if (this->Mode & TEXT_MODE_TIMES) p->SetFontFamilyToTimes();
  if (this->Mode & TEXT_MODE_ARIAL) p->SetFontFamilyToArial();
  if (this->Mode & TEXT_MODE_COURIER) p->SetFontFamilyToCourier();
  p->SetFontSize(fontSize(this->DefaultScale));
  p->SetColor(this->DefaultColor[0], this->DefaultColor[1], this->DefaultColor[2]);
}

// A coordinate that is not finite gives -1 before anything is created. The actor, mapper and
// source are owned by the element and released in Remove.
int CText::AddText(float x, float y, float z, const char* text) {
  if (!finite(x) || !finite(y) || !finite(z)) return -1;
  auto* e = new CTextElem;
  e->Source = vtkVectorText::New();
  e->Source->SetText(text ? text : "");
  e->Mapper = vtkPolyDataMapper::New();
  e->Mapper->SetInputConnection(e->Source->GetOutputPort());
  // Any mode flag gives a plain actor with a fixed orientation; mode 0 gives a follower, which
  // keeps turning towards the camera.
  if (this->Mode) {
    e->Actor = vtkActor::New();
  } else {
    vtkFollower* f = vtkFollower::New();
    f->SetCamera(this->Camera);
    e->Actor = f;
  }
  e->Actor->SetMapper(e->Mapper);
  e->Actor->SetScale(this->DefaultScale);
  e->Actor->SetPosition(x, y, z);
  e->Actor->GetProperty()->SetColor(this->DefaultColor[0], this->DefaultColor[1], this->DefaultColor[2]);
  e->Actor->PickableOff();
  if (this->Render) this->Render->AddProp(e->Actor);
  this->Texts.push_back(e);
  return ++this->Count;
}

int CText::AddText2D(float x, float y, const char* text) {
  if (!finite(x) || !finite(y)) return -1;
  // The caller counts y from the top and VTK from the bottom: in a window 400 high, y = 30 becomes
  // 370. The conversion happens once, here, and needs an open window; otherwise y is used as
  // given.
  if (this->Render && this->Render->WindowInitialized && this->Render->RenderWindow)
    y = static_cast<float>(this->Render->RenderWindow->GetSize()[1]) - y;
  vtkTextActor* a = vtkTextActor::New();
  a->SetInput(text ? text : "");
  a->SetPosition(x, y);
  vtkTextProperty* p = a->GetTextProperty();
  this->SetStyle(p);
  p->SetVerticalJustificationToBottom();
  if (this->Render) this->Render->AddProp(a);
  this->Texts2D.push_back(a);
  return ++this->Count2D;
}

// Keyword labels are numbered apart from the other texts, so number 1 here and number 1 from
// AddText are different labels.
int CText::AddKeywords(float x, float y, float z, const char* keywords) {
  if (!finite(x) || !finite(y) || !finite(z)) return -1;
  vtkKeywordsActor* a = vtkKeywordsActor::New();
  a->NumKeywords = this->KeywordLines;
  a->SetKeywords(keywords);
  a->SetAttachmentPoint(x, y, z);
  this->SetStyle(a->GetTextProperty());
  a->PickableOff();
  a->DragableOff();
  if (this->Render) this->Render->AddProp(a);
  this->KeywordTexts.push_back(a);
  return ++this->CountKeywords;
}

void CText::SetString(int i, const char* text) {
  if (CTextElem* e = at(this->Texts, i)) e->Source->SetText(text ? text : "");
}

void CText::SetString2D(int i, const char* text) {
  if (vtkTextActor* a = at(this->Texts2D, i)) a->SetInput(text ? text : "");
}

void CText::SetStringKeywords(int i, const char* keywords) {
  if (vtkKeywordsActor* a = at(this->KeywordTexts, i)) a->SetKeywords(keywords);
}

void CText::SetNumKeywords(int i, int n) {
  if (vtkKeywordsActor* a = at(this->KeywordTexts, i)) a->SetNumKeywords(n);
}

// Changes this one text only; DefaultScale, which later texts start from, stays as it is.
void CText::SetScale(int i, float scale) {
  if (CTextElem* e = at(this->Texts, i)) e->Actor->SetScale(scale);
}

void CText::SetColor(int i, float r, float g, float b) {
  if (CTextElem* e = at(this->Texts, i)) e->Actor->GetProperty()->SetColor(r, g, b);
}

void CText::SetPos(int i, float x, float y, float z) {
  if (CTextElem* e = at(this->Texts, i)) e->Actor->SetPosition(x, y, z);
}

void CText::SetPosKeywords(int i, float x, float y, float z) {
  if (vtkKeywordsActor* a = at(this->KeywordTexts, i)) a->SetAttachmentPoint(x, y, z);
}

// RemoveProp comes before Delete because the queue then holds its own reference, which keeps the
// actor valid until the engine has taken it out of the scene. One update after the loop serves all
// the texts. Numbers handed out earlier are void, and the next AddText returns 1 again.
void CText::Remove() {
  for (CTextElem* e : this->Texts) {
    if (this->Render) this->Render->RemoveProp(e->Actor);
    e->Source->Delete();
    e->Mapper->Delete();
    e->Actor->Delete();
    delete e;
  }
  this->Texts.clear();
  this->Count = 0;
  if (this->Render) this->Render->Update(RENDER_UPDATE_REMOVE);
}

void CText::Remove2D() {
  for (vtkTextActor* a : this->Texts2D) {
    if (this->Render) this->Render->RemoveProp(a);
    a->Delete();
  }
  this->Texts2D.clear();
  this->Count2D = 0;
  if (this->Render) this->Render->Update(RENDER_UPDATE_REMOVE);
}

// Clears the keyword labels alone; the numbers of the other two sets stay valid.
void CText::RemoveKeywords() {
  for (vtkKeywordsActor* a : this->KeywordTexts) {
    if (this->Render) this->Render->RemoveProp(a);
    a->Delete();
  }
  this->KeywordTexts.clear();
  this->CountKeywords = 0;
  if (this->Render) this->Render->Update(RENDER_UPDATE_REMOVE);
}
