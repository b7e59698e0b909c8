// ExpandSrcLine, ZelVarStr and the string expressions over hostile dialog
// texts: every string literal of the C text they give must be well formed
// (no raw line break or control character, no "??", known escapes, closed).
// The input: the first byte picks a code line, the rest is split at NUL
// bytes into the texts of a container's and an icon's dialog entries.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "folders/code_lines.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/variables.h"
#include "shell/circuits.h"
#include "shell/dialogs.h"
#include "shell/headless.h"

namespace {

const char kFmt[] = " T %20t %n V %f %n N %i %n U %30t %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
const char* const kLines[] = {
    "$ = #(@0,$0,#1,@);\n", "{ x(@!0); y(@!3); }\n", "$ = #(@3,$1,\"%s\",@);\n", "f($h,$w,$x,$y,$0,#2,@1,@!1);\n",
    "$ = use_named_unit(@0,NULL,NULL,NULL,NULL,@);\n",
};

void quiet(const char*) {}

struct Fixture {
  unitptr box, icon;
};

Fixture& fixture() {
  static Fixture f = [] {
    ZelSetUpHeadlessEditor(1);
    set_vok_errorhandler(quiet, nullptr);
    Fixture x;
    x.box = icon_unit(0, 0, nullptr, nullptr, nullptr, ZelMakeContainer(ZelWrappedUnit(guRootIcon)), guRootIcon);
    zel_set_iconlabel(x.box, "box");
    ZelIconRecord(x.box)->user_dialog = makeQueryWdw("Dialog", kFmt, 0);
    x.icon = icon_unit(0, 0, nullptr, nullptr, nullptr, counter(0, ZelWrappedUnit(x.box)), x.box);
    zel_set_iconlabel(x.icon, "gain");
    ZelIconRecord(x.icon)->creation_dialog = makeQueryWdw("Create_Unit", kFmt, 0);
    ZelIconRecord(guRootIcon)->user_dialog = makeQueryWdw("Dialog", kFmt, 0);
    ZelGlobalVarIcon(guRootIcon);
    return x;
  }();
  return f;
}

[[noreturn]] void fail(const std::string& c) {
  std::fprintf(stderr, "ill-formed C text: %s\n", c.c_str());
  std::abort();
}

void check(const std::string& c) {
  bool in = false;
  for (size_t k = 0; k < c.size(); ++k) {
    unsigned char ch = static_cast<unsigned char>(c[k]);
    if (!in) {
      if (ch == '"') in = true;
      continue;
    }
    if (ch < 0x20 || ch == 0x7f) fail(c);
    if (ch == '?' && k + 1 < c.size() && c[k + 1] == '?') fail(c);
    if (ch == '\\') {
      ++k;
      if (k >= c.size() || !std::strchr("\\\"?ntr01234567", c[k])) fail(c);
      continue;
    }
    if (ch == '"') in = false;
  }
  if (in) fail(c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture& f = fixture();
  if (size < 1) return 0;
  std::vector<std::string> texts(8);
  size_t t = 0;
  for (size_t k = 1; k < size && t < texts.size(); ++k) {
    if (data[k] == 0)
      ++t;
    else
      texts[t] += static_cast<char>(data[k]);
  }
  unitptr dialogs[2] = {ZelIconRecord(f.box)->user_dialog, ZelIconRecord(f.icon)->creation_dialog};
  for (int d = 0; d < 2; ++d)
    for (int k = 0; k < 4; ++k) VokOutStrCpy(dialogs[d], k + 1, 0, texts[4 * d + k].c_str());
  IconRecord* r = ZelIconRecord(f.icon);
  std::free(r->src1);
  r->src1 = VokStrDup(kLines[data[0] % (sizeof kLines / sizeof kLines[0])]);
  ZelResolveVarsWithSlotsOf(f.box);
  check(ExpandSrcLine(f.icon, "uHost", data[0] & 0x80 ? -1 : 1));
  for (int slot = 0; slot < 2; ++slot) {
    char* v = ZelVarStr('v', slot, r->creation_dialog);
    if (v && std::strchr(v, '"')) fail(v);  // value texts hold no literal
    std::free(v);
  }
  // The arguments of a call of the box's function, in the root's scope.
  ZelResolveVarsWithSlotsOf(guRootIcon);
  char kinds[] = {'t', 'f', 'i', 't'};
  int slots[] = {0, 0, 1, 1};
  char* buf = nullptr;
  size_t len = 0;
  FILE* out = open_memstream(&buf, &len);
  ZelMakeCodeForConstructor(out, 4, kinds, slots, f.box);
  std::fclose(out);
  std::string args(buf, len);
  std::free(buf);
  check(args);
  for (const std::string& text : texts) {
    char* e = MakeStatementForStringSubst(text.c_str(), f.box);
    check(e);
    std::free(e);
  }
  ZelResolveVarsWithSlotsOf(nullptr);
  return 0;
}
