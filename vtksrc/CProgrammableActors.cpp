#include "CProgrammableActors.h"

#include <vtkAbstractPropPicker.h>
#include <vtkActor.h>
#include <vtkLookupTable.h>
#include <vtkOldStyleCallbackCommand.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkTexture.h>

#include <cmath>
#include <cstring>

#include "CRender.h"
#include "LUTSourceMapper.h"
#include "LUTTexture.h"
#include "vtkInteractorStyleVok.h"

namespace {

const char* const kStandardTexturePath = "./Textures/";

int truncated(float v) { return std::isfinite(v) && std::fabs(v) < 2.0e9f ? static_cast<int>(v) : 0; }

}  // namespace

CProgrammableActors::CProgrammableActors()
    : Data(nullptr),
      Columns(0),
      Rows(0),
      XComponent(-1),
      YComponent(-1),
      ZComponent(-1),
      PickedRow(-1),
      Picker(nullptr),
      PickedTag(0),
      Pickable(0),
      Dragable(0),
      LookupTable(vtkLookupTable::New()),
      ColorComponent(-1),
      FixColor{1, 1, 1},
      WhitenedColor{1, 1, 1},
      SaturationComponent(-1),
      Ambient(0.0f),
      Diffuse(1.0f),
      Specular(0.0f),
      Opacity(1.0f),
      TextureTable(nullptr),
      TextureComponent(-1),
      FixTexture(-1),
      GlyphTable(new LUTSourceMapper),
      GlyphComponent(-1),
      FixGlyph(0),
      ScaleComponent(-1),
      FixScale(1.0f),
      Render(nullptr) {
  this->LookupTable->SetNumberOfTableValues(256);
  this->LookupTable->Build();
}

CProgrammableActors::~CProgrammableActors() {
  this->Register(false);
  this->RemoveActors();
  if (this->Render) this->Render->Update(RENDER_UPDATE_REMOVE);
  // The user's method releases its argument now.
  this->LookupTable->RemoveAllObservers();
  this->LookupTable->Delete();
  delete this->TextureTable;
  delete this->GlyphTable;
}

int CProgrammableActors::Column(int component) const {
  return component >= 0 && component < this->Columns ? component : -1;
}

void CProgrammableActors::Register(bool on) {
  if (!this->Render) return;
  if (on)
    this->Render->EndPick.actors = this;
  else if (this->Render->EndPick.actors == this)
    this->Render->EndPick.actors = nullptr;
}

void CProgrammableActors::SetData(float* data, int columns, int rows) {
  if (columns < 0) columns = 0;
  if (columns != this->Columns) {
    this->Ranges.assign(2 * static_cast<size_t>(columns), 0.0f);
    this->Fixed.assign(static_cast<size_t>(columns), 0);
  }
  this->Columns = columns;
  this->Rows = data && rows > 0 ? rows : 0;
  this->Data = data;
  if (this->XComponent == -1 && this->YComponent == -1 && this->ZComponent == -1 && columns >= 1) {
    this->XComponent = 0;
    if (columns >= 2) this->YComponent = 1;
    if (columns >= 3) this->ZComponent = 2;
  }
}

void CProgrammableActors::GetData(float* out) {
  if (out && this->Data) std::memcpy(out, this->Data, sizeof(float) * static_cast<size_t>(this->Columns) * this->Rows);
}

void CProgrammableActors::RemoveActors() {
  for (vtkActor* a : this->Actors) {
    if (this->Render) this->Render->RemoveProp(a);
    a->Delete();
  }
  this->Actors.clear();
  this->ActorMap.clear();
}

void CProgrammableActors::SetPosition(vtkActor* actor, int row) {
  int c[3] = {this->Column(this->XComponent), this->Column(this->YComponent), this->Column(this->ZComponent)};
  double p[3];
  for (int i = 0; i < 3; ++i) p[i] = c[i] >= 0 ? this->Value(row, c[i]) : 0.0;
  actor->SetPosition(p);
}

void CProgrammableActors::SetAttributes(vtkActor* actor, int row, bool whiten) {
  vtkProperty* prop = actor->GetProperty();
  int c = this->Column(this->ColorComponent);
  if (c >= 0) {
    double rgb[3];
    this->LookupTable->GetColor(this->Value(row, c), rgb);
    for (int i = 0; i < 3; ++i) this->FixColor[i] = static_cast<float>(rgb[i]);
  }
  int s = whiten ? this->Column(this->SaturationComponent) : -1;
  if (s >= 0) {
    double sat = this->Value(row, s);
    for (int i = 0; i < 3; ++i) {
      double ch = this->FixColor[i];
      this->WhitenedColor[i] = static_cast<float>(ch + (1.0 - ch) * (1.0 - sat));
    }
    prop->SetColor(this->WhitenedColor[0], this->WhitenedColor[1], this->WhitenedColor[2]);
  } else {
    prop->SetColor(this->FixColor[0], this->FixColor[1], this->FixColor[2]);
  }
  prop->SetAmbient(this->Ambient);
  prop->SetDiffuse(this->Diffuse);
  prop->SetSpecular(this->Specular);
  prop->SetOpacity(this->Opacity);
  actor->SetPickable(this->Pickable);
  actor->SetDragable(this->Dragable);
  vtkTexture* texture = nullptr;
  if (this->TextureTable) {
    int t = this->Column(this->TextureComponent);
    texture = t >= 0 ? this->TextureTable->GetTexture(this->Value(row, t))
                     : this->TextureTable->GetTextureAt(this->FixTexture);
  }
  actor->SetTexture(texture);
  int g = this->Column(this->GlyphComponent);
  actor->SetMapper(this->GlyphTable->GetSourceMapperAt(g >= 0 ? truncated(this->Value(row, g)) : this->FixGlyph));
  int k = this->Column(this->ScaleComponent);
  double scale = k >= 0 ? std::fabs(this->Value(row, k)) : 1.0;
  if (this->FixScale != 1.0f) scale *= this->FixScale;
  actor->SetScale(scale);
}

void CProgrammableActors::InitActorsFromData() {
  this->RemoveActors();
  if (this->Render) this->Render->Update(RENDER_UPDATE_REMOVE);
  if (this->Data) {
    this->ActorMap[nullptr] = -1;
    for (int r = 0; r < this->Rows; ++r) {
      vtkActor* a = vtkActor::New();
      this->SetPosition(a, r);
      this->SetAttributes(a, r, false);
      this->Actors.push_back(a);
      if (this->Render) this->Render->AddProp(a);
      this->ActorMap[a] = r;
    }
  }
  if (this->Render) this->Render->Update(RENDER_UPDATE_ADD);
}

void CProgrammableActors::Update() {
  this->UpdatePoints();
  this->UpdateAttributes();
}

void CProgrammableActors::UpdatePoints() {
  int n = std::min(this->Rows, static_cast<int>(this->Actors.size()));
  for (int r = 0; r < n; ++r) this->SetPosition(this->Actors[static_cast<size_t>(r)], r);
}

void CProgrammableActors::UpdateAttributes() {
  int n = std::min(this->Rows, static_cast<int>(this->Actors.size()));
  for (int r = 0; r < n; ++r) this->SetAttributes(this->Actors[static_cast<size_t>(r)], r, true);
}

void CProgrammableActors::GetRange(float* range, int component) {
  // range may be the stored range itself.
  float lo = 0.0f, hi = 0.0f;
  int c = this->Column(component);
  if (c >= 0 && this->Fixed[static_cast<size_t>(c)]) {
    lo = this->Ranges[2 * static_cast<size_t>(c)];
    hi = this->Ranges[2 * static_cast<size_t>(c) + 1];
  } else if (c >= 0 && this->Rows > 0 && this->Data) {
    lo = hi = this->Value(0, c);
    for (int r = 1; r < this->Rows; ++r) {
      float v = this->Value(r, c);
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
  }
  range[0] = lo;
  range[1] = hi;
}

void CProgrammableActors::SetRange(float min, float max, int component) {
  int c = this->Column(component);
  if (c < 0) return;
  this->Ranges[2 * static_cast<size_t>(c)] = min;
  this->Ranges[2 * static_cast<size_t>(c) + 1] = max;
  this->Fixed[static_cast<size_t>(c)] = min == 0 && max == 0 ? 0 : 1;
}

void CProgrammableActors::SetColorComponent(int c) {
  this->ColorComponent = c;
  int col = this->Column(c);
  if (col < 0) return;
  float* range = &this->Ranges[2 * static_cast<size_t>(col)];
  this->GetRange(range, col);
  this->LookupTable->SetRange(range[0], range[1]);
  this->LookupTable->Build();
}

void CProgrammableActors::SetGlyphComponent(int c) {
  this->GlyphComponent = c;
  this->FixGlyph = 0;
  int col = this->Column(c);
  if (col < 0) return;
  float* range = &this->Ranges[2 * static_cast<size_t>(col)];
  if (range[0] == range[1]) this->GetRange(range, col);
  this->GlyphTable->SetTableRange(range[0], range[1]);
  this->GlyphTable->Build();
}

void CProgrammableActors::SetTextureComponent(int c) {
  this->TextureComponent = c;
  this->FixTexture = -1;
  if (!this->TextureTable) this->TextureTable = new LUTTexture(kStandardTexturePath);
  int col = this->Column(c);
  if (col < 0) return;
  float* range = &this->Ranges[2 * static_cast<size_t>(col)];
  this->GetRange(range, col);
  this->TextureTable->SetTableRange(range[0], range[1]);
  this->TextureTable->Build();
}

void CProgrammableActors::SetFixTexture(int t) {
  this->FixTexture = t;
  if (!this->TextureTable) this->TextureTable = new LUTTexture(kStandardTexturePath);
  this->TextureComponent = -1;
}

void CProgrammableActors::SetFixColor(float* rgb) {
  this->ColorComponent = -1;
  if (!rgb) return;
  for (int i = 0; i < 3; ++i) this->FixColor[i] = rgb[i];
}

void CProgrammableActors::SetFixGlyph(int g) {
  this->FixGlyph = g;
  this->GlyphComponent = -1;
}

void CProgrammableActors::SetTexturePath(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  if (this->TextureTable)
    this->TextureTable->SetTexturePath(path);
  else
    this->TextureTable = new LUTTexture(path);
}

void CProgrammableActors::AddSource(vtkDataSet* dataSet) {
  this->GlyphTable->AddSource(dataSet);
  this->GlyphTable->Build();
}

void CProgrammableActors::SetRender(CRender* engine) {
  if (this->Render) {
    this->Register(false);
    for (vtkActor* a : this->Actors) this->Render->RemoveProp(a);
    this->Render->Update(RENDER_UPDATE_REMOVE);
  }
  this->Render = engine;
  if (!engine) return;
  for (vtkActor* a : this->Actors) engine->AddProp(a);
  if (this->Picker && engine->Interactor) engine->Interactor->SetPicker(this->Picker);
  engine->Update(RENDER_UPDATE_ADD);
  this->Register(true);
}

void CProgrammableActors::SetPickable(int pickable) {
  this->Pickable = pickable;
  for (vtkActor* a : this->Actors) a->SetPickable(pickable);
  this->Register(pickable != 0);
}

void CProgrammableActors::SetDragable(int dragable) {
  this->Dragable = dragable;
  for (vtkActor* a : this->Actors) a->SetDragable(dragable);
}

void CProgrammableActors::Picked(vtkProp* prop) {
  auto it = this->ActorMap.find(prop);
  this->PickedRow = it != this->ActorMap.end() ? it->second : -1;
  this->LookupTable->InvokeEvent(VOK_PICK_EVENT, nullptr);
}

void CProgrammableActors::SetUserPickedMethod(void (*method)(void*), void* argument, void (*argumentDelete)(void*)) {
  if (this->PickedTag) this->LookupTable->RemoveObserver(this->PickedTag);
  this->PickedTag = 0;
  if (!method) return;
  vtkOldStyleCallbackCommand* cmd = vtkOldStyleCallbackCommand::New();
  cmd->SetCallback(method);
  cmd->SetClientData(argument);
  cmd->SetClientDataDeleteCallback(argumentDelete);
  this->PickedTag = this->LookupTable->AddObserver(VOK_PICK_EVENT, cmd, 0.0f);
  cmd->Delete();
}

void invokePickEventForProgActors(void* set) {
  auto* s = static_cast<CProgrammableActors*>(set);
  if (!s || !s->Picker) return;
  s->Picked(s->Picker->GetViewProp());
  s->Picker->InvokeEvent(VOK_PICK_EVENT, nullptr);
}
