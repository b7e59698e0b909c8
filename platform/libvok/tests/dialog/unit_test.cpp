// Dialog units in batch mode: the entry layout as pins, scripted answers,
// copies, ctrl codes, values as text and the boxes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "dialog_state.h"
#include "model.h"
#include "vok.h"

namespace {

constexpr const char kSave[] =
    " Save to file: %n %80:1:65t %n %[%0:1:1:25b%l`Entire~Circuit %b%l`Displayed~Subcircuit%] "
    "%0:1:1:10b%l`Gzip%n %0:2:2:25b%lSame~*.VOK-circuit~`file|Separate~*.vok~`file|No~`file for data.      "
    "%[%0:1:0:10d%l`Cancel %d%l`Ok%]%n %0l%n Use circuit name for quick save:                    "
    "%0:1:0:10d%l`Save%n %80:1:65t%H";
constexpr const char kQuery[] = " Dim %i %n Gain %0:10:2.5f %n Opt %g %n Name %20t %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";

class DialogUnits : public ::testing::Test {
 protected:
  void SetUp() override {
    vok_init();
    vok_set_batchmode(1);
    vok_script_clear();
    vok_disable_button_reset(0);
    vok_disable_text_input(0);
    warnings_ = WARNINGS_FOUND;
  }
  void TearDown() override { EXPECT_EQ(vok_script_pending(), 0) << "unused scripted answers"; }
  int warnings_ = 0;
};

float val(def_unittype* w, int k) { return *static_cast<float*>(w->out[0]->pins[k]->val); }
const char* txt(def_unittype* w, int field) { return static_cast<const char*>(w->out[field]->pins[0]->val); }

}  // namespace

TEST_F(DialogUnits, EntriesAreThePinsOfTheEditorsLayout) {
  def_unittype* w = E_input_window(__LINE__, __FILE__, 0, "Save_As: 10 -20 100 50", kSave, ROOT);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(vok_is_input_window_unit(w));
  EXPECT_STREQ(input_wdw_fmt(w), kSave);
  ASSERT_EQ(w->ninp, 2);
  EXPECT_EQ(*static_cast<float*>(w->inp[0]->pins[0]->val), 1.0f);  // blocking mode
  EXPECT_EQ(*static_cast<float*>(w->inp[1]->pins[0]->val), 1.0f);  // enabled
  ASSERT_EQ(w->nout, 3);
  ASSERT_EQ(w->out[0]->npins, 7);
  // Entire on (the group keeps the first), Displayed off, Gzip on, "No file", buttons up.
  const float initial[7] = {1, 0, 1, 2, 0, 0, 0};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(val(w, k), initial[k]) << k;
  ASSERT_EQ(w->out[1]->npins, 3);
  EXPECT_EQ(t_of_p(w->out[1]->pins[0]), 't');
  EXPECT_EQ(t_of_p(w->out[1]->pins[1]), 's');
  EXPECT_STREQ(txt(w, 1), "");
  remove_unit(w);

  // Without numeric entries the texts start at field 0; without any entry there is an empty field 0.
  def_unittype* t = E_input_window(__LINE__, __FILE__, 0, "Edit 0 0 0 0", " callback: %n  %{cb%}%40t %n", ROOT);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->nout, 1);
  EXPECT_STREQ(txt(t, 0), "cb");
  remove_unit(t);
  def_unittype* a = E_input_window(__LINE__, __FILE__, 0, "Alert 0 0 0 0", " Illegal icon! %n %R", ROOT);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->nout, 1);
  EXPECT_EQ(a->out[0]->npins, 0);
  remove_unit(a);

  // A malformed format makes no unit and reports an error.
  int errors = ERRORS_FOUND;
  EXPECT_EQ(E_input_window(__LINE__, __FILE__, 0, "Bad 0 0 0 0", " %Y %d", ROOT), nullptr);
  EXPECT_EQ(ERRORS_FOUND, errors + 1);
}

TEST_F(DialogUnits, ScriptedAnswersFillEntriesAndPressTheButton) {
  def_unittype* w = E_input_window(__LINE__, __FILE__, 0, "Parameters 0 0 0 0", kQuery, ROOT);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->out[0]->npins, 5);
  EXPECT_TRUE(std::isnan(val(w, 2)) || val(w, 2) == VOK_BLANK_ENTRY);
  vok_script_answer("Param*", "0=42 1=\"2*3.5\" 3=\"my unit\" Ok");
  ctrl_unit(W_OPEN, w);
  exec_unit(w);
  EXPECT_EQ(val(w, 0), 42);
  EXPECT_STREQ(txt(w, 1), "42");
  EXPECT_EQ(val(w, 1), 7);
  EXPECT_STREQ(txt(w, 2), "2*3.5");  // the text as typed, the value evaluated
  EXPECT_EQ(val(w, 2), VOK_BLANK_ENTRY);  // optional entry left blank
  EXPECT_STREQ(txt(w, 4), "my unit");
  EXPECT_EQ(val(w, 3), 0);  // Cancel
  EXPECT_EQ(val(w, 4), 1);  // Ok
  EXPECT_EQ(WARNINGS_FOUND, warnings_);

  // Values outside the range and refused texts leave the entry; the answer goes on.
  vok_script_answer("Parameters", "1=11 0=\"2.5\" Cancel");
  exec_unit(w);
  EXPECT_EQ(val(w, 1), 10);   // clamped to the range
  EXPECT_EQ(val(w, 0), 42);   // 2.5 is no integer
  EXPECT_EQ(val(w, 4), 0);    // buttons reset for this run
  EXPECT_EQ(val(w, 3), 1);
  EXPECT_GT(WARNINGS_FOUND, warnings_);

  // With the reset off, a button stays pressed until the caller clears it.
  vok_disable_button_reset(1);
  vok_script_answer("*", "Ok");
  exec_unit(w);
  EXPECT_EQ(val(w, 3), 1);
  EXPECT_EQ(val(w, 4), 1);
  vok_disable_button_reset(0);
  remove_unit(w);
}

namespace {
// An editor-like filter: "@0" stands for 3, then the runtime's filter evaluates.
std::vector<std::pair<std::string, char>> g_filtered;
int at0_filter(const char* t, char slot, float* value) {
  g_filtered.emplace_back(t, slot);
  std::string s = t;
  for (size_t p; (p = s.find("@0")) != std::string::npos;) s.replace(p, 2, "3");
  if (s == "refused") return 0;
  return vok_default_filter(s.c_str(), slot, value);
}
}  // namespace

TEST_F(DialogUnits, InstalledFilterTakesEveryTypedTextWithItsSlot) {
  def_unittype* w = E_input_window(__LINE__, __FILE__, 0, "Filtered 0 0 0 0", kQuery, ROOT);
  ASSERT_NE(w, nullptr);
  g_filtered.clear();
  EXPECT_EQ(set_vok_inputfilter(at0_filter), nullptr);
  vok_script_answer("Filtered", "0=\"@0*2\" 1=\"@0+0.5\" 2=\"\" 3=\"my @0\" Ok");
  exec_unit(w);
  EXPECT_EQ(val(w, 0), 6);
  EXPECT_EQ(val(w, 1), 3.5f);
  EXPECT_EQ(val(w, 2), VOK_BLANK_ENTRY);
  EXPECT_STREQ(txt(w, 1), "@0*2");  // the text stays as typed
  EXPECT_STREQ(txt(w, 4), "my @0");
  const std::vector<std::pair<std::string, char>> want = {{"@0*2", 'i'}, {"@0+0.5", 'f'}, {"", 'g'}, {"my @0", 't'}};
  EXPECT_EQ(g_filtered, want);
  // A refused text leaves the value; the answer goes on.
  int warned = WARNINGS_FOUND;
  vok_script_answer("Filtered", "0=\"refused\" Ok");
  exec_unit(w);
  EXPECT_EQ(val(w, 0), 6);
  EXPECT_GT(WARNINGS_FOUND, warned);
  // Switched off, the previous filter comes back and the runtime's own evaluates.
  EXPECT_EQ(set_vok_inputfilter(nullptr, nullptr), reinterpret_cast<void*>(&at0_filter));
  EXPECT_EQ(vok_inputfilter(), nullptr);
  g_filtered.clear();
  vok_script_answer("Filtered", "0=\"@0*2\" 1=\"4*2\" Ok");
  exec_unit(w);
  EXPECT_EQ(val(w, 0), 6);  // "@0*2" does not evaluate
  EXPECT_EQ(val(w, 1), 8);
  EXPECT_TRUE(g_filtered.empty());
  remove_unit(w);
}

TEST_F(DialogUnits, NoAnswerLeftMeansCancelAndAWarning) {
  def_unittype* w = E_input_window(__LINE__, __FILE__, 0, "Exit 0 0 0 0",
                                   "  Quit Zel: Are you sure? %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", ROOT);
  int before = vok_script_unanswered();
  // The editor's loop: until Cancel or Ok is nonzero. It must end.
  vok_disable_button_reset(1);
  for (int pass = 0; pass < 3 && val(w, 0) == 0 && val(w, 1) == 0; ++pass) exec_unit(w);
  vok_disable_button_reset(0);
  EXPECT_EQ(val(w, 0), 1);
  EXPECT_EQ(val(w, 1), 0);
  EXPECT_EQ(vok_script_unanswered(), before + 1);
  EXPECT_EQ(WARNINGS_FOUND, warnings_ + 1);
  remove_unit(w);
  // With Cancel masked (a new icon's parameters) the answer is Ok.
  w = E_input_window(__LINE__, __FILE__, 0, "Exit 0 0 0 0",
                     "  Quit Zel: Are you sure? %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", ROOT);
  vok_mask_button(w, "Cancel", 1);
  vok_disable_button_reset(1);
  for (int pass = 0; pass < 3 && val(w, 0) == 0 && val(w, 1) == 0; ++pass) exec_unit(w);
  vok_disable_button_reset(0);
  vok_mask_button(w, "Cancel", 0);
  EXPECT_EQ(val(w, 0), 0);
  EXPECT_EQ(val(w, 1), 1);
  remove_unit(w);

  // A modal window with a return button ends too; an info box answers its button.
  def_unittype* r = E_input_window(__LINE__, __FILE__, 0, "Prefs 0 0 0 0", " Steps %1i %n %R%l`Ok%H", ROOT);
  exec_unit(r);
  remove_unit(r);
  def_unittype* i = vok_info_box(" Select location in %n  circuit window! ");
  ASSERT_NE(i, nullptr);
  exec_unit(i);
  EXPECT_EQ(val(i, 0), 1);
  remove_unit(i);
  EXPECT_EQ(vok_script_unanswered(), before + 4);
}

TEST_F(DialogUnits, RadioGroupsChoicesAndHotKeys) {
  def_unittype* w = E_input_window(__LINE__, __FILE__, 0, "Save_As 0 0 0 0", kSave, ROOT);
  // Entry numbers count every entry: 0 the file name, 1 Entire, 2 Displayed, 3 Gzip, 4 the data choice.
  vok_script_answer("Save_As", "2=1 4=\"Separate *.vok file\" 0=\"new.VOK\" Save");
  exec_unit(w);
  EXPECT_EQ(val(w, 0), 0);  // Displayed chosen: Entire goes off
  EXPECT_EQ(val(w, 1), 1);
  EXPECT_EQ(val(w, 3), 1);
  EXPECT_EQ(val(w, 6), 1);
  EXPECT_STREQ(txt(w, 1), "new.VOK");
  vok_script_answer("Save_As", "2=0 G");  // the last toggle of a plain group cannot go off; hot key of Gzip
  exec_unit(w);
  EXPECT_EQ(val(w, 1), 1);
  EXPECT_EQ(val(w, 2), 0);
  EXPECT_EQ(vok_press_marked_button('o', w, 0), 1);  // "`Ok"
  EXPECT_EQ(val(w, 5), 1);
  EXPECT_EQ(vok_press_marked_button('q', w, 0), 0);
  remove_unit(w);

  // Descending choice: the first alternative is the value 1.
  def_unittype* c = E_input_window(__LINE__, __FILE__, 0, "Code 0 0 0 0",
                                   " %1:0:0:15b%lsep.~*.h-file|no~*.h-file %[%d%l`Cancel %d%l`Ok%]%H ", ROOT);
  EXPECT_EQ(val(c, 0), 0);
  vok_script_answer("Code", "0=\"sep. *.h-file\" Ok");
  exec_unit(c);
  EXPECT_EQ(val(c, 0), 1);
  remove_unit(c);
}

TEST_F(DialogUnits, PinsAndWidgetsThroughCtrlCodes) {
  def_unittype* w = E_input_window(__LINE__, __FILE__, 0, "Prefs 0 0 0 0", kQuery, ROOT);
  // The editor writes pins and asks the widgets to follow.
  *static_cast<float*>(w->out[0]->pins[1]->val) = 4;
  VokOutStrCpy(w, 2, 0, "4");
  VokOutStrCpy(w, 4, 0, "typed by the editor");
  ctrl_unit(T_GETPINS, w);
  // A copy has the same format and values; changing it leaves the original.
  def_unittype* c = copy_of_input_window(w, 0, 0, ROOT);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c, w);
  EXPECT_EQ(val(c, 1), 4);
  EXPECT_STREQ(txt(c, 4), "typed by the editor");
  vok_script_answer("Prefs", "1=\"9\" Ok");
  exec_unit(c);
  EXPECT_EQ(val(c, 1), 9);
  EXPECT_EQ(val(w, 1), 4);
  // Pins overwritten behind the widgets' back come back with T_SETPINS.
  *static_cast<float*>(c->out[0]->pins[1]->val) = -5;
  ctrl_unit(T_SETPINS, c);
  EXPECT_EQ(val(c, 1), 9);
  vok_input_wdw_strcpy(c, 4, "a much longer text than the twenty characters of the entry");
  EXPECT_STREQ(txt(c, 4), "a much longer text than the twenty characters of the entry");
  swap_wdw_qentries(w, c);
  EXPECT_EQ(val(w, 1), 9);
  EXPECT_EQ(val(c, 1), 4);
  EXPECT_EQ(ctrl_unit(W_GETWID, w), -1);  // headless: no window
  ctrl_unit(W_OPEN, w);
  EXPECT_EQ(vok_input_window_is_open(w), 1);
  ctrl_unit(W_CLOSE, w);
  EXPECT_EQ(vok_input_window_is_open(w), 0);
  vok_set_input_wdw_title(w, "ALL CHANGES IGNORED! [by-ref unit]");
  vok_script_answer("ALL CHANGES*", "Cancel");
  exec_unit(w);
  EXPECT_EQ(val(w, 3), 1);
  remove_unit(c);
  remove_unit(w);
}

TEST_F(DialogUnits, EntryValuesAsTextRoundTripAndMismatchIsAnError) {
  def_unittype* w = E_input_window(__LINE__, __FILE__, 0, "Parameters 0 0 0 0", kQuery, ROOT);
  vok_script_answer("Parameters", "0=7 3=\"with \\\"quotes\\\" and \\\\\" Ok");
  exec_unit(w);
  char* buf = nullptr;
  size_t len = 0;
  FILE* fp = open_memstream(&buf, &len);
  ASSERT_EQ(vok_fprintf_input_window(fp, 0, w), 0);
  std::fprintf(fp, "after\n");
  std::fclose(fp);
  std::string text(buf, len);
  std::free(buf);
  EXPECT_NE(text.find("------\nafter\n"), std::string::npos) << text;

  def_unittype* r = E_input_window(__LINE__, __FILE__, 0, "Parameters 0 0 0 0", kQuery, ROOT);
  fp = fmemopen(text.data(), text.size(), "r");
  ASSERT_EQ(vok_fscanf_input_window(fp, 0, r), 0);
  char rest[16] = "";
  ASSERT_NE(std::fgets(rest, sizeof rest, fp), nullptr);
  EXPECT_STREQ(rest, "after\n");  // the block ends where it says
  std::fclose(fp);
  EXPECT_EQ(val(r, 0), 7);
  EXPECT_STREQ(txt(r, 4), "with \"quotes\" and \\");

  // A window of another format refuses the block with an error and stays unchanged.
  def_unittype* o = E_input_window(__LINE__, __FILE__, 0, "Other 0 0 0 0", " %t %t %t %t %t %t ", ROOT);
  int errors = ERRORS_FOUND;
  fp = fmemopen(text.data(), text.size(), "r");
  EXPECT_EQ(vok_fscanf_input_window(fp, 0, o), -1);
  std::fclose(fp);
  EXPECT_EQ(ERRORS_FOUND, errors + 1);
  EXPECT_STREQ(static_cast<const char*>(o->out[0]->pins[0]->val), "");

  // Through the unit's own save and load methods.
  fp = tmpfile();
  ASSERT_GE(w->save(fp, w), 0);
  std::rewind(fp);
  *static_cast<float*>(r->out[0]->pins[0]->val) = 0;
  EXPECT_GE(r->load(fp, r), 0);
  std::fclose(fp);
  EXPECT_EQ(val(r, 0), 7);

  buf = nullptr;
  fp = open_memstream(&buf, &len);
  vok_fprintf_input_window_var(fp, 0, w);
  std::fclose(fp);
  std::string var(buf, len);
  std::free(buf);
  EXPECT_EQ(var.substr(0, 12), "@0    = 7\n@1");
  EXPECT_NE(var.find("@3    = \"with \\\"quotes\\\" and \\\\\"\n"), std::string::npos) << var;
  EXPECT_NE(var.find("\n------\n"), std::string::npos);
  remove_unit(o);
  remove_unit(r);
  remove_unit(w);
}

namespace {

std::string entries_text(def_unittype* w) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* fp = open_memstream(&buf, &len);
  vok_fprintf_input_window(fp, 0, w);
  std::fclose(fp);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

int read_entries(def_unittype* w, std::string block) {
  FILE* fp = fmemopen(block.data(), block.size(), "r");
  int rc = vok_fscanf_input_window(fp, 0, w);
  std::fclose(fp);
  return rc;
}

// Every pin of the entry fields: values and texts.
std::string pins_text(def_unittype* w) {
  std::string s;
  for (int f = 0; f < w->nout; ++f)
    for (int k = 0; k < w->out[f]->npins; ++k) {
      const vok_pin* p = w->out[f]->pins[k];
      s += p->type == 't' ? std::string(static_cast<const char*>(p->val)) : std::to_string(*static_cast<float*>(p->val));
      s += '|';
    }
  return s;
}

}  // namespace

// A dialog's model (entries, back end) is made from its pins on first use,
// and a dialog without a model may drop its pins (cold) until something
// needs them. What a circuit's Load and save call works on the pins alone or
// on the cold record, and the model or pins made later hold what a dialog
// made at once holds after the same calls.
TEST_F(DialogUnits, ModelMadeOnFirstUseHoldsWhatThePinsSay) {
  def_unittype* lazy = E_input_window(__LINE__, __FILE__, 0, "Query 1 2 3 4", kQuery, ROOT);
  def_unittype* eager = E_input_window(__LINE__, __FILE__, 0, "Query 1 2 3 4", kQuery, ROOT);
  def_unittype* cold = E_input_window(__LINE__, __FILE__, 0, "Query 1 2 3 4", kQuery, ROOT);
  ASSERT_NE(vokdlg::dialog_of(eager), nullptr);
  EXPECT_EQ(vokdlg::built_dialog_of(lazy), nullptr);
  const std::string stored =
      "v 7\nt \"7\"\nv 2.5\nt \"1+1.5\"\nv -1e+30\nt \"\"\nt \"a text longer than the twenty characters\"\n"
      "v 0\nv 1\n------\n";
  std::map<def_unittype*, std::string> copies;  // pins of each dialog's copy
  // Each step, and whether a cold dialog stays cold through it.
  struct Step {
    const char* what;
    bool stays_cold;
    std::function<void(def_unittype*)> run;
  };
  const std::vector<Step> steps = {
      {"values read from a file", true,
       [&](def_unittype* w) {
         EXPECT_EQ(read_entries(w, stored), 0);
         EXPECT_STREQ(vok_dialog_text(w, 4), "a text longer than t");  // cut to the entry's 20 characters
       }},
      {"a block of another format", true, [&](def_unittype* w) { EXPECT_EQ(read_entries(w, "v 1\n------\n"), -1); }},
      {"moved", true, [](def_unittype* w) { vok_move_input_window(w, 30, 40); }},
      {"retitled", true, [](def_unittype* w) { vok_set_input_wdw_title(w, "Renamed"); }},
      {"texts read without pins", true,
       [](def_unittype* w) {
         EXPECT_EQ(vok_dialog_entry_fields(w), 5);
         EXPECT_STREQ(vok_dialog_text(w, 4), "a text longer than t");
         EXPECT_EQ(vok_dialog_text(w, 0), nullptr);
         EXPECT_EQ(vok_dialog_text(w, 5), nullptr);
       }},
      {"pins written and fetched", false,
       [](def_unittype* w) {
         *static_cast<float*>(vok_dialog_pins(w)->out[0]->pins[0]->val) = 12;
         VokOutStrCpy(w, 1, 0, "12");
         VokOutStrCpy(w, 4, 0, "edited");
         ctrl_unit(T_GETPINS, w);
       }},
      {"pins reached by the core's own calls", false,
       [](def_unittype* w) {
         *vok_out_cell(w, 0, 1) = 3.5f;
         VokOutStrCpy(w, 2, 0, "3.5");
         ctrl_unit(T_GETPINS, w);
       }},
      {"copied", true,
       [&](def_unittype* w) {
         def_unittype* c = copy_of_input_window(w, 0, 0, ROOT);
         ASSERT_NE(c, nullptr);
         EXPECT_EQ(entries_text(c), entries_text(w));
         copies[w] = pins_text(c);
         if (w->nout) EXPECT_EQ(pins_text(c), pins_text(w));
         vok_script_answer("Renamed", "0=\"5\" Ok");
         exec_unit(c);
         EXPECT_EQ(val(c, 0), 5);
         if (w->nout) EXPECT_EQ(val(w, 0), 12);
         remove_unit(c);
       }},
      {"ctrl codes of a closed dialog", true,
       [](def_unittype* w) {
         ctrl_unit(T_SETPINS, w);
         ctrl_unit(W_REDRAW, w);
         ctrl_unit(W_CLOSE, w);
         EXPECT_EQ(vok_input_window_is_open(w), 0);
       }},
      {"written by its own save method", true,
       [](def_unittype* w) {
         FILE* fp = tmpfile();
         ASSERT_GE(w->save(fp, w), 0);
         std::fclose(fp);
       }},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(vok_dialog_drop_pins(cold), 1) << step.what;
    EXPECT_EQ(cold->nout, 0) << step.what;
    step.run(lazy);
    step.run(eager);
    step.run(cold);
    EXPECT_EQ(vokdlg::built_dialog_of(lazy), nullptr) << step.what;
    EXPECT_EQ(vokdlg::built_dialog_of(cold), nullptr) << step.what;
    EXPECT_EQ(vok_dialog_is_cold(cold), step.stays_cold ? 1 : 0) << step.what;
    EXPECT_EQ(entries_text(lazy), entries_text(eager)) << step.what;
    EXPECT_EQ(entries_text(cold), entries_text(eager)) << step.what;
    EXPECT_EQ(pins_text(lazy), pins_text(eager)) << step.what;
    EXPECT_EQ(pins_text(vok_dialog_pins(cold)), pins_text(eager)) << step.what;
  }
  EXPECT_EQ(val(eager, 0), 12);
  EXPECT_EQ(val(eager, 1), 3.5f);
  EXPECT_EQ(copies[cold], copies[eager]);
  EXPECT_EQ(copies[lazy], copies[eager]);
  // A dialog with a model, or pins of another shape, keeps its pins.
  EXPECT_EQ(vok_dialog_drop_pins(eager), 0);
  VokOutStrCpy(lazy, 4, 0, "a text far longer than the twenty characters of its buffer");
  EXPECT_EQ(vok_dialog_drop_pins(lazy), 0);
  VokOutStrCpy(lazy, 4, 0, "edited");

  EXPECT_EQ(vok_dialog_drop_pins(cold), 1);
  vokdlg::Dialog* l = vokdlg::dialog_of(lazy);
  vokdlg::Dialog* e = vokdlg::dialog_of(eager);
  vokdlg::Dialog* c = vokdlg::dialog_of(cold);
  ASSERT_NE(l, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(vok_dialog_is_cold(cold), 0);
  for (vokdlg::Dialog* d : {l, c}) {
    EXPECT_EQ(d->title, "Renamed");
    EXPECT_EQ(std::make_pair(d->x, d->y), std::make_pair(30, 40));
    EXPECT_EQ(std::make_pair(d->w, d->h), std::make_pair(e->w, e->h));
    ASSERT_EQ(d->entries.size(), e->entries.size());
    for (size_t k = 0; k < d->entries.size(); ++k) {
      EXPECT_EQ(d->entries[k].value, e->entries[k].value) << k;
      EXPECT_EQ(d->entries[k].text, e->entries[k].text) << k;
    }
  }
  for (int k = 0; k < 3; ++k) vok_script_answer("Renamed", "1=\"6\" Ok");
  exec_unit(lazy);
  exec_unit(eager);
  exec_unit(cold);
  EXPECT_EQ(entries_text(lazy), entries_text(eager));
  EXPECT_EQ(entries_text(cold), entries_text(eager));
  EXPECT_EQ(val(lazy, 1), 6);
  EXPECT_EQ(val(cold, 1), 6);
  EXPECT_EQ(vok_dialog_drop_pins(cold), 0);  // now with a model
  remove_unit(lazy);
  remove_unit(eager);
  remove_unit(cold);
  // A cold dialog goes as it is; an output window's inputs come back too.
  def_unittype* gone = E_input_window(__LINE__, __FILE__, 0, "Query 1 2 3 4", kQuery, ROOT);
  ASSERT_EQ(vok_dialog_drop_pins(gone), 1);
  EXPECT_EQ(remove_unit(gone), 0);
  def_unittype* o = E_output_window(__LINE__, __FILE__, 0, "Show 0 0 0 0", " value %f %n name %10t", ROOT);
  *static_cast<float*>(o->inp[0]->pins[0]->val) = 4.5f;
  VokInpStrCpy(o, 1, 0, "shown");
  ASSERT_EQ(vok_dialog_drop_pins(o), 1);
  EXPECT_EQ(o->ninp, 0);
  EXPECT_EQ(vok_dialog_entry_fields(o), 0);
  EXPECT_EQ(*vok_inp_cell(o, 0, 0), 4.5f);
  EXPECT_STREQ(static_cast<const char*>(o->inp[1]->pins[0]->val), "shown");
  EXPECT_EQ(*static_cast<float*>(o->inp[o->ninp - 2]->pins[0]->val), 1.0f);  // blocking mode kept
  remove_unit(o);
}

TEST_F(DialogUnits, ChoiceBoxViewerAndOutputWindow) {
  def_unittype* c = vok_choice_box(" Delete %b%lse`lected|a`ll units and subunits %n");
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->out[0]->npins, 3);
  vok_script_answer("*", "0=\"all\" Yes");
  exec_unit(c);
  EXPECT_EQ(val(c, 0), 1);
  EXPECT_EQ(val(c, 1), 0);
  EXPECT_EQ(val(c, 2), 1);
  remove_unit(c);

  def_unittype* v = view_text("line 1\nline 2\n", "ManPage: 5 -1 10 10", -30, "%2.3^%n %n %c%l`Ok %>Ctrl-G for Find %n");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(vok_height_of_text_widget(v), 30);
  vok_script_answer("ManPage:", "Ok");
  exec_unit(v);
  EXPECT_EQ(val(v, 0), 1);
  remove_unit(v);

  def_unittype* o = E_output_window(__LINE__, __FILE__, 0, "Show 0 0 0 0", " value %f %n name %10t", ROOT);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->nout, 0);
  ASSERT_EQ(o->ninp, 5);  // numeric input, the two texts, blocking mode, enable
  *static_cast<float*>(o->inp[0]->pins[0]->val) = 3.5f;
  EXPECT_EQ(exec_unit(o), 0);
  EXPECT_EQ(vok_script_unanswered(), vok_script_unanswered());  // an output window asks nothing
  remove_unit(o);
}

TEST_F(DialogUnits, ExternalEditorGetsTheTextFileAsItsOnlyArgument) {
  // The "editor" writes its argument count and first argument into that file.
  char dir[] = "/tmp/vokedXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string ed = std::string(dir) + "/ed";
  FILE* f = std::fopen(ed.c_str(), "w");
  std::fprintf(f, "#!/bin/sh\necho \"$#:$1\" > \"$1\"\n");
  std::fclose(f);
  chmod(ed.c_str(), 0755);
  setenv("MYEDITOR", ed.c_str(), 1);
  std::string out;
  ASSERT_TRUE(vokdlg::edit_externally("// TEMPFILE=*.c\nint x;", &out));
  EXPECT_EQ(out.substr(0, 2), "1:");
  EXPECT_EQ(out.substr(out.size() - 3), ".c\n") << out;
  EXPECT_EQ(access(out.substr(2, out.size() - 3).c_str(), F_OK), -1);  // the temporary file is gone
  // Words of $MYEDITOR are arguments, never shell syntax.
  std::string marker = std::string(dir) + "/marker";
  setenv("MYEDITOR", ("sed -i s/a/b/;touch " + marker).c_str(), 1);
  EXPECT_FALSE(vokdlg::edit_externally("a", &out));
  EXPECT_EQ(access(marker.c_str(), F_OK), -1);
  setenv("MYEDITOR", "sed -i s/old/new/", 1);
  ASSERT_TRUE(vokdlg::edit_externally("old text", &out));
  EXPECT_EQ(out, "new text");
  unsetenv("MYEDITOR");
  EXPECT_FALSE(vokdlg::edit_externally("x", &out));
  std::remove(ed.c_str());
  rmdir(dir);
}

// The Load dialog's browser lists its directory: the working directory at
// first, then the one written into it; subdirectories and the files that
// match the filter of the next selector.
TEST_F(DialogUnits, DirectoryBrowserListsItsDirectoryThroughTheFilter) {
  char tmpl[] = "/tmp/vokdlg-browse-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  for (const char* f : {"b.VOK", "a.VOK.gz", "notes.txt"}) std::fclose(std::fopen((dir + "/" + f).c_str(), "w"));
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
  std::fclose(std::fopen((dir + "/sub/c.VOK").c_str(), "w"));
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  const char* fmt =
      " Load file from directory: %n %1'%78:-32:2:1A%2^%n Filter with : %2'%{*.VOK*%}%66t %n Selected file: %n "
      "%80:1:65t %n %[%0:1:0:10d%l`Cancel %d%l`Ok%]%H";
  def_unittype* w = E_input_window(__LINE__, __FILE__, 0, "Enter: 10 -20 100 50", fmt, ROOT);
  ASSERT_NE(w, nullptr);
  ctrl_unit(W_OPEN, w);
  EXPECT_EQ(std::string(txt(w, 1)), dir + "/\n../\nsub/\na.VOK.gz\nb.VOK");
  vok_input_wdw_strcpy(w, 1, (dir + "/sub/\n").c_str());
  ctrl_unit(T_GETPINS, w);
  EXPECT_EQ(std::string(txt(w, 1)), dir + "/sub/\n../\nc.VOK");
  // Without a filter entry every file is listed.
  def_unittype* all = E_input_window(__LINE__, __FILE__, 0, "Enter: 10 -20 100 50", " %78:-32:2:1A %n %d%l`Ok%H", ROOT);
  ASSERT_NE(all, nullptr);
  ctrl_unit(W_OPEN, all);
  EXPECT_EQ(std::string(static_cast<const char*>(all->out[1]->pins[0]->val)),
            dir + "/\n../\nsub/\na.VOK.gz\nb.VOK\nnotes.txt");
  remove_unit(all);
  remove_unit(w);
  ASSERT_EQ(chdir(cwd), 0);
  for (const char* f : {"b.VOK", "a.VOK.gz", "notes.txt", "sub/c.VOK"}) std::remove((dir + "/" + f).c_str());
  rmdir((dir + "/sub").c_str());
  rmdir(dir.c_str());
}
