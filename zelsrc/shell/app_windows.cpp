/*
 * Keeps a linked list that ties window titles to the icons that declared them, so that closing a
 * matching window can end the program. Registration fills a record; a window notification or an
 * explicit activation then looks the title up and arms the runtime window with the record's
 * argument. Cleared records stay in the list without a title and are filled again later, so a walk
 * that compares titles must first test that there is one. An array of window ids is rebuilt from
 * the same list on request.
 */
#include "shell/app_windows.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/icons.h"
#include "model/variables.h"
#include "shell/circuits.h"

ZelAppWindow* gpFirstAppWindow = nullptr;
int* gpiRegisteredWindows = nullptr;

namespace {

// Number of elements gpiRegisteredWindows holds now; it changes only after a successful realloc.
int g_array_length = 0;
bool g_notify_installed = false;

// Empties the record but leaves it linked, so callers may go on walking through r->next.
void clear(ZelAppWindow* r) {
  std::free(r->title);
  std::free(r->argument);
  r->title = r->argument = nullptr;
  r->icon = nullptr;
}

// The record can arm the window: its icon is still in the editor's tree and
// the window is an input window of the runtime.
bool arm(ZelAppWindow* r, int window) {
  if (!r->icon || !IsSubunitOf(r->icon, guIconRoot) || window == VOK_NO_WINDOW) return false;
  unitptr u = vok_find_u_from_window(window);
  if (!u || !vok_is_input_window_unit(u)) return false;
  vok_window_autoexit(window, r->argument);
  return true;
}

}  // namespace

int IsSubunitOf(unitptr unit, unitptr tree) {
  for (unitptr u = unit; u; u = u->host)
    if (u == tree) return 1;
  return 0;
}

int ZelRegisterAppWindow(const char* declaration, unitptr icon) {
  if (!icon || !declaration) return 1;
  char title[100] = "", argument[100] = "";
  // Each word is cut at 99 characters, which leaves room for the end mark. "Main 3" gives n = 2,
  // title "Main" and argument "3"; "Main" alone gives n = 1 and a null argument.
  int n = std::sscanf(declaration, "%99s %99s", title, argument);
  if (n < 1 || !title[0]) return 1;
  if (!g_notify_installed) {
    vok_set_window_notify_functions(NotifyRegistrationOfWindow, nullptr);
    g_notify_installed = true;
  }
  char* arg = n >= 2 ? VokStrDup(argument) : nullptr;
  // The same icon with the same title only exchanges its argument, so a pair never gets a second
  // record.
  for (ZelAppWindow* r = gpFirstAppWindow; r; r = r->next)
    if (r->icon == icon && r->title && std::strcmp(r->title, title) == 0) {
      std::free(r->argument);
      r->argument = arg;
      return 0;
    }
  // A cleared record is filled before a new one is allocated, and it keeps its place in the list.
  ZelAppWindow* r = gpFirstAppWindow;
  while (r && r->title) r = r->next;
  if (!r) {
    r = static_cast<ZelAppWindow*>(std::calloc(1, sizeof(ZelAppWindow)));
    r->next = gpFirstAppWindow;
    gpFirstAppWindow = r;
  }
  r->title = VokStrDup(title);
  r->argument = arg;
  r->icon = icon;
  return 0;
}

void ZelUnregisterAppIcon(unitptr icon) {
  if (!icon) return;
  for (ZelAppWindow* r = gpFirstAppWindow; r; r = r->next)
    if (r->icon == icon) clear(r);
}

void ZelReregisterAppWindow(unitptr old_icon, unitptr new_icon) {
  IconRecord* from = ZelIconRecord(old_icon);
  IconRecord* to = ZelIconRecord(new_icon);
  if (!from || !to || !from->appl_window) return;
  std::free(to->appl_window);
  to->appl_window = from->appl_window;
  // The string itself changes owner; with the source pointer cleared, only the new icon frees it.
  from->appl_window = nullptr;
  ZelUnregisterAppIcon(old_icon);
  ZelUnregisterAppIcon(new_icon);
  char* text = ZelTranslateStr(to->appl_window, 't', nullptr, new_icon);
  ZelRegisterAppWindow(text ? text : to->appl_window, new_icon);
  std::free(text);
}

void NotifyRegistrationOfWindow(int window) {
  const char* name = vok_find_name_of_window(window);
  if (!name) return;
  for (ZelAppWindow* r = gpFirstAppWindow; r; r = r->next)
    if (r->title && std::strcmp(r->title, name) == 0 && arm(r, window)) return;
}

void ZelActivateAutoExit(unitptr icon) {
  unitptr u = ZelWrappedUnit(icon);
  if (!u) return;
  for (ZelAppWindow* r = gpFirstAppWindow; r; r = r->next)
    if (r->icon == icon && r->title && arm(r, vok_find_window_from_title_and_host(r->title, 0, u))) return;
}

unitptr ZelSelectedAppIcon(int window) {
  // Records whose icon no longer hangs below ROOT are cleared first, so that none of them can win
  // the search.
  for (ZelAppWindow* r = gpFirstAppWindow; r; r = r->next)
    if (r->title && (!r->icon || !IsSubunitOf(r->icon, ROOT))) clear(r);
  // The first round looks for the window itself, the second for the window it is embedded in.
  for (int round = 0; round < 2 && window != VOK_NO_WINDOW; ++round) {
    unitptr owner = vok_find_u_or_embeddor_from_window(window);
    const char* name = vok_find_name_of_window(window);
    if (!name) return nullptr;
    ZelAppWindow* best = nullptr;
    unitptr best_host = nullptr;
    for (ZelAppWindow* r = gpFirstAppWindow; r; r = r->next) {
      if (!r->title || std::strcmp(r->title, name) != 0) continue;
      unitptr shared = owner ? vok_shared_host(ZelWrappedUnit(r->icon), owner) : nullptr;
      // The first title match is taken in any case. A later one replaces it only with a host
      // shared with the window's owner, when the best has none or when vok_is_subunit holds for
      // the new host and the best one. Ties keep the earlier record.
      if (!best || (shared && (!best_host || (shared != best_host && vok_is_subunit(shared, best_host))))) {
        best = r;
        best_host = shared;
      }
    }
    if (best) {
      vok_window_autoexit(window, best->argument);
      return best->icon;
    }
    window = vok_find_embeddor_window_of(window);
  }
  return nullptr;
}

int ZelUpdateArrayOfRegisteredWindows(int reserved) {
  int titled = 0;
  for (ZelAppWindow* r = gpFirstAppWindow; r; r = r->next) titled += r->title ? 1 : 0;
  int length = reserved + titled;
  if (length != g_array_length || !gpiRegisteredWindows) {
    // At least one element is asked for, since a realloc to size zero may return null and look
    // like a failure. On failure the old array and its length stay valid.
    int* grown = static_cast<int*>(std::realloc(gpiRegisteredWindows, sizeof(int) * (length > 0 ? length : 1)));
    if (!grown) return g_array_length;
    for (int k = g_array_length; k < length; ++k) grown[k] = VOK_NO_WINDOW;
    gpiRegisteredWindows = grown;
    g_array_length = length;
  }
  // Filling starts behind the reserved slots, whose contents are left alone.
  int k = reserved;
  for (ZelAppWindow* r = gpFirstAppWindow; r; r = r->next) {
    if (!r->title) continue;
    unitptr u = ZelWrappedUnit(r->icon);
    int id = u ? vok_find_window_from_title_and_host(r->title, 0, u) : VOK_NO_WINDOW;
    if (id != VOK_NO_WINDOW) gpiRegisteredWindows[k++] = id;
  }
  return length;
}

int* ZelArrayOfRegisteredWindows() { return gpiRegisteredWindows; }

void ZelFreeAppWindows() {
  while (ZelAppWindow* r = gpFirstAppWindow) {
    // The head moves on before the record is freed, because its next pointer is gone afterwards.
    gpFirstAppWindow = r->next;
    clear(r);
    std::free(r);
  }
}
