/*
 * Keeps a private copy of the keyword text and shows its beginning by writing a string end over
 * one of its newlines. SetKeywords builds the buffer and the table of newlines, and Cut moves the
 * end mark, so the number of shown lines can change without copying the text again. For drawing,
 * the opaque pass projects the attachment point and loads position, text and properties into the
 * internal text actor; the overlay pass then draws with what was loaded.
 */
#include "vtkKeywordsActor.h"

#include <vtkCoordinate.h>
#include <vtkObjectFactory.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>
#include <vtkViewport.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

vtkObjectFactoryNewMacro(vtkKeywordsActor);

vtkKeywordsActor::vtkKeywordsActor()
    : NumKeywords(1),
      AttachmentPointCoordinate(vtkCoordinate::New()),
      Keywords(nullptr),
      CutMark(nullptr),
      TextProperty(vtkTextProperty::New()),
      TextActor(vtkTextActor::New()) {
  this->AttachmentPointCoordinate->SetCoordinateSystemToWorld();
  this->AttachmentPointCoordinate->SetValue(0, 0, 0);
  // The position is a pixel offset from the projected attachment point. At (0, 0) the lower left
  // corner of the text sits on that point, given the left and bottom justification below.
  this->PositionCoordinate->SetCoordinateSystemToDisplay();
  this->PositionCoordinate->SetReferenceCoordinate(this->AttachmentPointCoordinate);
  this->PositionCoordinate->SetValue(0, 0);
  this->TextProperty->BoldOff();
  this->TextProperty->ItalicOn();
  this->TextProperty->SetFontFamilyToArial();
  this->TextProperty->SetJustificationToLeft();
  this->TextProperty->SetVerticalJustificationToBottom();
  // The internal actor receives finished display coordinates at render time, so its two
  // coordinates must not be relative to anything else.
  this->TextActor->GetPositionCoordinate()->SetCoordinateSystemToDisplay();
  this->TextActor->GetPositionCoordinate()->SetReferenceCoordinate(nullptr);
  this->TextActor->GetPosition2Coordinate()->SetCoordinateSystemToDisplay();
  this->TextActor->GetPosition2Coordinate()->SetReferenceCoordinate(nullptr);
  this->TextActor->SetTextScaleModeToNone();
}

vtkKeywordsActor::~vtkKeywordsActor() {
  std::free(this->Keywords);
  // Detaches the inherited position coordinate from the attachment point before this actor drops
  // its own reference to it.
  this->PositionCoordinate->SetReferenceCoordinate(nullptr);
  this->AttachmentPointCoordinate->Delete();
  this->TextActor->Delete();
  if (this->TextProperty) this->TextProperty->UnRegister(this);
}

// Needs a non-empty Lines, so callers must have Keywords set. For "a\nb\nc" the buffer is
// "\na\nb\nc\n" with newlines at 0, 2, 4 and 6: n = 2 cuts at index 4 and shows "\na\nb", n = 0
// shows an empty text, and n = 9 is clamped to 3 and shows all. The previous cut is undone first,
// or the text would still end there.
void vtkKeywordsActor::Cut(int n) {
  int m = std::max(0, std::min(n, static_cast<int>(this->Lines.size()) - 1));
  if (this->CutMark) *this->CutMark = '\n';
  this->CutMark = this->Lines[static_cast<size_t>(m)];
  *this->CutMark = 0;
}

void vtkKeywordsActor::SetKeywords(const char* text) {
  // The text may be this actor's own.
  std::string copy = text ? text : "";
  // Lines and CutMark point into the old buffer and must be reset along with it; a stale CutMark
  // would make Cut write into freed memory.
  this->Lines.clear();
  std::free(this->Keywords);
  this->Keywords = nullptr;
  this->CutMark = nullptr;
  if (text) {
    size_t len = copy.size();
    // The text needs three bytes more than its length: a newline on either side and the end mark.
    // The two newlines ensure that even an empty text gives Cut two entries.
    this->Keywords = static_cast<char*>(std::malloc(len + 128));
    this->Keywords[0] = '\n';
    std::memcpy(this->Keywords + 1, copy.data(), len);
    this->Keywords[len + 1] = '\n';
    this->Keywords[len + 2] = 0;
    // The scan stops at the first string end, so it has to run before Cut places its mark.
    for (char* p = this->Keywords; *p; ++p)
      if (*p == '\n') this->Lines.push_back(p);
    this->Cut(this->NumKeywords);
  }
  this->Modified();
}

// Does nothing before keywords are set. The next SetKeywords goes back to the NumKeywords field.
void vtkKeywordsActor::SetNumKeywords(int n) {
  if (!this->Keywords) return;
  this->Cut(n);
  this->Modified();
}

void vtkKeywordsActor::SetAttachmentPoint(double* p) { this->AttachmentPointCoordinate->SetValue(p); }

void vtkKeywordsActor::SetAttachmentPoint(double x, double y, double z) {
  this->AttachmentPointCoordinate->SetValue(x, y, z);
}

double* vtkKeywordsActor::GetAttachmentPoint() { return this->AttachmentPointCoordinate->GetValue(); }

// Shares the property by reference counting rather than copying it. Null is accepted, and the
// destructor and PrintSelf allow for it.
void vtkKeywordsActor::SetTextProperty(vtkTextProperty* p) {
  if (p == this->TextProperty) return;
  if (this->TextProperty) this->TextProperty->UnRegister(this);
  this->TextProperty = p;
  if (p) p->Register(this);
  this->Modified();
}

// Takes over only the lines the source shows, then cuts them by this actor's own NumKeywords: a
// source showing three lines gives one line here if NumKeywords is 1. The text property is shared
// between both actors.
void vtkKeywordsActor::ShallowCopy(vtkProp* prop) {
  if (auto* a = vtkKeywordsActor::SafeDownCast(prop)) {
    if (a != this) {
      // The shown lines, without the empty first line that SetKeywords puts before them.
      const char* shown = a->GetKeywords();
      if (shown && *shown == '\n') ++shown;
      this->SetKeywords(shown);
      this->SetAttachmentPoint(a->GetAttachmentPoint());
      this->SetTextProperty(a->GetTextProperty());
    }
  }
  this->Superclass::ShallowCopy(prop);
}

// The display position is computed anew on each call, which is how the text follows the camera.
// Keywords ends at the cut mark, so only the shown lines reach the text actor.
int vtkKeywordsActor::RenderOpaqueGeometry(vtkViewport* viewport) {
  double* pos = this->PositionCoordinate->GetComputedDoubleDisplayValue(viewport);
  this->TextActor->SetTextProperty(this->TextProperty);
  this->TextActor->GetPositionCoordinate()->SetValue(pos[0], pos[1], 0);
  this->TextActor->SetInput(this->Keywords ? this->Keywords : "");
  this->TextActor->SetProperty(this->GetProperty());
  return this->TextActor->RenderOpaqueGeometry(viewport);
}

int vtkKeywordsActor::RenderOverlay(vtkViewport* viewport) { return this->TextActor->RenderOverlay(viewport); }

// The internal text actor holds graphics resources of its own, which the superclass does not know
// about.
void vtkKeywordsActor::ReleaseGraphicsResources(vtkWindow* window) {
  this->TextActor->ReleaseGraphicsResources(window);
  this->Superclass::ReleaseGraphicsResources(window);
}

void vtkKeywordsActor::PrintSelf(ostream& os, vtkIndent indent) {
  this->Superclass::PrintSelf(os, indent);
  if (this->TextProperty) {
    os << indent << "Caption Text Property:\n";
    this->TextProperty->PrintSelf(os, indent.GetNextIndent());
  } else {
    os << indent << "Caption Text Property: (none)\n";
  }
  os << indent << "Keywords: " << (this->Keywords ? this->Keywords : "(none)") << "\n";
}
