// The Make Code command and -gensrc.
#include "shell/make_code.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "canvas/annotations.h"
#include "canvas/note_commands.h"
#include "canvas/windows.h"
#include "folders/codegen.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "shell/dialogs.h"
#include "shell/file_access.h"
#include "shell/startup.h"

namespace {

// Turns the circuit shown into a C source, an optional header and a make file. The start values
// kept here only fill blank fields of the Code dialog; ZelMakeCodeCommand then reads names and
// switches back from the dialog, whether or not it was shown, and hands opened files to the
// generators. Those reach files and alerts through gZelCodegenHooks, which the command fills anew
// on each call.
std::string g_input, g_src_template, g_mak_template;

FILE* open_read(const char* name, const char* mode) { return ZelOpenFile(name, nullptr, mode); }
void close_file(FILE* fp, const char* mode) { ZelCloseFile(fp, mode); }
const char* home() { return gacZelHome; }

bool blank(const char* t) { return !t || isBlankField(t); }

void set_text(unitptr dialog, int field, const std::string& text) { VokOutStrCpy(dialog, field, 0, text.c_str()); }

std::string template_path(const std::string& value) {
  // A relative name is taken below gacZelHome, so "t/a.c" becomes gacZelHome/t/a.c; an empty one
  // stays empty.
  if (value.empty() || value[0] == '/') return value;
  return std::string(gacZelHome) + "/" + value;
}

float pin(unitptr dialog, int k) {
  float* v = ZelValuePin(dialog, 0, k);
  return v ? *v : 0.0f;
}

}  // namespace

void ZelInstallCodegenHooks() {
  gZelCodegenHooks.print_man_text = ZelPrintManText;
  gZelCodegenHooks.annotation_unit = ZelAnnotationUnitOf;
  gZelCodegenHooks.print_annotations = ZelPrintAnnotations;
  gZelCodegenHooks.manpage_ident = ZelIconManpageDefinesIdent;
  gZelCodegenHooks.open_file = open_read;
  gZelCodegenHooks.close_file = close_file;
  gZelCodegenHooks.alert = AlertBox;
  gZelCodegenHooks.home = home;
}

void ZelSetMakeCodeDefaults(const char* input_name, const char* src_template, const char* mak_template) {
  g_input = input_name ? input_name : "";
  g_src_template = src_template ? src_template : "";
  g_mak_template = mak_template ? mak_template : "";
}

int ZelMakeCodeCommand(const char* gensrc) {
  ZelInstallCodegenHooks();
  bool batch = gensrc && *gensrc;
  unitptr dialog = guQueryCodeFile;
  if (!dialog) return 0;
  if (batch) {
    set_text(dialog, 1, gensrc);
    // Lasts until the next call, whose ZelInstallCodegenHooks puts AlertBox back.
    gZelCodegenHooks.alert = nullptr;  // reported as a message: nothing waits for an answer
  }
  // A -gensrc name is already in field 1 here, so it wins over the -i name.
  if (blank(ZelTextOfField(dialog, 1)) && !g_input.empty()) {
    char* base = mkBaseName(g_input.c_str());
    set_text(dialog, 1, base ? base : "");
    std::free(base);
  }
  if (blank(ZelTextOfField(dialog, 2)) && !g_src_template.empty()) set_text(dialog, 2, template_path(g_src_template));
  if (blank(ZelTextOfField(dialog, 3)) && !g_mak_template.empty()) set_text(dialog, 3, template_path(g_mak_template));
  if (!batch) {
    ctrl_unit(-98, dialog);
    if (!QueryLoop(dialog)) return 0;
  }
  const char* out_text = ZelTextOfField(dialog, 1);
  // The file names are built on this: base "adder" gives adder.c, adder.h and adder.mak. With an
  // empty base no file is opened and the result is 0.
  char* based = mkBaseName(out_text ? out_text : "");
  std::string base = based ? based : "";
  std::free(based);
  std::string src_templ = ZelTextOfField(dialog, 2) ? ZelTextOfField(dialog, 2) : "";
  std::string mak_templ = ZelTextOfField(dialog, 3) ? ZelTextOfField(dialog, 3) : "";
  const char* wmode = batch ? "W" : "w";
  unitptr shown = gasIconWdw[ZEL_WDW_CIRCUIT].shown;

  giMakeObjectOnly = pin(dialog, 0) > 0;
  giVarsFromDeclarations = pin(dialog, 1) > 0;
  giVarsFromArgList = pin(dialog, 2) > 0;
  giVarsFromGetOpt = pin(dialog, 3) > 0;
  // At least one source of variables must be on; the fallback is also written to its pin so that
  // the dialog agrees with the flag.
  if (!giVarsFromDeclarations && !giVarsFromArgList && !giVarsFromGetOpt) {
    giVarsFromGetOpt = 1;
    if (float* v = ZelValuePin(dialog, 0, 3)) *v = 1;
    if (!batch) vok_set_widgets(dialog, -1);
  }
  bool want_header = pin(dialog, 4) > 0;
  // A header that was not asked for counts as done from the start. If a requested one does not
  // open, the source is still generated, but the result is 0.
  bool source_ok = false, header_ok = !want_header, make_ok = false;
  if (FILE* c = base.empty() ? nullptr : ZelOpenFile((base + ".c").c_str(), nullptr, wmode)) {
    FILE* templ = ZelOpenFile(src_templ.c_str(), nullptr, "r");
    // Without a template the opened source is discarded rather than closed as a finished file.
    if (!templ) {
      ZelDiscardFile(c);
    } else {
      FILE* h = want_header ? ZelOpenFile((base + ".h").c_str(), nullptr, wmode) : nullptr;
      ZelMakeCode(c, h, templ, base.c_str(), shown);
      ZelCloseFile(templ, "r");
      if (h) header_ok = ZelCloseFile(h, wmode) == 0;
      source_ok = ZelCloseFile(c, wmode) == 0;
    }
  }
  // The make file is attempted even when the source failed.
  if (FILE* m = base.empty() ? nullptr : ZelOpenFile((base + ".mak").c_str(), nullptr, wmode)) {
    if (ZelMakeMakeFile(m, mak_templ.c_str(), base.c_str(), shown))
      make_ok = ZelCloseFile(m, wmode) == 0;
    else
      ZelDiscardFile(m);
  }
  return source_ok && header_ok && make_ok ? 1 : 0;
}

void ZelCmdMakeCode(unitptr) {
  ZelMakeCodeCommand(nullptr);
}
