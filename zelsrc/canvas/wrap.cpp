// Wrap and unwrap of the selected icons of the shown container.
#include "canvas/wrap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "canvas/annotations.h"
#include "canvas/canvas_hooks.h"
#include "canvas/selection.h"
#include "canvas/windows.h"
#include "canvas/wrap_util.h"
#include "model/hooks.h"
#include "model/icons.h"
#include "model/install.h"
#include "model/interfaces.h"
#include "model/scopes.h"
#include "model/wires.h"

// Encloses the selected icons of the shown container in a new container icon, and takes the last
// such step back. The wrap lists the wires with one selected end, derives input and output pin
// lists, turns these into an interface format and builds an icon from a temporary description. The
// icons then move in, and the same lists drive the outer and inner wires that restore the
// connections. gpcUndoFile and guContainer together form the undo state, and unwrapping needs
// both. Wires must be saved before the icons move, and read back before ZelDisableUndo deletes the
// file.
std::string gpcUndoFile;
unitptr guContainer = nullptr;

// ---- helpers shared with swap and move ---------------------------------------

unitptr zelwrap::IconOfUnit(unitptr unit, unitptr container) {
  // The container is tested before its icons, so a field of its own interface resolves to the
  // container itself; that is how wires from its inputs or to its outputs find their end.
  if (!unit || !container) return nullptr;
  if (unit == ZelWrappedUnit(container)) return container;
  for (unitptr s = container->first; s; s = s->next)
    if (isIconUnit(s) && ZelWrappedUnit(s) == unit) return s;
  return nullptr;
}

unitptr zelwrap::IconOfField(vok_field* f, unitptr container) {
  return f ? IconOfUnit(u_of_f(f), container) : nullptr;
}

int zelwrap::PinIndex(vok_pin* p) {
  vok_field* f = p ? f_of_pin(p) : nullptr;
  for (int k = 0; f && k < f->npins; ++k)
    if (f->pins[k] == p) return k;
  return -1;
}

unitptr zelwrap::Shown() { return gasIconWdw[ZEL_WDW_CIRCUIT].shown; }

unitptr zelwrap::Show(unitptr container) {
  unitptr old = gasIconWdw[ZEL_WDW_CIRCUIT].shown;
  gasIconWdw[ZEL_WDW_CIRCUIT].shown = container;
  return old;
}

void zelwrap::Redraw() {
  if (gasIconWdw[ZEL_WDW_CIRCUIT].visible) ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]);
}

bool zelwrap::SelectedIn(unitptr icon, unitptr container) {
  if (!icon) return false;
  if (icon == container) return isSelected(container) != 0;
  return isSelected(icon) != 0;
}

// Follows the pin's chain of readers and keeps those on the wanted side of the selection; readers
// whose icon is not in the container are passed over. *flag is set but not cleared here, so the
// caller zeroes it first.
int zelwrap::CountReaders(int* flag, vok_pin* pin, unitptr container, bool selected, std::vector<vok_pin*>* store) {
  if (!pin) return 0;
  int n = 0;
  const char st = t_of_p(pin);
  const int sdim = dim_of_p(pin);
  // The pin record's own links: headr_of and w_of answer the other
  // direction when one is empty.
  for (vok_pin* r = pin->first_reader; r; r = r->next_reader) {
    vok_field* rf = f_of_pin(r);
    unitptr icon = IconOfField(rf, container);
    if (!icon) continue;
    bool sel = SelectedIn(icon, container);
    // The container's own fields stay with it: they are never among the
    // unselected icons that stay.
    if (sel != selected || (!selected && icon == container)) continue;
    const char rt = t_of_p(r);
    if (st == 's' && rt == 'f' && flag) *flag = 1;
    // A float vector of dimension 3 read by three successive scalar pins of one field adds 1 to
    // the count, not 3, and stores that field's pin 0.
    if (st == 'f' && rt == 's' && sdim > 1) {
      // The scalar pins reading a vector stand for it once: the first pin of
      // their field.
      ++n;
      if (store && rf && rf->npins > 0) store->push_back(rf->pins[0]);
      // Skips the rest of the run, at most sdim - 1 links, stopping early at another field. r
      // stays on the last pin skipped, so the outer loop steps to the first one not handled.
      for (int k = 1; k < sdim; ++k) {
        vok_pin* nx = r->next_reader;
        if (!nx || f_of_pin(nx) != rf) break;
        r = nx;
      }
      continue;
    }
    ++n;
    if (store) store->push_back(r);
  }
  return n;
}

int zelwrap::FieldSize(const ZelInterfacePin& e) {
  // A scalar writer feeding a float vector of dimension 3 stands for three scalars in a row, so
  // output_list moves its index on by 3. Entries with dim 0 take one place.
  if (e.dim > 0) return t_of_p(e.pin) == 's' ? e.dim : 1;
  return 1;
}

void zelwrap::SaveWires(FILE* fp, const std::vector<unitptr>& wires) {
  std::fprintf(fp, "%d\n", static_cast<int>(wires.size()));
  for (unitptr w : wires) save_wire_unit(fp, w);
}

bool zelwrap::LoadWires(const std::string& path, unitptr container) {
  FILE* fp = path.empty() ? nullptr : std::fopen(path.c_str(), "r");
  int n = 0;
  if (!fp || std::fscanf(fp, "%d", &n) != 1) {
    if (fp) std::fclose(fp);
    gZelModelHooks.alert("Error: read error when accessing undo file!%n");
    return false;
  }
  for (int k = 0; k < n; ++k) {
    load_wire_unit(fp, container);
    RepositionLastIcon(container);
  }
  std::fclose(fp);
  return true;
}

// ---- building blocks -----------------------------------------------------------

ZelCrossingWire ZelCrossingWireOf(unitptr wire, WireRecord* r, int inbound) {
  ZelCrossingWire c{};
  c.inbound = inbound;
  c.source = r->source;
  c.destination = r->destination;
  c.source_field = r->source_field;
  c.dest_field = r->dest_field;
  // The field pointers are resolved while the wire is still in place; inner_wires compares them
  // with the interface entries after the icons have moved.
  getFieldsFromWireVarptr(&c.source_f, &c.dest_f, r);
  c.wire = wire;
  return c;
}

std::vector<ZelCrossingWire> MakeWireList(unitptr container) {
  std::vector<ZelCrossingWire> list;
  for (unitptr s = container ? container->first : nullptr; s; s = s->next) {
    WireRecord* r = ZelWireRecord(s);
    if (!r) continue;
    bool src_sel = r->source != container && isSelected(r->source);
    bool dst_sel = r->destination != container && isSelected(r->destination);
    // Wires within the group and wires wholly outside it are both skipped. A wire from an input of
    // the container to a selected icon has src_sel false and dst_sel true, so it is inbound.
    if (src_sel == dst_sel) continue;
    list.push_back(ZelCrossingWireOf(s, r, dst_sel ? 1 : 0));
  }
  return list;
}

int NumReaders(int* flag, vok_pin* pin, unitptr container) {
  return zelwrap::CountReaders(flag, pin, container, true, nullptr);
}

int NumReaders3(vok_pin* pin, unitptr container) { return zelwrap::CountReaders(nullptr, pin, container, false, nullptr); }

void StoreReaderPins(std::vector<vok_pin*>* readers, vok_pin* pin, unitptr container) {
  zelwrap::CountReaders(nullptr, pin, container, true, readers);
}

// Neighbouring scalars of a field add up to one item; a new field number closes the pending run
// and writes a colon. Three scalar pins in field 0 and a float vector of dimension 4 in field 1
// give {s3:f4} and a count of 2, an empty list {} and 0.
std::string MakeFormat(int* count, const std::vector<ZelInterfacePin>& list) {
  std::string f = "{";
  int items = 0;
  int field = -1;
  int scalars = 0;  // the scalar item being merged
  auto flush = [&]() {
    if (scalars > 0) {
      f += "s" + std::to_string(scalars);
      ++items;
    }
    scalars = 0;
  };
  for (const ZelInterfacePin& e : list) {
    if (!e.pin) break;
    if (field >= 0 && e.field != field) {
      flush();
      f += ":";
    }
    field = e.field;
    // An output entry's own dim goes before the pin's: a scalar writer for a vector of 3 must add
    // three scalars, matching the places FieldSize reserves.
    const int size = e.dim > 0 ? e.dim : dim_of_p(e.pin);
    const char t = t_of_p(e.pin);
    if (t == 's') {
      scalars += size;
      continue;
    }
    flush();
    if (t == '<') {
      const char* name = vok_typename_of(e.pin);
      if (vok_is_dynarray_p(e.pin, 42)) f += std::string("<") + (name ? name : "") + ">";
      else f += "v" + std::to_string(size);
    } else {
      f += t;
      f += std::to_string(size);
    }
    ++items;
  }
  flush();
  f += "}";
  if (count) *count = items;
  return f;
}

// ---- wrap ------------------------------------------------------------------------

namespace {

using zelwrap::IconOfField;
using zelwrap::PinIndex;

// Input list: per source field (the container's inputs, then the outputs of
// its unselected icons) the pins read by selected icons form one new field.
std::vector<ZelInterfacePin> input_list(unitptr C) {
  // The order here fixes the field numbers; outer_input_wire and inner_wires rely on entries of
  // field k belonging to input k of the new container.
  std::vector<vok_field*> sources;
  unitptr cw = ZelWrappedUnit(C);
  for (int k = 0; cw && k < cw->ninp; ++k) sources.push_back(cw->inp[k]);
  for (unitptr s = C->first; s; s = s->next) {
    if (!isIconUnit(s) || isSelected(s)) continue;
    unitptr u = ZelWrappedUnit(s);
    for (int k = 0; u && k < u->nout; ++k) sources.push_back(u->out[k]);
  }
  std::vector<ZelInterfacePin> list;
  int field = 0;
  for (vok_field* f : sources) {
    int index = 0;
    bool keep_layout = false;
    for (int i = 0; i < f->npins; ++i) {
      vok_pin* p = f->pins[i];
      int flag = 0;
      int n = NumReaders(&flag, p, C);
      // Once a float vector is found reading a scalar pin, later pins of the field are listed even
      // without selected readers, so the scalars keep consecutive places. With the vector at pin 0
      // of 3, the indexes are 0, 1 and 2.
      if (n == 0 && !keep_layout) continue;
      ZelInterfacePin e{p, field, index, {}, 0};
      StoreReaderPins(&e.readers, p, C);
      list.push_back(e);
      index += 1;
      if (flag) keep_layout = true;
    }
    // Fields without entries use up no number, so the numbering has no gaps; fields_of depends on
    // that.
    if (index > 0) ++field;
  }
  return list;
}

// Output list: per destination field (the container's outputs, then the
// inputs of its unselected icons) the pins written by selected icons.
std::vector<ZelInterfacePin> output_list(unitptr C) {
  std::vector<vok_field*> dests;
  unitptr cw = ZelWrappedUnit(C);
  for (int k = 0; cw && k < cw->nout; ++k) dests.push_back(cw->out[k]);
  for (unitptr s = C->first; s; s = s->next) {
    if (!isIconUnit(s) || isSelected(s)) continue;
    unitptr u = ZelWrappedUnit(s);
    for (int k = 0; u && k < u->ninp; ++k) dests.push_back(u->inp[k]);
  }
  std::vector<ZelInterfacePin> list;
  int field = 0;
  for (vok_field* f : dests) {
    int index = 0;
    for (int i = 0; i < f->npins; ++i) {
      vok_pin* d = f->pins[i];
      vok_pin* w = d->writer;
      unitptr icon = w ? IconOfField(f_of_pin(w), C) : nullptr;
      if (!icon || icon == C || !isSelected(icon)) continue;
      ZelInterfacePin e{w, field, index, {d}, 0};
      if (t_of_p(w) == 's' && t_of_p(d) == 'f') e.dim = dim_of_p(d);
      list.push_back(e);
      index += zelwrap::FieldSize(e);
      // A vector spread over scalar pins is entered once for the field, so the scan of this field
      // ends with it.
      if (t_of_p(w) == 'f' && t_of_p(d) == 's') break;
    }
    if (index > 0) ++field;
  }
  return list;
}

int fields_of(const std::vector<ZelInterfacePin>& list) { return list.empty() ? 0 : list.back().field + 1; }

// Writes the description icon_unit_fp reads back as the new container. The user dialog goes along
// when the hook reports local variables in use and C has a dialog format.
void write_container_text(FILE* fp, unitptr C, const std::string& interface) {
  std::fprintf(fp, "\nINTERFACE:   %s\nLABEL:       con|tainer\n", interface.c_str());
  IconRecord* r = ZelIconRecord(C);
  if (!gZelCanvasHooks.selected_icons_use_local_variables() || !r || !r->user_dialog_fmt) {
    std::fputs("------\n\n", fp);
  } else {
    if (r->nvars > 0 && r->var_names) {
      std::fputs("VARNAME_DEFS: \"", fp);
      for (int k = 0; k < r->nvars; ++k) std::fprintf(fp, "%s%s", k ? "," : "", r->var_names[k] ? r->var_names[k] : "");
      std::fputs("\"\n", fp);
    }
    std::fputs("#\n# USE DIALOG:\n#\n", fp);
    aux_write_text_lines(fp, 0, r->user_dialog_fmt);
    // The dialog's values in the form the circuit reader takes back.
    if (r->user_dialog) {
      std::fputs("------\n", fp);
      vok_fprintf_input_window(fp, 0, r->user_dialog);
    } else {
      std::printf("zel: container %s has a dialog format but no dialog window\n", r->label ? r->label : "");
    }
  }
  // The container type's Label dialog: the label and its button pair.
  std::fputs("t \"con|tainer\"\nv 0\nv 1\n------\nENDOF container }\n", fp);
}

// Wire of the field of its owner in the container to field k of N and the
// other way round, with the entries' joins and table entries.
void outer_input_wire(unitptr C, unitptr N, int k, const std::vector<ZelInterfacePin>& list) {
  // Entries with the same number share one source field, so the first one identifies it. If
  // selected icons read source pins 0 and 2, their entries have indexes 0 and 1, and the
  // connections are 0 to 0 and 2 to 1.
  vok_field* src = nullptr;
  for (const ZelInterfacePin& e : list)
    if (e.field == k) {
      src = f_of_pin(e.pin);
      break;
    }
  unitptr icon = IconOfField(src, C);
  unitptr nw = ZelWrappedUnit(N);
  if (!icon || !nw || k >= nw->ninp) return;
  unitptr w = wire_unit(icon, N, src, nw->inp[k], 0, -1, C);
  RepositionLastIcon(C);
  WireRecord* r = ZelWireRecord(w);
  for (const ZelInterfacePin& e : list)
    if (r && e.field == k) AddConnectionFromTo(r, PinIndex(e.pin), e.index, w);
}

void outer_output_wire(unitptr C, unitptr N, int k, const std::vector<ZelInterfacePin>& list) {
  // The outside end is now the destination, found through readers[0]. A scalar writer for a vector
  // gives a single connection here; inner_wires joins the scalars behind it one by one.
  vok_field* dst = nullptr;
  for (const ZelInterfacePin& e : list)
    if (e.field == k && !e.readers.empty()) {
      dst = f_of_pin(e.readers[0]);
      break;
    }
  unitptr icon = IconOfField(dst, C);
  unitptr nw = ZelWrappedUnit(N);
  if (!icon || !nw || k >= nw->nout) return;
  unitptr w = wire_unit(N, icon, nw->out[k], dst, 0, -1, C);
  RepositionLastIcon(C);
  WireRecord* r = ZelWireRecord(w);
  for (const ZelInterfacePin& e : list)
    if (r && e.field == k && !e.readers.empty()) AddConnectionFromTo(r, e.index, PinIndex(e.readers[0]), w);
}

// Makes the inner half of the crossing wires. N is both host and one end: its inputs act as
// sources and its outputs as destinations for the icons it holds. A wire without a matching
// interface field is reported and left out.
void inner_wires(unitptr N, const std::vector<ZelCrossingWire>& crossing, const std::vector<ZelInterfacePin>& in,
                 const std::vector<ZelInterfacePin>& out) {
  unitptr nw = ZelWrappedUnit(N);
  for (const ZelCrossingWire& c : crossing) {
    if (!c.inbound) continue;
    int k = -1;
    for (const ZelInterfacePin& e : in)
      if (f_of_pin(e.pin) == c.source_f) {
        k = e.field;
        break;
      }
    if (k < 0 || k >= nw->ninp) {
      std::fprintf(stderr, "zel: no input of the new container for field %d of unit %s\n", c.source_field,
                   c.source ? c.source->name : "");
      continue;
    }
    unitptr w = wire_unit(N, c.destination, nw->inp[k], c.dest_f, 0, -1, N);
    RepositionLastIcon(N);
    WireRecord* r = ZelWireRecord(w);
    // An entry can have readers in several fields, while this wire joins just two, so readers
    // outside c.dest_f are left to other crossing wires.
    for (const ZelInterfacePin& e : in)
      if (r && e.field == k)
        for (vok_pin* p : e.readers)
          if (f_of_pin(p) == c.dest_f) AddConnectionFromTo(r, e.index, PinIndex(p), w);
  }
  for (const ZelCrossingWire& c : crossing) {
    if (c.inbound) continue;
    // The entry of this wire: its writer in the source field, its reader in
    // the destination field (one writer field may feed several fields).
    int k = -1;
    for (const ZelInterfacePin& e : out)
      if (f_of_pin(e.pin) == c.source_f && !e.readers.empty() && f_of_pin(e.readers[0]) == c.dest_f) {
        k = e.field;
        break;
      }
    if (k < 0 || k >= nw->nout) {
      std::fprintf(stderr, "zel: no output of the new container for field %d of unit %s\n", c.source_field,
                   c.source ? c.source->name : "");
      continue;
    }
    unitptr w = wire_unit(c.source, N, c.source_f, nw->out[k], 0, -1, N);
    RepositionLastIcon(N);
    WireRecord* r = ZelWireRecord(w);
    for (const ZelInterfacePin& e : out) {
      // Output k can gather pins from several icons feeding one destination field, so the entries
      // are also filtered by this wire's source field.
      if (!r || e.field != k || f_of_pin(e.pin) != c.source_f) continue;
      int s = PinIndex(e.pin);
      AddConnectionFromTo(r, s, e.index, w);
      // With s = 4, e.index = 0 and e.dim = 3 the pairs are 4 to 0, 5 to 1 and 6 to 2; with dim 0
      // the loop does not run.
      for (int j = 1; j < e.dim; ++j) AddConnectionFromTo(r, s + j, e.index + j, w);
    }
  }
}

}  // namespace

// The crossing wires are listed and saved while they still exist, and the pin lists are made while
// the selection still tells inside from outside. After the move those lists say what to connect. A
// failure before the new icon exists leaves the selected icons where they were.
unitptr ZelWrapSelectedUnits() {
  unitptr C = zelwrap::Shown();
  if (!C || ZelCircuitIsNotModifyable() || !C->first || !isIconUnit(C)) return nullptr;
  float xmin = 9999, ymin = 9999, xmax = 0, ymax = 0;
  bool any = false;
  for (unitptr s = C->first; s; s = s->next) {
    if (!isIconUnit(s) || !isSelected(s)) continue;
    any = true;
    float x, y;
    ZelIconPos(s, &x, &y);
    xmin = std::min(xmin, x);
    ymin = std::min(ymin, y);
    xmax = std::max(xmax, x);
    ymax = std::max(ymax, y);
  }
  if (!any) return nullptr;
  std::vector<ZelCrossingWire> crossing = MakeWireList(C);
  // NumReaders counts a selected container among the readers, while MakeWireList leaves it out.
  // Deselecting C makes both agree, so its own outputs are not taken for pins that move inside.
  ZelDeselectIcon(C);
  if (guSelectedIcon == C) guSelectedIcon = nullptr;

  std::vector<ZelInterfacePin> in = input_list(C), out = output_list(C);
  int nin = 0, nout = 0;
  std::string interface = MakeFormat(&nin, in) + MakeFormat(&nout, out);
  // The limit is on format items, not pins: eight scalars in one field are one item. Refusing
  // ahead of ZelDisableUndo keeps the previous wrap open to undo.
  if (std::max(nin, nout) > ZelMaxContainerEntries()) {
    gZelModelHooks.alert(" Cannot enclose selected icons in container: %n  too many inputs or outputs required! %n");
    return nullptr;
  }

  ZelDisableUndo();
  std::string undo;
  if (FILE* fp = gZelCanvasHooks.open_temp_file(&undo)) {
    std::vector<unitptr> wires;
    for (const ZelCrossingWire& c : crossing) wires.push_back(c.wire);
    zelwrap::SaveWires(fp, wires);
    std::fclose(fp);
    gpcUndoFile = undo;
  } else {
    gZelModelHooks.alert("Error: cannot write temp file for undo!%n");
    gpcUndoFile.clear();
  }

  std::string path;
  FILE* fp = gZelCanvasHooks.open_temp_file(&path);
  if (!fp) {
    gZelModelHooks.alert("Error: cannot write temp file for copy!%n");
    return nullptr;
  }
  write_container_text(fp, C, interface);
  std::fclose(fp);
  fp = std::fopen(path.c_str(), "r");
  if (!fp) {
    std::remove(path.c_str());
    gZelModelHooks.alert("Error: cannot read temp file for copy!%n");
    RepositionLastIcon(C);
    return nullptr;
  }
  // guSelectedIcon and giNewFormat are globals, put back after the read so that building the icon
  // leaves them as they were.
  unitptr selected = guSelectedIcon;
  int failed = 0;
  int format = giNewFormat;
  giNewFormat = 1;
  unitptr N = icon_unit_fp(fp, static_cast<int>((xmin + xmax) * 0.5f), static_cast<int>((ymin + ymax) * 0.5f),
                           "container", &failed, nullptr, C);
  giNewFormat = format;
  guSelectedIcon = selected;
  std::fclose(fp);
  std::remove(path.c_str());
  RepositionLastIcon(C);

  if (!N) ZelDisableUndo();
  if (N) {
    guContainer = N;
    // The icons must be in N before inner_wires connects them there; the outer wires need only C
    // and the icons that stayed in it.
    gZelCanvasHooks.move_icons(C, N, nullptr);
    for (int k = 0; k < fields_of(in); ++k) outer_input_wire(C, N, k, in);
    for (int k = 0; k < fields_of(out); ++k) outer_output_wire(C, N, k, out);
    zelwrap::Show(N);
    inner_wires(N, crossing, in, out);
    zelwrap::Show(C);
  }
  ZelUpdateScopes(0, C);
  if (N) zelwrap::Redraw();
  return N;
}

// ---- unwrap ------------------------------------------------------------------------

void ZelUnwrapUnits() {
  unitptr C = zelwrap::Shown();
  // The container of the last wrap, still in the shown one.
  bool there = false;
  // guContainer is compared by address with the units of the shown container before it is used, so
  // a stale pointer, or another container on show, ends in the message below.
  for (unitptr s = C && guContainer && !gpcUndoFile.empty() ? C->first : nullptr; s && !there; s = s->next)
    there = s == guContainer && isIconUnit(s);
  if (!there) {
    unitptr box = gZelCanvasHooks.info_box(" no previous op that can be undone %n           %R%lC`ontinue ");
    if (box) remove_unit(box);
    return;
  }
  gZelCanvasHooks.move_icons(guContainer, C, nullptr);
  if (guSelectedIcon == guContainer) guSelectedIcon = nullptr;
  ZelRemoveIconWithWires(guContainer);
  guContainer = nullptr;
  // Must come before ZelDisableUndo, which deletes this file, and after the icons are back in C,
  // where the saved wires have their ends.
  zelwrap::LoadWires(gpcUndoFile, C);
  ZelDisableUndo();
  ZelUpdateScopes(0, C);
  zelwrap::Redraw();
}

void ZelDisableUndo() {
  if (!gpcUndoFile.empty()) std::remove(gpcUndoFile.c_str());
  gpcUndoFile.clear();
  // Without its file the container of the last wrap is an icon like others.
  guContainer = nullptr;
}
