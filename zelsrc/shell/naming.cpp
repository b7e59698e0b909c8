#include "shell/naming.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "canvas/hot_zones.h"
#include "canvas/selection.h"
#include "canvas/windows.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/text_buffer.h"
#include "shell/dialogs.h"

namespace {

bool blank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }

void set_text(char*& field, const char* value) {
  std::free(field);
  field = value ? VokStrDup(value) : nullptr;
}

void show_info(const char* text) {
  unitptr box = InfoBox(text);
  if (!box) return;
  exec_unit(box);
  remove_unit(box);
}

}  // namespace

const char* ZelNameIcon(const char* name, unitptr icon) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  if (!r || !r->wrapped) return " Illegal icon! %n %R";
  unitptr w = r->wrapped;
  std::string typed = std::string(name ? name : "").substr(0, 49);
  std::string clean;
  for (char c : typed)
    if (c != '|') clean += c;
  if (clean.size() > 20) {
    clean.resize(20);
    show_info(zel::Format(" Warning, name truncated: %%n \"%s\" %%n (max 20 chars allowed!) %%n       %%H%%R ",
                          zel::EscapeForFormat(clean.c_str()).c_str())
                  .c_str());
  }
  bool same_as_own = clean == w->name || (r->unit_name && clean == r->unit_name);
  size_t bad = clean.find_first_of("#:");
  if (bad != std::string::npos && !same_as_own)
    return clean[bad] == '#' ? " Name must not contain '#'-symbol! %n            %R"
                             : " Name must not contain ':'-symbol! %n [is reserved to indicate nesting] %n          %R";
  if (!blank(clean) && bad == std::string::npos) {
    if (clean == w->name && vok_is_named_unit(w)) {
      set_text(r->user_name, typed.c_str());
      return nullptr;
    }
    unitptr other = w->host ? find_unit_by_name(clean.c_str(), w->host, 0) : nullptr;
    if (other && other != w) return " This name is already in use! %n          %R";
    if (!r->unit_name) r->unit_name = VokStrDup(w->name);
    set_text(r->user_name, typed.c_str());
    vok_name_unit(clean.c_str(), w);
    return nullptr;
  }
  // Blank, or the unit's own generated name: back to the former name.
  if (r->unit_name) {
    vok_unname_unit(0, w);
    set_text(r->user_name, nullptr);
    set_text(r->unit_name, nullptr);
  }
  return nullptr;
}

void ZelNameIconAtPos(int x, int y) {
  unitptr shown = gasIconWdw[ZEL_WDW_CIRCUIT].shown;
  unitptr icon = nullptr;
  for (unitptr s = shown ? shown->last : nullptr; s && !icon; s = s->prev) {
    if (!isIconUnit(s)) continue;
    float ix, iy;
    ZelIconPos(s, &ix, &iy);
    if (ZelSelectsIcon(x - static_cast<int>(ix), y - static_cast<int>(iy))) icon = s;
  }
  if (!icon) {
    show_info(" Selection of icon failed! %n        %H%R");
    return;
  }
  unitptr box = ChooseBox(
      " Name for selected icon: %20t [blank to un-name] %n [use '|' for hyphenation [will not become part of name]] %n");
  if (!box) return;
  vok_input_wdw_strcpy(box, 1, ZelMakeName3String("", "", icon).c_str());
  ctrl_unit(T_GETPINS, box);
  for (;;) {
    if (QueryLoop(box) == 0) break;
    const char* text = ZelTextOfField(box, 1);
    std::string typed = text ? text : "";
    const char* msg = ZelNameIcon(typed.substr(0, 21).c_str(), icon);
    if (!msg) break;
    show_info(msg);
    ctrl_unit(W_OPEN, box);
  }
  remove_unit(box);
}

void ZelNameSelectedIcon() {
  unitptr shown = gasIconWdw[ZEL_WDW_CIRCUIT].shown;
  unitptr icon = ZelFirstSelectedIcon(shown);
  if (!icon && guSelectedIcon && guSelectedIcon->host == shown) icon = guSelectedIcon;
  if (!icon) return;
  float x, y;
  ZelIconPos(icon, &x, &y);
  ZelNameIconAtPos(static_cast<int>(x) + 40, static_cast<int>(y) + 40);
}
