// What the editor tells about pins and icons without a display: pin info
// texts (own, of class methods, of a container's field notes), unique ids
// (growth of the map, no reuse after a removal or a load, a move into another
// buffer), the text of a field's values and its one-line description, and
// what an icon offers of parameters and modification.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "canvas/annotations.h"
#include "canvas/draw.h"
#include "canvas/hot_zones.h"
#include "canvas/windows.h"
#include "model/class_methods.h"
#include "model/field_values.h"
#include "model/icon_types.h"
#include "model/icons.h"
#include "model/move_icons.h"
#include "model/pin_info.h"
#include "shell/circuit_file.h"
#include "shell/circuits.h"
#include "shell/load.h"
#include "zel_test_util.h"

namespace {

// Builds icons inside guRootIcon without a display and checks what the editor reports about them.
// Icons come either from a type of the test folder, whose creation dialog is answered by script,
// or from Unit, which wraps a unit made from field descriptors. Tests on saving and loading pass
// the circuit as text from SavedCircuit to Load, sometimes changed in between. Several circuit
// buffers exist side by side; TearDown empties buffer 0 only, so a test that fills another one
// must clear it itself.
class PinInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    zt::SetUpEditor();
    ASSERT_NE(zt::LoadTestFolder(), nullptr);
    // Each test starts without scripted answers left from before.
    vok_script_clear();
  }
  void TearDown() override {
    // Back to buffer 0 first, since guRootIcon is used for the current circuit and a test may have
    // ended in another buffer.
    ZelSetCurrentCircuit(0);
    while (guRootIcon->last) RemoveUnit(guRootIcon->last);
    // A test may have set this to the Circuit window, and pin info depends on it.
    gpsCurrentIconWdw = nullptr;
  }
  static unitptr Make(const char* type, const char* answer = "Ok") {
    // The answer must be in place before icon_unit runs, because the creation dialog asks for it
    // at once. It lists entries by number and then the button, as in "0=8 Ok".
    vok_script_answer("Create_Unit*", answer);
    return icon_unit(100, 200, type, nullptr, nullptr, nullptr, guRootIcon);
  }
  // The circuit shown, as the Save command writes it.
  static std::string SavedCircuit() {
    // Static, so all calls share one directory and each save replaces the one before.
    static std::string dir = zt::TempDir("pininfo");
    std::string path = dir + "/saved";
    EXPECT_EQ(ZelSaveCircuitTo(guRootIcon, path.c_str(), "W", 0), 1);
    // The path is passed to the save without a suffix, but the file to read carries ".VOK". If it
    // cannot be opened, the result is an empty string.
    FILE* f = std::fopen((path + ".VOK").c_str(), "r");
    std::string text;
    for (int c; f && (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    if (f) std::fclose(f);
    return text;
  }
  // Taken by value: fmemopen wants a writable buffer, and the copy lives until the stream is
  // closed. A failed ASSERT leaves only this helper, not the calling test.
  static void Load(std::string text) {
    FILE* fp = fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(fp, nullptr);
    load_icon_unit(fp, guRootIcon);
    std::fclose(fp);
  }
  // An icon without type around a unit of the given fields.
  static unitptr Unit(std::vector<const char*> in, std::vector<const char*> out) {
    // primitive_unit3 takes arrays of char*, so the descriptors are put into such arrays; they
    // still point to string literals.
    std::vector<char*> i, o;
    for (const char* d : in) i.push_back(const_cast<char*>(d));
    for (const char* d : out) o.push_back(const_cast<char*>(d));
    // The unit goes into the root's wrapped unit and its icon into the root icon, so both trees
    // keep the same structure.
    unitptr u = primitive_unit3(static_cast<int>(i.size()), i.data(), static_cast<int>(o.size()), o.data(),
                                ZelWrappedUnit(guRootIcon));
    return icon_unit(100, 100, nullptr, nullptr, nullptr, u, guRootIcon);
  }
};

TEST_F(PinInfo, TextsAreKeptByPinSideAndMethod) {
  unitptr icon = Unit({"s1"}, {"s1"});
  // The texts are first collected without an icon; ZelInstallInfoForIcon then attaches them to the
  // one it is given.
  INFO_FOR_INP(0, "first %d", 1);
  INFO_FOR_INP(0, "second");  // the same key: replaces
  INFO_FOR_OUT(3, "out three");
  INFO_FOR_INP(3, "in three");
  ZelInstallInfoForIcon(icon);
  PinInfoRecord* p = ZelIconRecord(icon)->pin_info;
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->text_count, 3);
  EXPECT_EQ(p->text_capacity, 3);  // shrunk to its count
  // Without a method the key is twice the pin number, plus 1 for an output: input 0 gives 0,
  // output 3 gives 7, input 3 gives 6. The replaced text keeps its first place.
  EXPECT_EQ(std::vector<int>(p->keys, p->keys + 3), (std::vector<int>{0, 7, 6}));
  EXPECT_STREQ(ZelGetInfoFor(0, 0, icon), "second");
  EXPECT_STREQ(ZelGetInfoFor(3, 1, icon), "out three");
  EXPECT_STREQ(ZelGetInfoFor(3, 0, icon), "in three");
  EXPECT_EQ(ZelGetInfoFor(0, 1, icon), nullptr);
  // An icon whose constructor gave no texts has none.
  unitptr bare = Unit({"s1"}, {});
  // The first install used up the collected texts, so this icon gets no record at all instead of
  // the earlier texts.
  ZelInstallInfoForIcon(bare);
  EXPECT_EQ(ZelIconRecord(bare)->pin_info, nullptr);
  EXPECT_EQ(ZelGetInfoFor(0, 0, bare), nullptr);
}

TEST_F(PinInfo, MethodTextsBelongToTheMethodIconsOfTheClass) {
  unitptr klass = Make("klass", "0=3 Ok");
  ASSERT_NE(klass, nullptr);
  // The method name holds for the texts that follow, until nullptr switches back to the class
  // itself.
  SET_INFO_FOR_METHOD("m1");
  INFO_FOR_OUT(0, "m1 result");
  SET_INFO_FOR_METHOD(nullptr);
  INFO_FOR_INP(0, "class input");
  ZelInstallInfoForIcon(klass);
  unitptr m1 = nullptr, m2 = nullptr;
  // The method icons are found among the class icon's children by the names of their wrapped
  // units. A child may have no unit, hence the test of w.
  for (unitptr s = klass->first; s; s = s->next) {
    unitptr w = ZelWrappedUnit(s);
    if (w && std::strcmp(w->name, "m1") == 0) m1 = s;
    if (w && std::strcmp(w->name, "m2") == 0) m2 = s;
  }
  ASSERT_NE(m1, nullptr);
  ASSERT_NE(m2, nullptr);
  EXPECT_STREQ(ZelGetInfoFor(0, 1, m1), "m1 result");
  EXPECT_EQ(ZelGetInfoFor(0, 1, m2), nullptr);       // no texts for that method
  EXPECT_EQ(ZelGetInfoFor(0, 1, klass), nullptr);    // not the class's own pins
  EXPECT_STREQ(ZelGetInfoFor(0, 0, klass), "class input");
}

TEST_F(PinInfo, AContainerPinTellsTheTitleOfTheNoteOnItsField) {
  // A container with two input fields and two variables.
  unitptr w = void_unit(2, 0, ZelWrappedUnit(guRootIcon));
  w->exec = vok_exec_void_unit;
  unitptr c = icon_unit(0, 0, nullptr, nullptr, nullptr, w, guRootIcon);
  // Gives the container two text entries, a and b. Their values are outputs 1 and 2 of the dialog,
  // so @0 in a note stands for "east" and @1 for "north".
  zt::GiveUserDialog(c, " a %40t %n b %40t %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", {"a", "b"});
  IconRecord* r = ZelIconRecord(c);
  VokOutStrCpy(r->user_dialog, 1, 0, "east");
  VokOutStrCpy(r->user_dialog, 2, 0, "north");
  ASSERT_EQ(w->ninp, 2);
  IconWindow* cw = &gasIconWdw[ZEL_WDW_CIRCUIT];
  unitptr shown = cw->shown;
  // The position of the field is asked for while the container is the one shown in the Circuit
  // window; the former content is put back right after.
  cw->shown = c;
  gpsCurrentIconWdw = cw;
  float x, y;
  ASSERT_TRUE(getFieldPos(c, w->inp[1], &x, &y));
  cw->shown = shown;
  unitptr notes = annotation_unit(c);
  AnnotationRecord* rec = ZelAnnotationRecord(notes);
  ZelAppendNote(rec, 300, 300, 0, "elsewhere", "");
  // This note sits exactly on input 1, the other one away from it, so the lookup has to choose by
  // position and not by order.
  ZelAppendNote(rec, static_cast<int>(x), static_cast<int>(y), 0, "speed to @1 and @0", "");
  EXPECT_STREQ(ZelGetInfoFor(1, 0, c), "speed to north and east");
  EXPECT_EQ(ZelGetInfoFor(0, 0, c), nullptr);  // no note on field 0
  EXPECT_EQ(ZelGetInfoFor(1, 1, c), nullptr);
  // The lookup must leave the window's content as it found it.
  EXPECT_EQ(cw->shown, shown);
  gpsCurrentIconWdw = nullptr;  // the Circuit window must be the current one
  EXPECT_EQ(ZelGetInfoFor(1, 0, c), nullptr);
}

TEST_F(PinInfo, IdsComeFromAMapThatGrowsAndAreNeverGivenTwice) {
  unitptr a = Make("texts");
  ASSERT_NE(a, nullptr);
  // The id map belongs to the type, with one length per circuit buffer; index 0 is buffer 0.
  IconDefRuntime* rt = ZelTypeRecordOf(ZelIconRecord(a)->def);
  int first = ZelIconRecord(a)->unique_id;
  ASSERT_GE(first, 1);
  // Ids up to 800 fill the 100 bytes; the 801st grows the map.
  for (int id = first + 1; id <= 800; ++id) ASSERT_EQ(ZelSetIconId(a), id);
  // One bit per id: 100 bytes hold 8 * 100 = 800 ids, and id 801 doubles the map to 200 bytes.
  // Asking again for the same icon does not give its old id back, which lets one icon use them all
  // up.
  EXPECT_EQ(rt->idmap_len[0], 100);
  EXPECT_EQ(ZelSetIconId(a), 801);
  EXPECT_EQ(rt->idmap_len[0], 200);
  // A removed icon's id stays taken.
  unitptr b = Make("texts");
  int b_id = ZelIconRecord(b)->unique_id;
  EXPECT_EQ(b_id, 802);
  // Removing the icon leaves its bit set, so the next icon gets 803 and not 802 again.
  RemoveUnit(b);
  unitptr c = Make("texts");
  EXPECT_EQ(ZelIconRecord(c)->unique_id, 803);
}

TEST_F(PinInfo, IdsReadFromAFileAreNotRepeated) {
  // A circuit saved from buffer 1 with ids 1, 3 and 4000, read into buffer 2.
  ZelSetCurrentCircuit(1);
  const int ids[] = {1, 3, 4000};
  // Writes the ids straight into the records, past the map, to get gaps in the saved file.
  for (int id : ids) ZelIconRecord(Make("no_op", "0=1 Ok"))->unique_id = id;
  std::string text = SavedCircuit();
  while (guRootIcon->last) RemoveUnit(guRootIcon->last);
  ZelSetCurrentCircuit(2);
  Load(text);
  ASSERT_EQ(NumSubiconsOf(guRootIcon), 3);
  EXPECT_EQ(ZelIconRecord(guRootIcon->last)->unique_id, 4000);
  std::vector<int> made;
  for (int k = 0; k < 2; ++k) made.push_back(ZelIconRecord(Make("no_op", "0=1 Ok"))->unique_id);
  // Loading marks 1, 3 and 4000 as taken, and new icons get the lowest free ids: first 2, then, as
  // 3 is taken, 4.
  EXPECT_EQ(made, (std::vector<int>{2, 4}));
  IconDefRuntime* rt = ZelTypeRecordOf(ZelIconRecord(guRootIcon->first)->def);
  // Id 4000 is the last bit of byte 500, so the map of buffer 2 needs at least that many bytes.
  EXPECT_GE(rt->idmap_len[2], 500);  // the map grew to hold id 4000
  while (guRootIcon->last) RemoveUnit(guRootIcon->last);
}

TEST_F(PinInfo, IconsMovedIntoAnotherBufferTakeItsIds) {
  unitptr c = zt::MakeContainerIcon(guRootIcon, nullptr, {});
  vok_script_answer("Create_Unit*", "Ok");
  unitptr inner = icon_unit(10, 10, "texts", nullptr, nullptr, nullptr, c);
  unitptr outer = Make("texts");
  ASSERT_NE(inner, nullptr);
  ASSERT_NE(outer, nullptr);
  ZelSetCurrentCircuit(3);
  unitptr mine = Make("texts");
  // The id the moved icons must avoid. It is 1 only as long as no icon of this type had an id in
  // buffer 3 before.
  ASSERT_EQ(ZelIconRecord(mine)->unique_id, 1);
  ZelSetCurrentCircuit(0);
  // For a container the icons inside are renumbered: inner takes 2, the next free id of buffer 3.
  // The call for outer then gets 3, so the order of the two calls matters.
  ZelAdaptIconIdsForNewCircuit(c, 0, 3);
  ZelAdaptIconIdsForNewCircuit(outer, 0, 3);
  EXPECT_EQ(ZelIconRecord(inner)->unique_id, 2);
  EXPECT_EQ(ZelIconRecord(outer)->unique_id, 3);
  ZelAdaptIconIdsForNewCircuit(outer, 0, 7);  // no such buffer: unchanged
  EXPECT_EQ(ZelIconRecord(outer)->unique_id, 3);
  // TearDown does not reach buffer 3, so its icon is removed here.
  ZelSetCurrentCircuit(3);
  RemoveUnit(mine);
}

TEST_F(PinInfo, SubIconsFollowTheUnitsOfTheirContainer) {
  unitptr c = zt::MakeContainerIcon(guRootIcon, nullptr, {});
  unitptr w = ZelWrappedUnit(c);
  unitptr a = icon_unit(0, 0, nullptr, nullptr, nullptr, void_unit(0, 0, w), c);
  unitptr b = icon_unit(0, 0, nullptr, nullptr, nullptr, void_unit(0, 0, w), c);
  // The right units are noted before the records are spoiled; they are what the update must
  // restore.
  unitptr ua = ZelWrappedUnit(a), ub = ZelWrappedUnit(b);
  unitptr deep = icon_unit(0, 0, nullptr, nullptr, nullptr, void_unit(0, 0, ua), a);
  unitptr ud = ZelWrappedUnit(deep);
  // A rebuilt container: the icons point at the wrong units.
  ZelIconRecord(a)->wrapped = ub;
  ZelIconRecord(b)->wrapped = ua;
  ZelIconRecord(deep)->wrapped = nullptr;
  // Icons and units were made in the same order, which allows pairing them again. The inner level
  // depends on the outer one: the unit of deep lies in ua, so it is found only when a points to ua
  // again.
  ZelCheckAndUpdateSubIcons(c);
  EXPECT_EQ(ZelWrappedUnit(a), ua);
  EXPECT_EQ(ZelWrappedUnit(b), ub);
  EXPECT_EQ(ZelWrappedUnit(deep), ud);
}

// The texts of a field's values.
TEST_F(PinInfo, FieldValuesAreCutToTheirBeginningAndEnd) {
  unitptr icon = Unit({"s1", "s1f6", "t60"}, {"f4", "f9", "s12", "<F>"});
  unitptr u = ZelWrappedUnit(icon);
  *static_cast<float*>(u->inp[0]->pins[0]->val) = 0.5f;
  // In "s1f6" the single scalar is pin 0 and the six floats are pin 1, whereas "s12" below has
  // twelve pins of one value each.
  for (int k = 0; k < 6; ++k) static_cast<float*>(u->inp[1]->pins[1]->val)[k] = static_cast<float>(k);
  std::string fifty;
  for (int k = 0; k < 50; ++k) fifty += static_cast<char>('a' + k % 26);
  VokInpStrCpy(u, 2, 0, fifty.c_str());
  for (int k = 0; k < 4; ++k) static_cast<float*>(u->out[0]->pins[0]->val)[k] = 0.25f * static_cast<float>(k);
  for (int k = 0; k < 9; ++k) static_cast<float*>(u->out[1]->pins[0]->val)[k] = static_cast<float>(k);
  for (int k = 0; k < 12; ++k) *static_cast<float*>(u->out[2]->pins[k]->val) = static_cast<float>(k);
  // On the heap because vok_reassign makes it the value of the dynamic output 3, with length 3;
  // the test does not free it afterwards.
  float* dyn = static_cast<float*>(std::malloc(3 * sizeof(float)));
  dyn[0] = 1.5f, dyn[1] = 2.5f, dyn[2] = -3;
  vok_reassign(u, 3, 0, 3, dyn);
  // Long lists keep the first five and the last three values: twelve scalars show 0 to 4 and 9 to
  // 11, nine floats 0 to 4 and 6 to 8, and four floats appear whole. A vector beside other pins is
  // cut to three and two. Of the 50 characters the first 30 and the last 15 stay, hence
  // substr(35). A minus sign takes the place of the leading space, as in "-3".
  struct Case {
    vok_field* field;
    std::string text;
  } cases[] = {
      {u->inp[0], "inp_0:  0.5"},
      {u->out[2], "out_2: 12 scalars:\n 0 \n 1 \n 2 \n 3 \n 4 \n ... \n 9 \n 10 \n 11 "},
      {u->out[0], "out_0: float[4]:\n 0 \n 0.25 \n 0.5 \n 0.75 "},
      {u->out[1], "out_1: float[9]:\n 0 \n 1 \n 2 \n 3 \n 4 \n  ... \n 6 \n 7 \n 8 "},
      {u->inp[2], "inp_2: \nt60\n\"" + fifty.substr(0, 30) + "\" .. \"" + fifty.substr(35) + "\""},
      {u->inp[1], "inp_1: \ns1f6\n 0 \n 0  1  2  ..  4  5 "},
      {u->out[3], "out_3: dyn float[3]:\n 1.5 \n 2.5 \n-3 "},
  };
  for (const Case& c : cases) EXPECT_EQ(ZelFieldValuesText(c.field), c.text);
  // A vector pin alone: at most five elements.
  char* v = format_vector(u->out[1]->pins[0]);
  EXPECT_STREQ(v, "\n 0  1  2  ..  7  8 ");
  // The text is allocated for the caller, who has to free it.
  std::free(v);
  char buf[ZEL_ELEMENT_CHARS];
  // The nine elements have the indexes 0 to 8, so 9 is the first one outside and gives an empty
  // text.
  EXPECT_STREQ(format_element(buf, "% d ", u->out[1]->pins[0], 9), "");  // beyond the vector
}

TEST_F(PinInfo, FieldDescriptionsInTheTitle) {
  unitptr icon = Unit({"s7", "s1f6", "t40", "s3"}, {"f10", "<F>"});
  unitptr u = ZelWrappedUnit(icon);
  for (int k = 0; k < 7; ++k) *static_cast<float*>(u->inp[0]->pins[k]->val) = static_cast<float>(k);
  for (int k = 0; k < 3; ++k) *static_cast<float*>(u->inp[3]->pins[k]->val) = static_cast<float>(10 + k);
  for (int k = 0; k < 10; ++k) static_cast<float*>(u->out[0]->pins[0]->val)[k] = static_cast<float>(k) / 2;
  VokInpStrCpy(u, 2, 0, "0123456789abcdefghijklmnopqrstuvwxyzABCDEFG");
  // The title is shorter than the value list: the first four and the last two of seven values,
  // while three values are shown in full.
  EXPECT_EQ(ZelFieldDescription(u->inp[0]), " Input field 0, 7 pins. 0 1 2 3 ... 5 6");
  EXPECT_EQ(ZelFieldDescription(u->inp[3]), " Input field 3, 3 pins. 10 11 12");
  // Fields with a vector beside a scalar or with a dynamic vector are described by their types
  // instead of their values.
  EXPECT_EQ(ZelFieldDescription(u->inp[1]), " Input field 1, 2 pins.Types: s1f6");
  EXPECT_EQ(ZelFieldDescription(u->inp[2]),
            " Input field 2, 1 pins. Value: \"0123456789abcdefghijklmnopqrst..xyzABCDEFG\"");
  // A vector output counts as packed and by elements, not pins, but is cut like the scalars: 0 to
  // 1.5, then 4 and 4.5.
  EXPECT_EQ(ZelFieldDescription(u->out[0]), "packed Output field 0, 10 els:. 0 0.5 1 1.5 ... 4 4.5");
  EXPECT_EQ(ZelFieldDescription(u->out[1]), " Output field 1, 1 pins.Types: <F>");
}

TEST_F(PinInfo, ParametersAndModificationOnOffer) {
  unitptr scaled = Make("scaled", "0=8 Ok");
  unitptr probe = Make("probe", "0=1 1=\"p\" 2=0 Ok");
  ASSERT_NE(scaled, nullptr);
  ASSERT_NE(probe, nullptr);
  unitptr plain = Unit({"s1"}, {});
  EXPECT_EQ(IconHasParameters(scaled), 1);  // a numeric entry
  EXPECT_EQ(IconHasParameters(probe), 0);   // Cancel and Ok only
  EXPECT_EQ(IconHasParameters(plain), 0);
  EXPECT_EQ(ZelIconAllowsModify(scaled), 1);
  EXPECT_EQ(ZelIconAllowsModify(plain), 0);
  // A stand-in for an unknown type can be modified.
  std::string text = SavedCircuit();
  // The new unit goes in front of the end mark, so it is read as the last one of the circuit and
  // is found at guRootIcon->last.
  size_t at = text.find("\n##_____END_OF_CIRCUIT_____");
  ASSERT_NE(at, std::string::npos);
  text.insert(at, "\nBEGIN mystery_unit {  %200,120  #\nINTERFACE:   {s1}{}\n------\nENDOF mystery_unit }\n#\n");
  while (guRootIcon->last) RemoveUnit(guRootIcon->last);
  // Messages are captured only while the circuit with the unknown type is loaded.
  zt::CaptureMessages();
  Load(text);
  zt::ReleaseMessages();
  unitptr dummy = guRootIcon->last;
  ASSERT_TRUE(isDummyIcon(dummy));
  EXPECT_EQ(ZelIconAllowsModify(dummy), 1);
}

}  // namespace
