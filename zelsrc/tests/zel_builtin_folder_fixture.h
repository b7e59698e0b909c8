// A built-in folder in the headless editor: icons made from scripted creation
// dialogs (values and texts by index), their pins, code lines and pin help,
// and the control codes their second dialogs send.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "folders/folders.h"
#include "model/dialog_entries.h"
#include "model/icon_types.h"
#include "model/icons.h"
#include "model/install.h"
#include "model/pin_info.h"
#include "shell/dialogs.h"
#include "zel_folder_fixture.h"
#include "zel_test_util.h"

namespace zt {

// The entry numbers of a dialog format that scripted answers use, by value
// entry ('v') and text entry ('t') index.
struct DialogEntries {
  std::map<int, int> value, text;
};

inline DialogEntries EntriesOf(const char* fmt) {
  std::string f = fmt;
  // Preset texts are no directives.
  for (size_t a; (a = f.find("%{")) != std::string::npos;) {
    size_t b = f.find("%}", a);
    f.erase(a, b == std::string::npos ? std::string::npos : b + 2 - a);
  }
  const char* letters = "bBcCdDsSiIjJfFgGtTmMnlH[]";
  DialogEntries e;
  int n = 0, v = 0, t = 0;
  const char* p = f.c_str();
  while (p && *p) {
    int count;
    float a, b, c, d;
    const char* at = vok_options(p, letters, &count, &a, &b, &c, &d);
    if (!at || !*at) break;
    if (*at == '%') {
      p = at + 1;
      continue;
    }
    bool isv = std::strchr("bBcCdDsSiIjJfFgG", *at), ist = std::strchr("iIjJfFgGtTmM", *at);
    if (isv) e.value[v++] = n;
    if (ist) e.text[t++] = n;
    if (isv || ist) ++n;
    p = at;
  }
  return e;
}

using EntrySet = std::vector<std::pair<std::string, std::string>>;

// "v4=1.5 t0=\"x\"" in value and text indexes as an answer of entry numbers.
inline std::string Answer(const char* fmt, const EntrySet& set) {
  DialogEntries e = EntriesOf(fmt);
  std::string a;
  for (auto& [k, v] : set) {
    int i = std::atoi(k.c_str() + 1);
    int n = k[0] == 'v' ? e.value.at(i) : e.text.at(i);
    a += std::to_string(n) + "=" + v + " ";
  }
  return a + "Ok";
}

// The pins of each field: type and dimension, as the code generator's tree dump writes them.
inline std::vector<std::string> Pins(unitptr u, bool out) {
  std::vector<std::string> v;
  int n = out ? u->nout : u->ninp;
  for (int f = 0; f < n; ++f) {
    vok_field* fl = out ? u->out[f] : u->inp[f];
    std::string s;
    for (int k = 0; k < fl->npins; ++k) s += fl->pins[k]->type + std::to_string(fl->pins[k]->dim);
    v.push_back(s);
  }
  return v;
}

// One row of a folder's table as its box shows it.
struct FolderRowText {
  const char *icon, *label, *man;
};

// The rows of the folder's table in order: icon, folder, label, manual page.
inline void ExpectFolderRows(FolderSlot* s, const char* folder, const std::vector<FolderRowText>& rows) {
  size_t k = 0;
  for (ZelIconRow* r = s->rows; r && r->def; r = r->next, ++k) {
    ASSERT_LT(k, rows.size());
    EXPECT_STREQ(r->icon, rows[k].icon);
    EXPECT_STREQ(r->folder, folder);
    EXPECT_STREQ(r->def->label, rows[k].label) << r->icon;
    EXPECT_STREQ(r->def->manpage, rows[k].man) << r->icon;
  }
  EXPECT_EQ(k, rows.size());
}

// Icons of the built-in folder in slot Slot, made inside a container of the root.
template <int Slot>
class BuiltinFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zt::SetUpEditor();
    vok_script_clear();
    zt::CaptureMessages();
    zt::ClearMessages();
    box_ = zt::MakeContainerIcon(guRootIcon, nullptr, {});
  }
  void TearDown() override {
    EXPECT_EQ(vok_script_pending(), 0);
    RemoveUnit(box_);
    zt::ReleaseMessages();
  }
  VokIconDef_* Def(const char* type) { return searchFolderForDef(type, Slot); }
  // An icon made from the scripted creation dialog (values and texts by index); its wrapped unit.
  unitptr Make(const char* type, const EntrySet& set, const EntrySet& params = {}) {
    VokIconDef_* def = Def(type);
    EXPECT_NE(def, nullptr) << type;
    if (!def) return nullptr;
    // Each icon starts from the dialog's defaults, not from the last one confirmed.
    IconDefRuntime* rt = ZelTypeRecordOf(def);
    for (unitptr* kept : {&rt->kept_dialog, &rt->kept_params})
      if (*kept) {
        remove_unit(*kept);
        *kept = nullptr;
      }
    vok_script_answer("Create_Unit*", Answer(def->fmt1, set).c_str());
    if (def->fmt2 && std::strcmp(def->fmt2, " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ") != 0)
      vok_script_answer("Parameters*", Answer(def->fmt2, params).c_str());
    icon_ = icon_unit(0, 0, type, nullptr, nullptr, nullptr, box_);
    return icon_ ? ZelWrappedUnit(icon_) : nullptr;
  }
  std::string Src() { return icon_ ? ZelIconRecord(icon_)->src1 : ""; }
  std::string Src2() { return icon_ && ZelIconRecord(icon_)->src2 ? ZelIconRecord(icon_)->src2 : ""; }
  std::vector<std::string> Help(unitptr u, bool out) {
    std::vector<std::string> v;
    int n = out ? u->nout : u->ninp;
    for (int k = 0; k < n; ++k) {
      const char* t = ZelInfoTextOf(icon_, k, out, -1);
      v.push_back(t ? t : "");
    }
    return v;
  }
  // The second dialog run on a unit whose control method records the codes.
  std::vector<int> Second(const char* type, unitptr u, const EntrySet& set) {
    VokIconDef_* def = Def(type);
    unitptr dialog = makeQueryWdw("Parameters", def->fmt2, 0);
    vok_script_answer("Parameters*", Answer(def->fmt2, set).c_str());
    ZelDialogToCreateIcon1(dialog, 0);
    vok_ctrl_fn saved = u->ctrl;
    u->ctrl = RecordCtrl;
    codes().clear();
    ZelSetDialogWindow(dialog);
    def->fun2(0, 0, def, u);
    ZelSetDialogWindow(nullptr);
    u->ctrl = saved;
    remove_unit(dialog);
    return codes();
  }
  static std::vector<int>& codes() {
    static std::vector<int> c;
    return c;
  }
  static int RecordCtrl(int code, unitptr) {
    codes().push_back(code);
    return 0;
  }
  unitptr box_ = nullptr, icon_ = nullptr;
};

}  // namespace zt
