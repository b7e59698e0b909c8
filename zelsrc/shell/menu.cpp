#include "shell/menu.h"

#include <cstdlib>
#include <cstring>

#include "canvas/windows.h"
#include "shell/folder_menu.h"
#include "model/text_buffer.h"
#include "shell/main_loop.h"
#include "shell/startup.h"

int giCompactMenu = 0;

namespace {

int visible_chars(const std::string& s) {
  int n = 0;
  for (char c : s)
    if (c != '`') ++n;
  return n;
}

}  // namespace

std::string ZelMenuFormat(int n, const char* const* commands) {
  const char* colour = ZelCmdLabelColor();
  std::string fmt = zel::Format("%%!<%s>%%H%%0:%d:0:%db%%l%s%%n%%0:1%c%%l%s%%n%%%c%%l%s%%[", colour, 4,
                                giCompactMenu ? 5 : 10, commands[0], 'd', commands[1], 'b', commands[2]);
  int counter = visible_chars(commands[2]);
  for (int i = 3; i < n; ++i) {
    std::string label = std::string(commands[i]).substr(0, 10);
    char kind = label.find('|') != std::string::npos ? 'b' : 'd';
    int k = 1;
    for (char c : label)
      if (c == '|') ++k;
    if (static_cast<int>(label.size()) > 11 * k - 1) label.resize(11 * k - 1);
    int vis = visible_chars(label);
    counter += vis;
    if (counter >= 10 || !giCompactMenu) {
      fmt += "%n";
      counter = vis;
    }
    fmt += zel::Format("%%0:%d%c%%l%s", k == 1 ? 1 : k - 1, kind, label.c_str());
  }
  fmt += zel::Format("%%]%%!<%s>", ZelFolderLabelColor());
  return fmt;
}

unitptr ZelCreateMenuUnit(int n, const char* const* commands) {
  IconWindow& rec = gasIconWdw[ZEL_WDW_MENU];
  int x = 0, y = -1;
  if (guMenue && vok_input_window_is_open(guMenue)) {
    int w = 0, h = 0;
    vok_get_geometry(vok_find_window_from_u(guMenue), &x, &y, &w, &h);
    y = y + h - giVokScreenDy;
  }
  rec.x = x;
  rec.y = y;
  rec.w = 50;
  rec.h = 1;
  std::string fmt = ZelMenuFormat(n, commands);
  int toggles = 0;
  char* full = ZelAppendMenuFmt(fmt.c_str(), &toggles, ZelCmdLabelColor(), ZelCmdLabelColor(), ZelFolderLabelColor());
  if (full) {
    fmt = full;
    std::free(full);
  }
  std::string spec = zel::Format("%s %d %d %d %d", rec.title, x, y, 50, 1);
  unitptr u = E_input_window(__LINE__, __FILE__, 0, spec.c_str(), fmt.c_str(), ROOT);
  guMenue = u;
  if (u && u->ninp > 0 && u->inp[0]->npins > 0) *static_cast<float*>(u->inp[0]->pins[0]->val) = 3.0f;
  return u;
}

void ZelRemoveMenuUnit(unitptr menu) {
  if (!menu) return;
  if (menu == guMenue) guMenue = nullptr;
  remove_unit(menu);
}

void ZelEnableCompactMenu() { giCompactMenu = 1; }
void ZelDisableCompactMenu() { giCompactMenu = 0; }
int ZelCompactMenu() { return giCompactMenu; }
