// Circuit files: a corpus of circuits saved, loaded and saved again to the
// same bytes, dummies of unknown types, data and position sections, the
// folder section, and malformed files that must load nothing broken.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "canvas/annotations.h"
#include "canvas/selection.h"
#include "canvas/windows.h"
#include "folders/folders.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/wires.h"
#include "shell/circuit_dummy.h"
#include "shell/circuit_file.h"
#include "shell/circuits.h"
#include "shell/file_access.h"
#include "shell/headless.h"
#include "shell/main_loop.h"
#include "zel_test_util.h"

namespace {

// Collects every text the error handler passes on while a test runs. Tests clear it just before
// the step they check, so that a message found later must stem from that step, and many checks
// print it when they fail.
std::string g_messages;
// A null text counts as empty, since appending a null char pointer to a std::string is undefined.
void catch_messages(const char* txt) { g_messages += txt ? txt : ""; }

// Selects what Save puts after the circuit section. Only kData makes Save itself add the
// END_OF_VOKFILE line; a caller using kNone that wants a complete file has to append that line, as
// the separate-file test does.
enum class Layout { kData, kPositions, kNone };

// The file the Save command writes: circuit section, then data or positions.
std::string Save(unitptr icon = nullptr, Layout layout = Layout::kData) {
  if (!icon) icon = guRootIcon;
  return zt::Written([&](FILE* fp) {
    ZelSaveCircuit(fp, icon);
    if (layout == Layout::kData) {
      SaveData(fp, icon);
      std::fputs("\n##_____END_OF_VOKFILE_____\n", fp);
    } else if (layout == Layout::kPositions) {
      ZelWritePosInfoSection(fp, icon);
    }
  });
}

// Gives the same bytes that Save with kData appends to the circuit section, end line included, so
// that the two halves can be kept in separate files and compared on their own.
std::string DataOnly(unitptr icon = nullptr) {
  return zt::Written([&](FILE* fp) {
    SaveData(fp, icon ? icon : guRootIcon);
    std::fputs("\n##_____END_OF_VOKFILE_____\n", fp);
  });
}

// ASSERT_EQ can only stand in a function returning void, and a failure leaves just this helper,
// not the calling test. The selection is reset because it may still point to an icon that was
// removed.
void ClearRoot() {
  ASSERT_EQ(ZelEmptyRootIcon(guRootIcon), 1);
  guSelectedIcon = nullptr;
}

// The field follows holds the answer of VokDataFileFollows: 1 for a data section, -1 for a
// position section, 0 when neither came. data_ok stays -1 unless data were read, so "no data" and
// "data failed" (0) can be told apart.
struct LoadResult {
  int follows = 0;
  int data_ok = -1;
};

// Reads a file text the way the Load command does: circuit, then data.
LoadResult LoadText(const std::string& text, unitptr host = nullptr) {
  LoadResult res;
  // fmemopen wants a writable buffer and reads straight from it, so the copy has to live until
  // fclose. POSIX lets it refuse a size of 0, which the first cut of the malformed-file test
  // gives; the defaults of res are then returned.
  std::string copy = text;
  FILE* fp = fmemopen(copy.data(), copy.size(), "r");
  if (!fp) return res;
  unitptr root = host ? host : guRootIcon;
  load_icon_unit(fp, root);
  // This reads on from where load_icon_unit left the stream, so the two calls cannot change
  // places. Values are loaded only for the answer 1, into the units that the circuit section has
  // just made.
  res.follows = VokDataFileFollows(fp, root);
  if (res.follows == 1) res.data_ok = ZelLoadDataIntoCircuit(fp, root);
  std::fclose(fp);
  return res;
}

// Every icon has its wrapped unit inside its host's wrapped unit, and the
// wrapped queue follows the icon queue.
void ExpectConsistent(unitptr icon) {
  unitptr w = ZelWrappedUnit(icon);
  ASSERT_NE(w, nullptr);
  // Walks the wrapped queue in step with the icon queue. Wires and notes are skipped without
  // moving it on, so the k-th icon must wrap the k-th unit here. If the wrapped queue runs out
  // early, expect is null and the comparison fails.
  unitptr expect = w->first;
  for (unitptr s = icon->first; s; s = s->next) {
    if (!isIconUnit(s)) continue;
    unitptr sw = ZelWrappedUnit(s);
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->host, w);
    // A host that exports methods is exempt from the order check only; its icons' wrapped units
    // must still lie directly inside w.
    if (!ZelIconExportsMethods(icon)) {
      EXPECT_EQ(sw, expect);
      expect = expect ? expect->next : nullptr;
    }
    ExpectConsistent(s);
  }
}

// Counts icons at all depths below the given one, which is not counted itself. Wires and notes add
// nothing. A root holding one box with one icon inside gives 2: 1 for the box plus 1 from the
// recursion.
int CountIcons(unitptr icon) {
  int n = 0;
  for (unitptr s = icon->first; s; s = s->next)
    if (isIconUnit(s)) n += 1 + CountIcons(s);
  return n;
}

// Returns a reference, so that the same call sets a value before saving and reads it after
// loading. Field and pin count from 0 and are not range checked: Pin(w, false, 0, 1) is the second
// pin of the first input field. The pin must hold a float.
float& Pin(unitptr u, bool out, int f, int p = 0) {
  return *static_cast<float*>((out ? u->out : u->inp)[f]->pins[p]->val);
}

class CircuitFile : public ::testing::Test {
 protected:
  void SetUp() override {
    zt::SetUpEditor();
    set_vok_errorhandler(catch_messages, nullptr);
    g_messages.clear();
    vok_script_clear();
    // The size is fixed because circuit files carry an area, and loading scales x by the ratio of
    // this width to the saved one. With 710 here, a file of width 710 keeps its positions and one
    // of 355 doubles its x values.
    gasIconWdw[ZEL_WDW_CIRCUIT].w = 710;
    gasIconWdw[ZEL_WDW_CIRCUIT].h = 500;
    // The factor outlives a load, so a test that read a file with another area would otherwise
    // shift the icons of the next one.
    ZelSetXStretchFactor(1.0f);
    ClearRoot();
  }
  void TearDown() override {
    // The root is emptied while catch_messages is still installed, so messages raised by the
    // removal still go to g_messages.
    ClearRoot();
    vok_script_clear();
    set_vok_errorhandler(nullptr, nullptr);
  }
  // An icon of a type made from a scripted creation dialog.
  unitptr Make(const char* type, const char* answer, int x, int y, unitptr host = nullptr,
               const char* params = "Ok") {
    // The answers must be scripted before icon_unit runs, since the dialogs come up during
    // construction. The second answer is given only when the type has a parameter dialog with more
    // in it than the Cancel and Ok buttons.
    vok_script_answer("Create_Unit*", answer);
    VokIconDef_* def = nullptr;
    for (int k = 0; k < NUMICONFOLDERS && !def; ++k) def = searchFolderForDef(type, k);
    if (def && def->fmt2 && std::strcmp(def->fmt2, " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ") != 0)
      vok_script_answer("Parameters*", params);
    unitptr icon = icon_unit(x, y, type, nullptr, nullptr, nullptr, host ? host : guRootIcon);
    // EXPECT is used because ASSERT does not compile in a function that returns a value. The text
    // after it names the type and shows the messages caught so far.
    EXPECT_NE(icon, nullptr) << type << ": " << g_messages;
    return icon;
  }

  // The corpus: every type of stdr, nested containers, names, ids, a
  // label, a disabled container, values in pins.
  void BuildCorpus() {
    // This box has the smallest x of all icons at the root. The corpus test depends on that: after
    // loading it takes guRootIcon->first to be this box and reads its label, name and pin values.
    unitptr box = Make("container", "2=3 5=2 Ok", 20, 400, nullptr, "0=\"gauss filter\" Ok");
    unitptr inner = Make("container", "Ok", 20, 300, box);
    unitptr deepest = Make("container", "2=2 Ok", 40, 200, inner);
    Make("for_op", "0=1 1=5 Ok", 120, 200, deepest);
    Make("void_unit", "0=3 1=2 2=4 Ok", 160, 100, inner);
    Make("container", "150=1 Ok", 120, 400, box);  // thread box
    Make("if_op", "0=1 1=\"x0>2\" Ok", 100, 300);
    Make("prog_unit", "0=\"method main(in float a \\\"operand\\\", out float b) { b = 2 * a; }\" Ok", 100, 200);
    Make("use_method", "0=\"P:twice\" 1=0 2=2 Ok", 100, 100);
    Make("use_named_unit", "0=\"cnt\" Ok", 200, 400);
    Make("ctrl_op", "0=1 1=1 3=\"RESET\" Ok", 200, 300);
    Make("no_op", "Ok", 200, 200);
    Make("switch_op", "0=\"a, b c\" 1=1 Ok", 200, 100);
    Make("break_unit", "Ok", 300, 400);
    Make("merger", "0=3 1=4 17=1 Ok", 300, 300);
    Make("switch_input", "0=1 1=2 Ok", 300, 200);
    Make("return_unit", "Ok", 300, 100);
    Make("splitter", "0=3 1=4 17=1 Ok", 400, 400);
    Make("switch_output", "0=1 1=2 Ok", 400, 300);
    // Three units refer to the same variable v. The corpus test looks for v below both forms of
    // the USE VARIABLES heading in the saved text.
    Make("var_unit", "0=\"v\" 1=3 Ok", 400, 200);
    Make("var_unit", "0=\"v\" 1=3 66=0 67=1 Ok", 400, 100);
    Make("var_info", "0=\"v\" 1=1 Ok", 500, 400);
    unitptr vbox = Make("container", "Ok", 500, 300);
    Make("virtual_unit", "Ok", 40, 40, vbox);
    Make("virtual_for_op", "0=1 1=1 2=3 Ok", 120, 40, vbox);
    Make("while_idle", "0=1 1=0 Ok", 500, 200);
    unitptr off = Make("container", "2=2 Ok", 500, 100);
    ZelWrappedUnit(off)->flags |= VOK_F_DISABLED;
    Make("void_unit", "0=1 1=1 Ok", 40, 40, off);
    IconRecord* r = ZelIconRecord(box);
    // The record owns its name as heap memory, so the old string is freed and a copy put in its
    // place; a literal would break a later free. The wrapped unit gets the name separately through
    // vok_name_unit.
    std::free(r->user_name);
    r->user_name = VokStrDup("outer");
    vok_name_unit("outer", ZelWrappedUnit(box));
    IconRecord* root = ZelIconRecord(guRootIcon);
    std::free(root->user_name);
    root->user_name = VokStrDup("corpus");
    // Wires: a whole field, one pin by pin, one from the container's own
    // input field to an icon inside it.
    unitptr a = Make("void_unit", "0=2 1=2 2=3 3=3 Ok", 600, 400);
    unitptr b = Make("void_unit", "0=2 1=2 2=3 3=3 Ok", 700, 400);
    unitptr wa = ZelWrappedUnit(a), wb = ZelWrappedUnit(b);
    ASSERT_NE(wire_unit(a, b, wa->out[0], wb->inp[0], 0, 2, guRootIcon), nullptr);
    // RepositionLastIcon works on the last unit of the host's queue, so it has to follow each
    // append before the next unit is added.
    RepositionLastIcon(guRootIcon);
    unitptr w2 = wire_unit(a, b, wa->out[1], wb->inp[1], 0, 0, guRootIcon);
    ASSERT_NE(w2, nullptr);
    // The wire is made with a last argument of 0 and then gets its pins one at a time. The file
    // lists the later connection first: 0->2 followed by 2->0 is saved as "2 2->0 0->2", where the
    // leading 2 is the count.
    AddConnectionFromTo(ZelWireRecord(w2), 0, 2, w2);
    AddConnectionFromTo(ZelWireRecord(w2), 2, 0, w2);
    RepositionLastIcon(guRootIcon);
    ASSERT_NE(wire_unit(box, inner, ZelWrappedUnit(box)->inp[0], ZelWrappedUnit(inner)->inp[0], 0, 2, box), nullptr);
    RepositionLastIcon(box);
    // Notes at the root and inside the box.
    for (unitptr host : {guRootIcon, box}) {
      unitptr notes = annotation_unit(host);
      ASSERT_NE(notes, nullptr);
      AnnotationRecord* rec = ZelAnnotationRecord(notes);
      // The arrays must be sized for two notes before entries 0 and 1 are filled. The texts cover
      // the awkward cases of quoting: inner quotes, a backslash at the end, an empty title, and
      // comments with and without a final newline.
      realloc_annotation_var(2, rec);
      rec->x[0] = 120;
      rec->y[0] = 340;
      rec->title[0] = VokStrDup("A \"quoted\" title\\");
      rec->comment[0] = VokStrDup("first line\nsecond line\n");
      setAnnotationAttributes(2, 1, 1, 1, 0, 0, rec);
      rec->x[1] = 10;
      rec->y[1] = 20;
      rec->title[1] = VokStrDup("");
      rec->comment[1] = VokStrDup("only a comment");
      setAnnotationAttributes(1, 0, 3, 0, 1, 1, rec);
      RepositionLastIcon(host);
    }
    // Header texts: a user dialog of the root and of the box, popup commands,
    // an application window and a trace level.
    const char* fmt = " Gain %10f %n Name %20t %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
    for (unitptr icon : {guRootIcon, box}) {
      zt::GiveUserDialog(icon, fmt, {"gain", "name"});
      IconRecord* ur = ZelIconRecord(icon);
      // Each record gets its own copy of the format, because root and box must not share one heap
      // string.
      ur->user_dialog_fmt = VokStrDup(fmt);
    }
    IconRecord* br = ZelIconRecord(inner);
    std::free(br->popup_commands);
    br->popup_commands = VokStrDup("Adapt,Define");
    br->appl_window = VokStrDup("window one\nwindow \"two\"");
    ZelWrappedUnit(inner)->flags |= 3;
    // Values the data section carries.
    Pin(ZelWrappedUnit(box), false, 0, 1) = 2.5f;
    Pin(ZelWrappedUnit(box), true, 0, 0) = -7.25f;
    Pin(ZelWrappedUnit(deepest), false, 0, 1) = 11;
  }
};

TEST_F(CircuitFile, CorpusRoundTripIsByteIdentical) {
  BuildCorpus();
  const int icons = CountIcons(guRootIcon);
  std::string first = Save();
  ASSERT_NE(first.find("{header}\n"), std::string::npos);
  EXPECT_EQ(first.find("{folders}"), std::string::npos);  // only built-in folders
  EXPECT_NE(first.find("LABEL:       gauss~filter\n"), std::string::npos);
  EXPECT_NE(first.find("BEGIN thread_box { "), std::string::npos);
  EXPECT_NE(first.find("DISABLED  \n"), std::string::npos);
  EXPECT_NE(first.find("##_____BGN_OF_VOKDATA_____\n"), std::string::npos);
  // The first line is 19 characters long: 18 for the # and the three tags, plus the newline.
  EXPECT_EQ(first.compare(0, 19, "#<HTML><BODY><PRE>\n"), 0);
  // Starting inputs for the reader's fuzzer, when asked for.
  if (const char* dir = std::getenv("ZEL_CFILE_FUZZ_INPUTS")) {
    zt::WriteFile(std::string(dir) + "/corpus.VOK", first);
    zt::WriteFile(std::string(dir) + "/positions.VOK", Save(nullptr, Layout::kPositions));
  }
  ClearRoot();
  g_messages.clear();
  LoadResult r = LoadText(first);
  EXPECT_EQ(r.follows, 1);
  EXPECT_EQ(r.data_ok, 1) << g_messages;
  EXPECT_EQ(ZelLoadFailed(), 0) << g_messages;
  EXPECT_EQ(CountIcons(guRootIcon), icons);
  ExpectConsistent(guRootIcon);
  // Equal bytes alone would not prove that the types were built, since a dummy writes its block
  // back as it was read. Hence the separate check that no dummy stands at the root.
  for (unitptr s = guRootIcon->first; s; s = s->next) EXPECT_FALSE(isDummyIcon(s));
  std::string second = Save();
  EXPECT_EQ(second, first);
  // The values came back through the data section.
  unitptr box = guRootIcon->first;
  ASSERT_TRUE(isIconUnit(box));
  EXPECT_EQ(Pin(ZelWrappedUnit(box), false, 0, 1), 2.5f);
  EXPECT_EQ(Pin(ZelWrappedUnit(box), true, 0, 0), -7.25f);
  EXPECT_STREQ(ZelIconRecord(box)->label, "gauss filter");
  EXPECT_STREQ(ZelIconRecord(box)->user_name, "outer");
  EXPECT_STREQ(ZelIconRecord(guRootIcon)->user_name, "corpus");
  EXPECT_NE(second.find("#\n#  USE VARIABLES:\n#\nv "), std::string::npos);
  EXPECT_NE(second.find("#\n# USE VARIABLES:\n#\n------\nv "), std::string::npos);
  EXPECT_NE(second.find("VARNAME_DEFS:  \"gain,name\"\n"), std::string::npos);
  EXPECT_NE(second.find("POPUP_CMDS:  \"Adapt,Define\"\n"), std::string::npos);
  EXPECT_NE(second.find("FLAGS:       3\n"), std::string::npos);
  EXPECT_NE(second.find("\nANNOTATIONS: 2\n"), std::string::npos);
  EXPECT_NE(second.find("\nWIRE          "), std::string::npos);
  EXPECT_NE(second.find("CONNECTIONS:  2 2->0 0->2\n"), std::string::npos) << second;
  // Only the root's own queue is counted. The third wire lies inside the box, which leaves 2, and
  // both root notes share one annotation unit, so notes is 1 while that unit's n is 2.
  int wires = 0, notes = 0;
  for (unitptr s = guRootIcon->first; s; s = s->next) {
    wires += isWireUnit(s);
    notes += ZelIsAnnotationUnit(s);
  }
  EXPECT_EQ(wires, 2);
  EXPECT_EQ(notes, 1);
  EXPECT_EQ(ZelAnnotationRecord(ZelAnnotationUnitOf(guRootIcon))->n, 2);
  EXPECT_EQ(ZelIconRecord(guRootIcon)->nvars, 2);
  ClearRoot();
  LoadText(second);
  EXPECT_EQ(Save(), second);
}

TEST_F(CircuitFile, SeparateDataFileAndPositionSection) {
  BuildCorpus();
  std::string dir = zt::TempDir("cfile");
  std::string circuit = Save(nullptr, Layout::kNone) + "\n##_____END_OF_VOKFILE_____\n";
  std::string data = DataOnly();
  // The two names differ only in case, so the temporary directory must be on a case-sensitive file
  // system.
  zt::WriteFile(dir + "/c.VOK", circuit);
  zt::WriteFile(dir + "/c.vok", data);
  std::string whole = Save();
  ClearRoot();
  FILE* fp = std::fopen((dir + "/c.VOK").c_str(), "r");
  ASSERT_NE(fp, nullptr);
  load_icon_unit(fp, guRootIcon);
  EXPECT_EQ(VokDataFileFollows(fp, guRootIcon), 0);
  std::fclose(fp);
  fp = std::fopen((dir + "/c.vok").c_str(), "r");
  ASSERT_NE(fp, nullptr);
  // A data file holds values but no units. The circuit therefore has to be loaded first, and the
  // data are then matched with the units already standing in the root.
  EXPECT_EQ(VokDataFileFollows(fp, guRootIcon), 1);
  EXPECT_EQ(ZelLoadDataIntoCircuit(fp, guRootIcon), 1) << g_messages;
  std::fclose(fp);
  EXPECT_EQ(Save(), whole);
  EXPECT_EQ(Save(nullptr, Layout::kNone) + "\n##_____END_OF_VOKFILE_____\n", circuit);
  EXPECT_EQ(DataOnly(), data);

  // Saved without data: a position section, found and read.
  std::string nodata = Save(nullptr, Layout::kPositions);
  EXPECT_NE(nodata.find("\n##_____BGN_OF_POSINFO_____\n"), std::string::npos);
  ClearRoot();
  // The answer -1 means a position section was found. LoadText then skips ZelLoadDataIntoCircuit,
  // and saving once more shows that the circuit and its positions came back.
  EXPECT_EQ(LoadText(nodata).follows, -1);
  EXPECT_EQ(Save(nullptr, Layout::kPositions), nodata);
  std::remove((dir + "/c.VOK").c_str());
  std::remove((dir + "/c.vok").c_str());
  // rmdir removes only an empty directory, so both files have to go first.
  rmdir(dir.c_str());
}

// Written through gzip and read back through gunzip.
TEST_F(CircuitFile, CompressedRoundTrip) {
  BuildCorpus();
  std::string dir = zt::TempDir("cfilegz");
  std::string name = dir + "/c.VOK";
  // The same mode string goes to ZelOpenFile and ZelCloseFile. The caller passes the plain name
  // and the file appears with .gz added. It must be closed before it is read, as compressed output
  // is complete only then.
  auto write = [&](const std::string& path) {
    FILE* fp = ZelOpenFile(path.c_str(), nullptr, "Wgz");
    ASSERT_NE(fp, nullptr);
    ZelSaveCircuit(fp, guRootIcon);
    SaveData(fp, guRootIcon);
    std::fputs("\n##_____END_OF_VOKFILE_____\n", fp);
    ASSERT_EQ(ZelCloseFile(fp, "Wgz"), 0);
  };
  write(name);
  std::string plain = Save();
  std::ifstream gz(name + ".gz", std::ios::binary);
  ASSERT_TRUE(gz.good());
  char magic[2] = {0, 0};
  gz.read(magic, 2);
  // The bytes 1f 8b begin every gzip file. The cast matters where char is signed: 0x8b would
  // otherwise compare as -117.
  EXPECT_EQ(static_cast<unsigned char>(magic[0]), 0x1f);
  EXPECT_EQ(static_cast<unsigned char>(magic[1]), 0x8b);
  ClearRoot();
  char* found = nullptr;
  FILE* fp = ZelOpenFile(name.c_str(), &found, "Rgz");
  ASSERT_NE(fp, nullptr);
  load_icon_unit(fp, guRootIcon);
  ASSERT_EQ(VokDataFileFollows(fp, guRootIcon), 1);
  EXPECT_EQ(ZelLoadDataIntoCircuit(fp, guRootIcon), 1) << g_messages;
  EXPECT_EQ(ZelCloseFile(fp, "Rgz"), 0);
  std::free(found);
  EXPECT_EQ(Save(), plain);
  write(dir + "/d.VOK");
  fp = ZelOpenFile((dir + "/d.VOK").c_str(), nullptr, "Rgz");
  ASSERT_NE(fp, nullptr);
  std::string back;
  // c is an int so that EOF stays distinct from a byte of value 255.
  for (int c; (c = std::fgetc(fp)) != EOF;) back += static_cast<char>(c);
  ZelCloseFile(fp, "Rgz");
  EXPECT_EQ(back, plain);
  std::remove((name + ".gz").c_str());
  std::remove((dir + "/d.VOK.gz").c_str());
  rmdir(dir.c_str());
}

TEST_F(CircuitFile, SingleIconSaveHasNoHeader) {
  unitptr box = Make("container", "150=0 Ok", 100, 100, nullptr, "0=\"box\" Ok");
  Make("no_op", "Ok", 40, 40, box);
  std::string s = zt::Written([&](FILE* fp) { ZelSaveCircuit(fp, box); });
  EXPECT_EQ(s.find("{header}"), std::string::npos);
  // The 32 characters are the 19 of the first line, one empty line, and the 12 of "BEGIN contai".
  // The unit thus follows at once, with no header or status line between.
  EXPECT_EQ(s.compare(0, 32, "#<HTML><BODY><PRE>\n\nBEGIN contai"), 0) << s;
  EXPECT_NE(s.find("#\n# SUBUNITS:\n#\n<A HREF=#no_op0>no_op</A>\n#\n"), std::string::npos) << s;
  EXPECT_NE(s.find("ENDOF no_op }\nENDOF container }\n"), std::string::npos) << s;
  // Read back as a single unit into another container: it becomes the selection.
  unitptr other = Make("container", "150=0 Ok", 300, 100);
  LoadText(s, other);
  ASSERT_NE(guSelectedIcon, nullptr);
  EXPECT_EQ(guSelectedIcon->host, other);
  EXPECT_EQ(NumSubiconsOf(guSelectedIcon), 1);
  float x, y;
  ZelIconPos(guSelectedIcon, &x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 100);
}

TEST_F(CircuitFile, UnknownTypeBecomesDummyAndIsWrittenBack) {
  Make("no_op", "Ok", 40, 40);
  std::string text = Save();
  // A unit of a type no folder defines, with a data block of its own.
  std::string block =
      "\nBEGIN mystery_unit {  %200,120  # <A NAME=mystery_unit0></A>\n"
      "INTERFACE:   {s1:f3}{f10:t80}\n"
      "LABEL:       secret~unit\n"
      "UNIQUE_ID:   4\n"
      "------\n"
      "#\n# CREATE WITH:\n#\nv 3\nt \"hello\"\n------\n"
      "ENDOF mystery_unit }\n#\n";
  // The block goes right in front of the end mark of the circuit section, which makes it the last
  // unit read. That is why the dummy is looked up as guRootIcon->last.
  size_t at = text.find("\n##_____END_OF_CIRCUIT_____");
  ASSERT_NE(at, std::string::npos);
  text.insert(at, block);
  size_t data_end = text.find("\n##_____END_OF_VOKFILE_____");
  ASSERT_NE(data_end, std::string::npos);
  text.insert(data_end, "=DATA mystery#7\nsome private state 1 2 3\n=END\n");
  ClearRoot();
  g_messages.clear();
  LoadResult r = LoadText(text);
  EXPECT_EQ(r.data_ok, 1) << g_messages;
  EXPECT_NE(g_messages.find("Unavailable icon type: \n \"mystery_unit\""), std::string::npos) << g_messages;
  unitptr dummy = guRootIcon->last;
  ASSERT_TRUE(isDummyIcon(dummy));
  // The dummy keeps the label in its file form, with the tilde, whereas a known type turns it into
  // a blank, as "gauss filter" in the corpus test shows.
  EXPECT_STREQ(ZelIconRecord(dummy)->label, "secret~unit");
  EXPECT_EQ(ZelWrappedUnit(dummy)->ninp, 2);
  EXPECT_EQ(ZelWrappedUnit(dummy)->nout, 2);
  std::string saved = Save();
  // The block and its data come back as they were; the root lists the unit.
  EXPECT_NE(saved.find(block), std::string::npos) << saved;
  EXPECT_NE(saved.find("=END\n=DATA mystery#7\nsome private state 1 2 3\n=END\n\n##_____END_OF_VOKFILE_____\n"),
            std::string::npos)
      << saved;
  // The root's list of units is written anew and numbers this entry 1, while the preserved block
  // still carries mystery_unit0 in its own anchor.
  EXPECT_NE(saved.find("<A HREF=#mystery_unit1>mystery_unit</A>\n"), std::string::npos);
  ClearRoot();
  LoadText(saved);
  EXPECT_EQ(Save(), saved);
}

TEST_F(CircuitFile, DisabledContainerAndFollowingUnitsReadTheirOwnData) {
  unitptr off = Make("container", "2=2 Ok", 20, 300);
  unitptr inside = Make("container", "2=3 Ok", 40, 40, off);
  unitptr after = Make("container", "2=2 Ok", 200, 300);
  ZelWrappedUnit(off)->flags |= VOK_F_DISABLED;
  // Three different values are used so that a block read into the wrong unit would show up: 42
  // must reach the unit behind the disabled container, and neither 5 nor 6 may come back.
  Pin(ZelWrappedUnit(off), false, 0, 0) = 5;
  Pin(ZelWrappedUnit(inside), false, 0, 2) = 6;
  Pin(ZelWrappedUnit(after), false, 0, 1) = 42;
  std::string text = Save();
  ClearRoot();
  LoadResult r = LoadText(text);
  EXPECT_EQ(r.data_ok, 1) << g_messages;
  // The old pointers refer to units that ClearRoot removed, so all three are fetched again from
  // the new queue, where x = 20 stands before x = 200.
  off = guRootIcon->first;
  after = off->next;
  inside = off->first;
  ASSERT_TRUE(ZelWrappedUnit(off)->flags & VOK_F_DISABLED);
  EXPECT_EQ(Pin(ZelWrappedUnit(after), false, 0, 1), 42);  // its own value
  EXPECT_EQ(Pin(ZelWrappedUnit(off), false, 0, 0), 0);     // no data for it
  EXPECT_EQ(Pin(ZelWrappedUnit(inside), false, 0, 2), 0);  // nor below it
  std::string again = Save();
  ClearRoot();
  LoadText(again);
  EXPECT_EQ(Save(), again);
}

TEST_F(CircuitFile, FailedChildDataIsReported) {
  unitptr box = Make("container", "Ok", 20, 300);
  Make("container", "2=2 Ok", 40, 40, box);
  Make("container", "Ok", 200, 300);
  std::string text = Save();
  // Break the block of the child inside the first container.
  size_t first = text.find("=DATA", text.find("##_____BGN_OF_VOKDATA_____"));
  size_t child = text.find("=DATA", first + 1);
  ASSERT_NE(child, std::string::npos);
  size_t v = text.find("V ", child);
  // Only the nested block is damaged. The failure therefore has to travel from the child up to the
  // result of ZelLoadDataIntoCircuit, although the section itself is still found and follows stays
  // 1.
  text.replace(v, 2, "V x");
  ClearRoot();
  g_messages.clear();
  LoadResult r = LoadText(text);
  EXPECT_EQ(r.follows, 1);
  EXPECT_EQ(r.data_ok, 0);
  EXPECT_NE(g_messages.find("could not be read"), std::string::npos) << g_messages;
}

TEST_F(CircuitFile, StatusLineAndBoundingArea) {
  struct Case {
    const char* status;
    int adapt, hide, steps;
    float x;
  } cases[] = {
      {"{status ZEL_V7.9 VOK_V7.9 area=710x500 noadapt hide steps=5 }", 0, 1, 5, 100},
      {"{status ZEL_V7.9 VOK_V7.9 area=355x500 adapt steps=2 }", 1, 0, 2, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // The second status line has no hide word and expects 0, so the 1 left by the first case must
    // not carry over.
    giDoHide = 0;
    std::string text = std::string("#<HTML><BODY><PRE>\n{header}\n") + c.status +
                       "\n------\n\nBEGIN no_op { %100,40 #<A NAME=no_op0></A>\nINTERFACE:   {}{}\n------\n"
                       "ENDOF no_op }\n\n##_____END_OF_CIRCUIT_____\n";
    LoadText(text);
    EXPECT_EQ(giPrefAdapt, c.adapt);
    EXPECT_EQ(giDoHide, c.hide);
    EXPECT_EQ(giPrefSteps, c.steps);
    ASSERT_NE(guRootIcon->first, nullptr);
    float x, y;
    ZelIconPos(guRootIcon->first, &x, &y);
    // For the second case the width ratio is 710 / 355 = 2, which moves x from 100 to 200.
    EXPECT_EQ(x, c.x);
    ClearRoot();
  }
  giDoHide = 0;
  // A folder icon file: its bounding area stretches x.
  LoadText("BOUNDING_AREA: 355 200\nBEGIN no_op { %30,40 #<A NAME=no_op0></A>\n------\nENDOF no_op }\n");
  // A text without a header is read as a single unit and becomes the selection. Its x of 30 is
  // doubled to 60 by the width 355, while y stays 40 although the heights 200 and 500 differ.
  ASSERT_NE(guSelectedIcon, nullptr);
  float x, y;
  ZelIconPos(guSelectedIcon, &x, &y);
  EXPECT_EQ(x, 60);
  EXPECT_EQ(y, 40);
  ZelSetXStretchFactor(1.0f);
}

TEST_F(CircuitFile, HeaderWarnings) {
  std::string head = "#<HTML><BODY><PRE>\n{header}\n{status ZEL_V7.9 VOK_V7.9 area=710x500 adapt steps=1 }\n------\n";
  struct Case {
    const char* block;
    const char* message;
  } cases[] = {
      {"\nBEGIN no_op { %10,10 #\nUNIQUE_ID:   0\n------\nENDOF no_op }\n", "read illegal id=0"},
      {"\nBEGIN no_op { %10,10 #\n------\n#\n# CREATE WITH:\n#\nv 1\nt \"1\"\nv 0\nv 1\n------\nENDOF container }\n",
       "expected \"ENDOF no_op\" but found \"ENDOF container\""},
      {"\nBEGIN no_op { %10,10 #\n-junk\n------\nENDOF no_op }\n", "unexpected token: \"-junk\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    g_messages.clear();
    LoadText(head + c.block + "\n##_____END_OF_CIRCUIT_____\n");
    EXPECT_NE(g_messages.find(c.message), std::string::npos) << g_messages;
    // These faults only give a warning: the unit must still be made. An id of 0 is refused and
    // replaced by a nonzero one.
    ASSERT_NE(guRootIcon->first, nullptr);
    if (std::strstr(c.block, "UNIQUE_ID")) EXPECT_NE(ZelIconRecord(guRootIcon->first)->unique_id, 0);
    ClearRoot();
  }
}

TEST_F(CircuitFile, QuotedTextLines) {
  struct Case {
    const char* text;
    const char* written;
    const char* back;
  } cases[] = {
      {"one", "\"one\"\n", "one\n"},
      {"a\"b\\c\nsecond\n", "\"a\\\"b\\\\c\"\n   \"second\"\n", "a\"b\\c\nsecond\n"},
      {"x\n\ny", "\"x\"\n   \"\"\n   \"y\"\n", "x\n\ny\n"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    std::string s = zt::Written([&](FILE* fp) {
      // The first line is written without indent, later ones with the 3 blanks asked for. Reading
      // ends each line with a newline, so "one" comes back as "one" plus a newline, while an empty
      // text writes nothing and stays empty.
      aux_write_text_lines(fp, 3, c.text);
      std::fputs("next", fp);
    });
    EXPECT_EQ(s, std::string(c.written) + "next");
    FILE* in = fmemopen(s.data(), s.size(), "r");
    char* t = aux_read_text_lines(in, nullptr);
    EXPECT_STREQ(t, c.back);
    char rest[8] = "";
    // The word "next" shows that the reader stops at the first token that is not quoted and leaves
    // it in the stream. The width 7 leaves room for the terminating zero in rest.
    EXPECT_EQ(std::fscanf(in, "%7s", rest), 1);
    EXPECT_STREQ(rest, "next");
    std::free(t);
    std::fclose(in);
  }
}

// Damaged files: every prefix of a saved circuit, and hostile texts. None
// may crash, run away or leave units without their functional units.
TEST_F(CircuitFile, MalformedFilesLoadNothingBroken) {
  BuildCorpus();
  std::string good = Save();
  ClearRoot();
  // The step samples the prefixes and makes at most 97 cuts whatever the size. A text of 9700
  // bytes gives a step of 101 and cuts at 0, 101 and so on up to 9696.
  for (size_t cut = 0; cut < good.size(); cut += good.size() / 97 + 1) {
    SCOPED_TRACE(cut);
    LoadText(good.substr(0, cut));
    ExpectConsistent(guRootIcon);
    ClearRoot();
  }
  std::string deep = "#<HTML><BODY><PRE>\n{header}\n------\n";
  // None of the 300 containers is closed, so the reader meets the end of the text at full nesting
  // depth.
  for (int k = 0; k < 300; ++k) deep += "\nBEGIN container { %10,10 #\nINTERFACE:   {}{}\n------\n";
  // The texts cover huge pin counts, missing ends, unknown sections, bad constructor arguments and
  // numbers outside int. The one with zero bytes passes its length explicitly, because a plain
  // literal would end at the first of them.
  std::vector<std::string> hostile = {
      deep,
      "{header}\n------\nBEGIN container { %1,1 #\nINTERFACE:   {f999999999}{}\n------\nENDOF container }\n",
      "{header}\n------\nBEGIN mystery { %1,1 #\nINTERFACE:   {f2147483647}{}\n------\nENDOF mystery }\n",
      "{header}\n------\nBEGIN mystery { %1,1 #\nINTERFACE:   {s1:$$}{}\n------\nENDOF mystery }\n",
      "{header}\n------\nBEGIN mystery { %1,1 #\nLABEL: x\n------\nENDOF mystery }\n",
      "{header}\n------\nBEGIN mystery { %1,1 #\nINTERFACE:   {s1}{}\n",
      "{header}\n------\nBEGIN\nBEGIN {\nB\nBB\nWIRE 0 0 -> 1 1\nANNOTATIONS: 99\n",
      "{header}\n{folders}\n  +nowhere  /nonexistent/zel_nowhere.so\n{end}\n{status x }\n------\n",
      "{header}\n{bogus}\n\"unterminated\n",
      "old_type 1 2 3\nI\n",
      "{header}\n------\nBEGIN no_op { %1,1 #\n------\n#\n# CREATE WITH:\n#\nv nonsense\n------\nENDOF no_op }\n",
      "{header}\n------\nBEGIN var_unit { %1,1 #\n------\n#\n# CREATE WITH:\n#\nt \"v\"\nv 999999999\n------\n"
      "ENDOF var_unit }\n",
      std::string("{header}\n------\nBEGIN no_op { %1,1 #\n\0\0\0\n------\nENDOF no_op }\n", 54),
      // Numbers beyond the int range where constructors read integers.
      "{header}\n------\nBEGIN for_op { %1,1 #\n------\n#\n# CREATE WITH:\n#\nv -1e+30\nt \"\"\nv 1e+30\nt \"\"\n"
      "v nan\nv 0\nv 0\nv 0\nt \"\"\nv 0\nv 1\n------\nENDOF for_op }\n",
  };
  for (const std::string& h : hostile) {
    SCOPED_TRACE(h.substr(0, 80));
    g_messages.clear();
    // The result is ignored because a text may be refused or loaded in part. What counts is that
    // the units left are consistent and that saving and loading them again keeps them so.
    LoadResult r = LoadText(h);
    (void)r;
    ExpectConsistent(guRootIcon);
    // What was loaded can be saved and read again.
    std::string s = Save();
    ClearRoot();
    LoadText(s);
    ExpectConsistent(guRootIcon);
    ClearRoot();
  }
  EXPECT_EQ(NUMICONFOLDERS > 0, true);
}

// Last: it withdraws the test folder and loads it again from a file.
TEST_F(CircuitFile, FolderSectionLoadsMissingFolder) {
  // This folder is not built in, so Save now writes a {folders} section, which the corpus test
  // expects to be absent.
  ASSERT_NE(zt::LoadTestFolder(), nullptr);
  Make("probe", "0=2 1=\"p\" Ok", 100, 100);
  std::string text = Save();
  size_t f = text.find("{folders}\n  +ztest  ");
  ASSERT_NE(f, std::string::npos) << text;
  EXPECT_NE(text.find("{end}\n{status ", f), std::string::npos);
  ClearRoot();
  // The probe icon has to be gone before its folder is withdrawn. The next check proves the folder
  // is really absent, so that finding it after LoadText can only be due to the {folders} section.
  ASSERT_GT(ZelAppendOrWithdrawFolder("-ztest"), 0) << g_messages;
  ASSERT_EQ(ZelFindFolderByName("ztest"), nullptr);
  g_messages.clear();
  LoadText(text);
  EXPECT_NE(ZelFindFolderByName("ztest"), nullptr) << g_messages;
  ASSERT_NE(guRootIcon->first, nullptr) << g_messages << text;
  // The icon can only be a real probe if the folder was loaded before the units were read. A dummy
  // here would mean the section was handled too late or not at all.
  EXPECT_FALSE(isDummyIcon(guRootIcon->first));
  EXPECT_EQ(Save(), text);
}

}  // namespace
