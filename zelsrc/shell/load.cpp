/*
 * Loads a circuit, its data and its information page names from a request, a dialog or a note, and
 * adds or withdraws folders named in the same text. ZelCmdLoad parses the request, opens the file
 * and reads the circuit into a buffer; the displayed circuit is replaced only after that read was
 * complete. Then it fills in dialog values, records the help names, redraws and runs init methods.
 * The button and note entries prepare a writable request and take over the menu it returns. Static
 * variables keep the kind, number and failure of loads for the query functions.
 */
#include "shell/load.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "canvas/selection.h"
#include "canvas/windows.h"
#include "folders/folders.h"
#include "model/modify.h"
#include "model/popup_cmds.h"
#include "model/rewrite_vars.h"
#include "model/dialog_entries.h"
#include "model/executor.h"
#include "model/icons.h"
#include "shell/info_test.h"
#include "shell/move_icons.h"
#include "model/text_buffer.h"
#include "model/wires.h"
#include "shell/circuit_file.h"
#include "shell/circuit_load.h"
#include "shell/circuits.h"
#include "shell/dialogs.h"
#include "shell/file_access.h"
#include "shell/main_loop.h"
#include "shell/startup.h"

char* gpcInfoHTMLFile = nullptr;
char* gpcInfoTextFile = nullptr;

namespace {

// Borrowed from the caller of ZelSetLoadRequest and never freed here; the array and its first
// string must stay valid and writable while the load button can be used.
char** g_request = nullptr;
int g_last_load_whole = 0;
int g_loads = 0;
int g_last_load_failed = 0;

unitptr displayed() { return gasIconWdw[ZEL_WDW_CIRCUIT].shown ? gasIconWdw[ZEL_WDW_CIRCUIT].shown : guRootIcon; }

// The old string is freed before the new one is copied, so value must not point into field.
void set_text(char*& field, const char* value) {
  std::free(field);
  field = value ? VokStrDup(value) : nullptr;
}

// The alert of a load that found nothing it could take from the file.
void report_unusable(const std::string& file, const char* reason) {
  // "%%n" comes out of Format as "%n", the line break of the alert. The file name is escaped so
  // that a percent sign in it is not taken for a directive.
  AlertBox(zel::Format(" Unable to load %%n  %s %%n [%s] %%n       ", zel::EscapeForFormat(file.c_str()).c_str(),
                       reason)
               .c_str());
}

// Reads the data of the loaded circuit from fp (closing it with mode).
void read_data(FILE* fp, unitptr loaded) {
  // The stream stays open here; both callers close it afterwards.
  if (!ZelLoadDataIntoCircuit(fp, loaded)) vok_warning("zel: the data of the circuit could not be read completely\n");
}

}  // namespace

void ZelMakeCircuitAndDataNames(const char* spec, std::string* circuit, std::string* data, std::string* help) {
  mkFileNames(spec, circuit, data, help);
  if (!data || *data != *circuit) return;
  // "x.VOK" names its data "x.vok", as "x" does.
  size_t dot = data->rfind('.');
  // A dot followed by a slash belongs to a directory, as in "a.d/x", and is no suffix to change.
  if (dot == std::string::npos || data->find('/', dot) != std::string::npos) return;
  for (size_t k = dot + 1; k < data->size(); ++k)
    (*data)[k] = static_cast<char>(std::tolower(static_cast<unsigned char>((*data)[k])));
}

void ZelSetLoadRequest(char** request) { g_request = request; }
int ZelLastLoadWasWholeCircuit() { return g_last_load_whole; }
int ZelLoadCount() { return g_loads; }
int ZelLastLoadFailed() { return g_last_load_failed; }

void ZelQueryLoadStatus() {
  if (!guQueryLoadFile) return;
  if (float* v = ZelValuePin(guQueryLoadFile, 0, 0)) giIgnoreData = static_cast<int>(*v);
  if (float* v = ZelValuePin(guQueryLoadFile, 0, 1)) giTraceLoading = static_cast<int>(*v);
  if (float* v = ZelValuePin(guQueryLoadFile, 0, 2)) giLoadWhichVersion = static_cast<int>(*v);
}

// Item 0 is the circuit file, the others are folders that keep their sign: "a.vok+f1+f2" gives
// "a.vok", "+f1", "+f2" and returns 3. A spec that starts with a sign gets an empty item 0. Null
// gives no items, while an empty string gives one empty item. At most 99 items of up to 499
// characters are kept.
int ZelParseFileSpec(const char* spec, std::vector<std::string>* items) {
  items->clear();
  if (!spec) return 0;
  // A minus separates items only in a spec that begins with a sign, so "my-file.vok" stays in one
  // piece.
  const bool minus = *spec == '+' || *spec == '-';
  auto keep = [&](const char* a, const char* b) {
    std::string item(a, static_cast<size_t>(b - a));
    if (item.size() > 499) item.resize(499);
    items->push_back(item);
  };
  const char* q = spec;
  while (*q && *q != '+' && !(minus && *q == '-')) ++q;
  keep(spec, q);
  while (*q && items->size() < 99) {
    const char* start = q++;
    // '+' always ends an item; '-' only when the item so far names a loaded folder.
    while (*q && *q != '+') {
      if (minus && *q == '-') {
        std::string name(start + 1, static_cast<size_t>(q - start - 1));
        // In "-f1-f2" the second minus ends the item only if "f1" is a loaded folder; otherwise
        // the text runs on as a single folder name that contains a minus.
        if (ZelFindFolderByName(name.c_str())) break;
      }
      ++q;
    }
    keep(start, q);
  }
  return static_cast<int>(items->size());
}

// Mode is a set of bits: 1, 4 and 8 clear the displayed circuit before the new one moves in, 4 and
// 8 also choose the buffer to free, 2 drops the questions, and 16 offers to delete the loaded
// files. The result is the menu to use next, or null when nothing was loaded. A cancelled dialog
// returns the present menu.
unitptr ZelCmdLoad(char** request, int mode) {
  g_last_load_failed = 0;
  unitptr shown = displayed();
  if (shown && ZelIconExportsMethods(shown)) {
    AlertBox(" No Load command from within this container! %n        [is fixed set of methods] %n               ");
    return nullptr;
  }
  vok_clear_exception();
  int noted_window = vok_winget();
  char empty[1] = {0};
  char* spec = request && request[0] ? request[0] : empty;
  if (!*spec && guQueryLoadFile) {
    if (ZelQueryFile(guQueryLoadFile) == 0) return guMenue;
  }
  ZelQueryLoadStatus();
  std::vector<std::string> items;
  if (std::strcmp(spec, "-") == 0) {
    items.push_back("-");  // standard input, not a folder to withdraw
  } else if (*spec) {
    ZelParseFileSpec(spec, &items);
    for (const std::string& it : items)
      if (!it.empty()) {
        if (guQueryLoadFile) {
          vok_input_wdw_strcpy(guQueryLoadFile, 3, it.c_str());
          ctrl_unit(T_GETPINS, guQueryLoadFile);
        }
        break;
      }
  } else {
    const char* sel = guQueryLoadFile ? ZelTextOfField(guQueryLoadFile, 3) : nullptr;
    if (sel && std::strcmp(sel, "-") == 0) items.push_back("-");
    else ZelParseFileSpec(sel ? sel : "", &items);
  }
  // The caller's text is emptied once it is parsed, so request[0] must be writable; the items are
  // copies and stay valid.
  spec[0] = 0;
  int added = 0;
  for (size_t k = 1; k < items.size() && k < 99; ++k)
    if (ZelAppendOrWithdrawFolder(items[k].c_str()) > 0) added = 1;
  (void)added;  // the menu is rebuilt by the folder table when folders change
  std::string file = items.empty() ? std::string() : items[0];
  // A request with folders only, such as "+f1", is complete at this point and is not counted as a
  // failed load.
  if (file.empty()) return nullptr;

  FILE* fp = nullptr;
  std::string circuit, data, help, load_dir, opened;
  bool have_dir = true;
  if (file == "-") {
    fp = stdin;
    circuit = data = "-";
    have_dir = false;
  } else {
    size_t blank = file.find(' ');
    // The name ends at the first blank: "x.vok abc" loads "x.vok".
    if (blank != std::string::npos) file.resize(blank);
    const char* const sfx[] = {".gz", ".Z", nullptr};
    if (const char* s = ZelHasSuffixFromList(file.c_str(), sfx)) {
      // The compression suffix is taken off before the names are derived and put back on both: for
      // "x.vok.gz" they are built from "x.vok" and then get ".gz".
      std::string stem = file.substr(0, file.size() - std::strlen(s));
      ZelMakeCircuitAndDataNames(stem.c_str(), &circuit, &data, &help);
      circuit += s;
      data += s;
      if (circuit.size() > 299) circuit.resize(299);
      if (data.size() > 299) data.resize(299);
    } else {
      ZelMakeCircuitAndDataNames(file.c_str(), &circuit, &data, &help);
    }
    char* found = nullptr;
    // Written before the open, so a file that cannot be opened leaves the "Fatal Circuit Load"
    // line in the test log.
    TestMessage(1);
    fp = ZelOpenFile(circuit.c_str(), &found, "rgz");
    if (!fp) {
      g_last_load_failed = 1;
      return nullptr;
    }
    opened = found ? found : circuit;
    char* d = ZelPathFromFile(found);
    load_dir = d ? d : ".";
    std::free(d);
    std::free(found);
  }

  if (opened.empty()) opened = "(standard input)";
  // Nothing but comments: no buffer is chosen or emptied for it.
  if (vok_file_type(fp) < 0) {
    ZelCloseFile(fp, "rgz");
    report_unusable(opened, "the file holds no circuit");
    g_last_load_failed = 1;
    return nullptr;
  }
  int ask = (mode & 2) ? 0 : 1;
  int cur = ZelGetCurrentCircuit();
  int ok = 1;
  // Bit 4 frees the buffer after the current one and wins over bit 8, which frees the current one.
  // A refusal ends the load without setting the failure flag.
  if (mode & 4) ok = ZelMarkCircuitBufferAsFree(1, cur + 1, ask);
  else if (mode & 8) ok = ZelMarkCircuitBufferAsFree(1, cur, ask);
  if (!ok) {
    ZelCloseFile(fp, "rgz");
    return nullptr;
  }
  // The loader's own report is off only during this call; an unusable file is reported below, with
  // its name.
  ZelSetLoadReportsNoCircuit(0);
  unitptr loaded = ZelLoadCircuitFileIntoBuffer(ask, 1, fp);
  ZelSetLoadReportsNoCircuit(1);
  if (!loaded) {
    ZelCloseFile(fp, "rgz");
    // From here on each way out withdraws the free marks of all five buffers, so that none stays
    // marked for a later load.
    for (int n = 0; n < 5; ++n) ZelMarkCircuitBufferAsFree(0, n, 0);
    EndLoadingMessage();
    return nullptr;
  }
  if (ZelLoadIncomplete()) {
    // Nothing of it is kept: the buffers, their names and their contents
    // stay as they were.
    const bool none = ZelLoadFoundNoCircuit() != 0;
    ZelClearIconBox(loaded, 1);
    ZelRemoveLoadedIcon(loaded);
    // The selection may point to an icon that has just been removed with the partial circuit.
    guSelectedIcon = nullptr;
    ZelCloseFile(fp, "rgz");
    for (int n = 0; n < 5; ++n) ZelMarkCircuitBufferAsFree(0, n, 0);
    EndLoadingMessage();
    // Reading may have made another circuit current; the one from before the load is restored.
    if (ZelGetCurrentCircuit() != cur) ZelSetCurrentCircuit(cur);
    if (gasIconWdw[ZEL_WDW_CIRCUIT].visible) ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]);
    report_unusable(opened, none ? "not a circuit file"
                                 : "the circuit in the file could not be read completely; nothing was loaded");
    g_last_load_failed = 1;
    if (noted_window >= 0) vok_winset(noted_window);
    return nullptr;
  }
  vok_immediate_join();
  for (int n = 0; n < 5; ++n) ZelMarkCircuitBufferAsFree(0, n, 0);

  TestMessage(2);
  // A result of 1 means the data follow in the same stream, so they are read before fp is closed.
  // Otherwise a separate data file is tried, but not for standard input or when both names are
  // equal, which would read the circuit file as data.
  int follows = VokDataFileFollows(fp, loaded);
  if (follows == 1) {
    if (!giIgnoreData) read_data(fp, loaded);
    ZelCloseFile(fp, "rgz");
  } else {
    ZelCloseFile(fp, "rgz");
    const char* data_mode = (follows == -1 || giEmbedMode) ? "Rgz" : "rgz";
    if (!giIgnoreData && have_dir && data != circuit) {
      if (FILE* dp = ZelOpenFile(data.c_str(), nullptr, data_mode)) {
        read_data(dp, loaded);
        ZelCloseFile(dp, data_mode);
      }
    }
  }

  // After a load, no selection means a whole circuit, while a selected icon is the single one that
  // was loaded. This decides the load path, the replacement and which unit is initialized.
  bool whole = guSelectedIcon == nullptr;
  g_last_load_whole = whole ? 1 : 0;
  ++g_loads;
  unitptr single = guSelectedIcon;
  const char* dir = have_dir ? load_dir.c_str() : nullptr;
  if (!whole) ZelUpdateLoadPathFor(single, dir);
  else ZelRedefineLoadPath(dir);
  ZelSetCircuitName(circuit.c_str());

  shown = displayed();
  // Clearing waits until the new circuit is completely read, so the earlier failure exits leave
  // the displayed one intact.
  if (mode & (1 | 4 | 8)) {
    ZelUndefineUnit(shown);
    ZelClearIconBox(shown, 1);
  }
  ZelReplaceCurrentCircuitWithBuffer(loaded, shown, whole ? 1 : 0);
  ZelRemoveLoadedIcon(loaded);
  // The request's values go into the user dialog of a whole circuit, which
  // is then rebuilt with them.
  if ((mode & (1 | 4 | 8)) && whole && request) {
    unitptr d = displayed();
    IconRecord* r = d ? ZelIconRecord(d) : nullptr;
    bool set = false;
    // request[1] goes to dialog entry 0 and request[20] to entry 19; a null pointer ends the list
    // and an empty string skips its entry. With "5", "", "7" after the file name, entry 0 gets 5,
    // entry 2 gets 7 and entry 1 keeps its value.
    for (int i = 0; r && r->user_dialog && i < 20 && request[i + 1]; ++i)
      if (*request[i + 1] && MkUserWdwEntry(r->user_dialog, i, request[i + 1])) set = true;
    if (set) {
      vok_set_widgets(r->user_dialog, -1);
      gasIconWdw[ZEL_WDW_CIRCUIT].shown = ZelModifyIcon(d);
    }
  }

  set_text(gpcInfoHTMLFile, nullptr);
  set_text(gpcInfoTextFile, nullptr);
  if (!help.empty()) {
    const char* h = help.c_str();
    while (*h == ' ') ++h;
    std::string html;
    // A relative help name "doc/x" in the directory "/u" becomes "/u/doc/x.html". If the directory
    // cannot be read, html stays empty and no page is recorded.
    if (*h != '/') {
      char cwd[1000];
      if (::getcwd(cwd, sizeof cwd)) html = std::string(cwd) + "/" + h + ".html";
    } else {
      html = std::string(h) + ".html";
    }
    if (!html.empty() && html.size() <= 999)
      if (FILE* t = std::fopen(html.c_str(), "r")) {
        std::fclose(t);
        set_text(gpcInfoHTMLFile, html.c_str());
      }
    set_text(gpcInfoTextFile, help.c_str());
  }

  EndLoadingMessage();
  if (guCircuitRoot) ctrl_unit(W_REDRAW, guCircuitRoot);
  // The wires live with the icons, outside the circuit root.
  ZelRedrawWiresOf(displayed());
  if (unitptr w = ZelWrappedUnit(displayed())) vok_infer_thread_safety_for(w);
  if (gasIconWdw[ZEL_WDW_CIRCUIT].visible) ZelRedrawIconWdw(&gasIconWdw[ZEL_WDW_CIRCUIT]);

  // Unit windows to their hosts, init methods, and their errors.
  unitptr init = whole ? displayed() : single;
  // The replacement and the rebuild above can remove units, so the unit is checked again before
  // its methods run.
  if (init && !is_not_unit(init)) {
    ZelFindWindowHosts(init);
    ZelExecInitMethods(init);
    ZelReportAnyInitializationErrors(init);
  }

  if (mode & 16) {
    unitptr box = ChooseBox("%n Recovery complete.  %n%n Remove recovery files ZELRECOVER.xxx? %n");
    if (box) {
      if (QueryLoop(box) != 0) {
        ::unlink(circuit.c_str());
        ::unlink(data.c_str());
      }
      remove_unit(box);
    }
  }
  // ZelLoadFromNote relies on this mark to tell whether the buffer still holds what was loaded.
  ZelNoteCircuitBufferUnchanged(ZelGetCurrentCircuit());
  if (vok_XFlush) vok_XFlush();
  if (noted_window >= 0) vok_winset(noted_window);
  return guMenue ? guMenue : gasIconWdw[ZEL_WDW_MENU].shown;
}

void ZelLoadFromNote(const char* file, int mode) {
  // "-F" spares the question only for a buffer that holds what was loaded
  // or saved last; a changed circuit is not overwritten without asking.
  if (mode & 2) {
    int cur = ZelGetCurrentCircuit();
    // With bit 4 the load goes to the next buffer, so that one is checked. If it has changes, bit
    // 2 is dropped and the load asks again.
    if (!ZelCircuitBufferUnchanged((mode & 4) ? cur + 1 : cur)) mode &= ~2;
  }
  std::string spec = file ? file : "";
  std::vector<char> text(spec.begin(), spec.end());
  text.push_back(0);
  // The text is a writable copy because ZelCmdLoad empties it. The other 20 pointers are null, so
  // no dialog values are passed on.
  char* request[21] = {text.data()};
  if (unitptr m = ZelCmdLoad(request, mode)) guMenue = m;
}

void ZelCmdLoadButton(unitptr menu) {
  static char empty_spec[1];
  static char* fallback[21] = {empty_spec};
  char** request = g_request ? g_request : fallback;
  // An empty spec is what makes ZelCmdLoad open the file dialog; text left from an earlier request
  // would load that file without asking.
  if (request[0]) request[0][0] = 0;
  if (unitptr m = ZelCmdLoad(request, 0)) guMenue = m;
  else guMenue = menu;
}
