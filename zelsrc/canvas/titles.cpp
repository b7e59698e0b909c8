/*
 * Breaks a title into short lines, draws them centred in an icon with the serial number beneath,
 * and composes the title bar text of the circuit window. ZelDrawTitle settles which name to show,
 * passes it through ZelTitleLines and steps y down line by line, so that the serial number lands
 * under the last line. giDisplayIconTypes switches both icon titles and title bar between the
 * editor's names and the runtime's; the toggle flips the flag alone, so a redraw has to follow.
 * Centring relies on gfFontHalfWid, which ZelInitFontHalfWid derives from the font current at that
 * moment.
 */
#include "canvas/titles.h"

#include <cstdlib>
#include <cstring>

#include "canvas/canvas_hooks.h"
#include "canvas/postscript.h"
#include "canvas/windows.h"
#include "model/hooks.h"
#include "model/icons.h"
#include "model/text_buffer.h"

float gfFontHalfWid = 3.0f;
void ZelInitFontHalfWid() { gfFontHalfWid = 0.5f * gfVokCurrentFontDx; }

int giDisplayIconTypes = 0;

void ZelToggleCircuitDisplay() { giDisplayIconTypes = giDisplayIconTypes ? 0 : 1; }

std::vector<std::string> ZelTitleLines(const char* text) {
  std::vector<std::string> lines;
  std::string t = text ? text : "";
  // Leading underscores are skipped, so "_init" is drawn as "init".
  size_t i = 0;
  while (i < t.size() && t[i] == '_') ++i;
  // A ':' stays at the end of its line, the other separators are dropped. "a||b" gives an empty
  // middle line, while a separator at the very end adds no line.
  const char* seps = "|_-:";
  bool first = true;
  while (i < t.size()) {
    size_t start = i;
    size_t j = t.find_first_of(seps, i);
    if (j == std::string::npos) {
      lines.push_back(t.substr(start));
      break;
    }
    bool rest_here = false;
    // At ':' or '_' the break moves on to a separator less than 8 characters
    // from the start of the line; a short last piece stays on its line.
    while (t[j] == ':' || t[j] == '_') {
      // In "a_b|c" the '|' is 3 characters from the start, so the break moves there and the lines
      // are "a_b" and "c".
      size_t k = t.find_first_of(seps, j + 1);
      if (k != std::string::npos && k - start < 8) {
        j = k;
        continue;
      }
      // "add_two" breaks into "add" and "two", but in "alpha|add_two" the second piece stays
      // whole, because it is not the first line and its '_' comes after only 3 characters.
      if (j - start < 8 && !first) rest_here = true;
      break;
    }
    if (rest_here) {
      lines.push_back(t.substr(start));
      break;
    }
    lines.push_back(t.substr(start, j - start) + (t[j] == ':' ? ":" : ""));
    i = j + 1;
    first = false;
  }
  return lines;
}

// The title lines take whatever colour is current at the call; colour applies to the serial number
// alone and stays set afterwards.
void ZelDrawTitle(const char* text, int colour, int serial, unitptr icon, float x, float y) {
  IconRecord* r = isIconUnit(icon) ? ZelIconRecord(icon) : nullptr;
  std::string title;
  bool underline = false;
  bool type_display = giDisplayIconTypes && r && icon->host == gasIconWdw[ZEL_WDW_CIRCUIT].shown;
  float limit = 0;
  float icon_y = 0, icon_x = 0;
  if (r) ZelIconPos(icon, &icon_x, &icon_y);
  if (type_display) {
    unitptr w = r->wrapped;
    const char* name = r->unit_name && w && vok_is_named_unit(w) ? r->unit_name : w ? w->name : "";
    title = std::string(name).substr(0, 19);
    size_t hash = title.find('#');
    // A runtime name such as "adder#12" becomes the title "adder" with serial 12, which replaces
    // the serial passed in.
    if (hash != std::string::npos) {
      serial = std::atoi(title.c_str() + hash + 1);
      title.resize(hash);
    }
    if (title == "CONTAINER") title = "CON|TAINER";
  } else {
    if (!text) return;
    const char* shown = r && r->user_name ? r->user_name : text;
    title = std::string(shown).substr(0, serial < 0 ? 79 : 19);
    underline = r && r->user_name;
    if (r) limit = icon_y + 10;
  }
  int font_w = static_cast<int>(gfVokCurrentFontDx);
  bool init_box = r && r->user_name && title == "_init" && !type_display;
  // The box reaches 6 half characters to each side of x, which leaves one character of margin
  // around the 4 letters of "init". The colour is put back because the title lines are drawn in
  // it.
  if (init_box) {
    y -= 11.25f;
    float h = gfFontHalfWid;
    int saved = vok_get_color();
    vok_color(-5);
    int x1 = static_cast<int>(x * gfZelXScale - 6 * h), x2 = static_cast<int>(x * gfZelXScale + 6 * h);
    int y1 = static_cast<int>((y - 7.5f) * gfZelYScale - 2), y2 = static_cast<int>((y + 15) * gfZelYScale);
    vok_rectfi(x1, y1, x2, y2);
    vok_draw_frame(x1, y1, x2, y2, 1, 0);
    vok_color(saved);
  }
  for (const std::string& line : ZelTitleLines(title.c_str())) {
    int len = static_cast<int>(line.size());
    int px = static_cast<int>(x * gfZelXScale - gfFontHalfWid * static_cast<float>(len));
    int py = static_cast<int>(y * gfZelYScale);
    vok_cmov2i(px, py);
    vok_charstr(line.c_str());
    // PostScript output takes unscaled circuit coordinates and a fixed half character width of 4,
    // independent of the screen font.
    ps_cmov2i(static_cast<int>(x - 4.0f * static_cast<float>(len)), static_cast<int>(y));
    ps_charstr(line.c_str());
    if (underline) {
      vok_move2i(px, py - (init_box ? 2 : 1));
      vok_rdr2i(len * font_w, 0);
    }
    y -= 15;
  }
  // For an icon with its usual name the number needs y above icon_y + 10. With icon_y 100 and a
  // first line at 150, two lines leave y at 120 and the number is drawn; three leave 105 and it is
  // omitted.
  if (serial >= 0 && limit + 15 < y + 15) {
    std::string s;
    if (type_display) s = zel::Format("#%d", serial);
    else if (!(r && r->user_name)) s = zel::Format("-%d-", serial);
    if (!s.empty()) {
      vok_color(colour);
      int len = static_cast<int>(s.size());
      vok_cmov2i(static_cast<int>(x * gfZelXScale - gfFontHalfWid * static_cast<float>(len)),
                 static_cast<int>(y * gfZelYScale));
      vok_charstr(s.c_str());
    }
  }
}

std::string ZelCircuitWdwTitleText() {
  int c = gZelModelHooks.current_circuit();
  std::string t;
  if (giDisplayIconTypes) {
    std::string path = gZelCanvasHooks.circuit_path();
    t = path.empty() ? zel::Format("ZEL#%d %s%s", c, path.c_str(), gZelCanvasHooks.circuit_name())
                     : zel::Format("ZEL #%d %s/%s", c, path.c_str(), gZelCanvasHooks.circuit_name());
  } else {
    t = zel::Format("ZEL #%d %s :", c, gZelCanvasHooks.circuit_name());
    unitptr shown = gasIconWdw[ZEL_WDW_CIRCUIT].shown;
    std::vector<unitptr> chain;
    // The chain is collected from the shown icon outwards and printed in reverse, giving for
    // example " outer[1].inner[4]". The limit of 99 bounds the walk.
    for (unitptr u = shown; u && u != guRootIcon && isIconUnit(u) && chain.size() < 99; u = u->host)
      chain.push_back(u);
    for (size_t k = chain.size(); k-- > 0;) {
      IconRecord* r = ZelIconRecord(chain[k]);
      std::string lab = r && r->label ? r->label : "";
      std::string clean;
      for (char ch : lab.substr(0, 19))
        if (ch != '|') clean += ch;
      t += zel::Format(k + 1 == chain.size() ? " %s[%d]" : ".%s[%d]", clean.c_str(), r ? r->serial : -1);
    }
    IconRecord* sr = isIconUnit(shown) ? ZelIconRecord(shown) : nullptr;
    if (sr && sr->user_dialog) {
      // The first two pins are not counted as variables: 5 pins read "3 vars @0..2 defined".
      int e = sr->user_dialog->nout > 0 ? sr->user_dialog->out[0]->npins : 0;
      if (e == 2) t += " - empty definition window";
      else if (e == 3) t += " - 1 var @0 defined";
      else t += zel::Format(" - %d vars @0..%d defined", e - 2, e - 3);
    }
  }
  t += zel::Format(" [%d%s]", gZelCanvasHooks.pref_steps(), gZelCanvasHooks.pref_adapt() ? "+a" : "");
  return t;
}

void ZelDefaultCircuitWdwTitle() {
  // vok_wintitle names no window, so without this test the text could end up on another window's
  // title bar.
  if (gpsCurrentIconWdw != &gasIconWdw[ZEL_WDW_CIRCUIT]) return;
  std::string t = ZelCircuitWdwTitleText();
  vok_wintitle(t.c_str());
}
