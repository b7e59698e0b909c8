// Icon types of folder directories: loadable icons and by-reference
// instances read from a folder directory in a temporary tree, the version
// rules, and circuit files of the old format (the fixtures of the reader's
// fuzz corpus) loaded, run and saved in the new format.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "canvas/annotations.h"
#include "canvas/bottom_menu.h"
#include "canvas/note_edit.h"
#include "canvas/windows.h"
#include "folders/folder_dirs.h"
#include "folders/folders.h"
#include "model/dialog_entries.h"
#include "model/icon_types.h"
#include "model/icons.h"
#include "model/install.h"
#include "model/loadable.h"
#include "model/wires.h"
#include "shell/circuit_dummy.h"
#include "shell/circuit_file.h"
#include "shell/circuits.h"
#include "shell/file_access.h"
#include "shell/headless.h"
#include "shell/load.h"
#include "shell/startup.h"
#include "zel_folder_fixture.h"
#include "zel_test_util.h"

namespace {

// Collects what the editor reports through its error handler. Tests clear it just before the step
// whose messages they check, so a search in it, or its print after a failure, covers that step
// alone.
std::string g_said;
// A null text counts as empty, because appending a null pointer to a std::string is undefined.
void printer(const char* txt) { g_said += txt ? txt : ""; }

std::string Fixture(const char* name) { return zt::Slurp(std::string(ZEL_OLD_FIXTURES) + "/" + name); }

// The ASSERT makes this a void helper: when it fails it leaves ClearRoot alone, and the calling
// test goes on. The selection is reset by hand so that it holds no pointer to an icon of the
// emptied circuit.
void ClearRoot() {
  ASSERT_EQ(ZelEmptyRootIcon(guRootIcon), 1);
  guSelectedIcon = nullptr;
}

// Reads a circuit text into the root the way the Load command does.
void LoadText(const std::string& text) {
  // fmemopen wants a writable buffer and works in it directly, so the stream gets a copy that
  // lives until fclose. The size leaves out the terminating null byte, so the reader meets the end
  // of file right after the last character.
  std::string copy = text;
  FILE* fp = fmemopen(copy.data(), copy.size(), "r");
  ASSERT_NE(fp, nullptr);
  load_icon_unit(fp, guRootIcon);
  // The data section follows the circuit in the same stream, so it can be looked for only after
  // load_icon_unit has read up to it. A text without data, such as the old unit headers, ends
  // here.
  if (VokDataFileFollows(fp, guRootIcon) == 1) ZelLoadDataIntoCircuit(fp, guRootIcon);
  std::fclose(fp);
}

// Writes the circuit, then its data, then the end mark, which is the order LoadText reads them in.
// The result can therefore go straight back into LoadText, and tests compare two results byte for
// byte.
std::string Save() {
  return zt::Written([](FILE* fp) {
    ZelSaveCircuit(fp, guRootIcon);
    SaveData(fp, guRootIcon);
    std::fputs("\n##_____END_OF_VOKFILE_____\n", fp);
  });
}

// Takes the direct children only, in list order; icons inside a container need another call with
// that container as host. Wires and the annotation unit hang in the same list, so list positions
// are not icon positions.
std::vector<unitptr> Icons(unitptr host) {
  std::vector<unitptr> v;
  for (unitptr s = host->first; s; s = s->next)
    if (isIconUnit(s)) v.push_back(s);
  return v;
}

int Wires(unitptr host) {
  int n = 0;
  // Adds up the results of isWireUnit themselves, so the count is right as long as it gives 1 for
  // a wire and 0 otherwise.
  for (unitptr s = host->first; s; s = s->next) n += isWireUnit(s);
  return n;
}

// Gives each test an empty root circuit, the "newest" version mode and a fresh temporary tree, and
// afterwards withdraws the folders the test added. The folder list, the version mode, the script
// answers and the error handler are process-wide, so whatever a test changes there has to be
// undone in TearDown.
class Loadable : public ::testing::Test {
 protected:
  void SetUp() override {
    zt::SetUpEditor();
    set_vok_errorhandler(printer, nullptr);
    // Cleared after the editor is up, so messages from its start are not taken for a test's own.
    g_said.clear();
    vok_script_clear();
    // The same 710 by 500 as the area in InstanceCircuit, so positions in that text should arrive
    // unscaled. StretchedPositionBeyondTheIntRange relies on this width as well.
    gasIconWdw[ZEL_WDW_CIRCUIT].w = 710;
    gasIconWdw[ZEL_WDW_CIRCUIT].h = 500;
    ZelSetXStretchFactor(1.0f);
    giLoadWhichVersion = 0;
    // Noted before a test can add folders; TearDown withdraws down to this count.
    before_ = NUMICONFOLDERS;
    root_ = zt::TempDir("loadable");
    ClearRoot();
  }
  void TearDown() override {
    ClearRoot();
    // Withdraws from the end of the list, by a name with "-" in front. The break is needed because
    // a refused withdrawal would leave the count as it is and the loop would not end.
    while (NUMICONFOLDERS > before_) {
      std::string spec = std::string("-") + gasFolders[NUMICONFOLDERS - 1].name;
      if (ZelAppendOrWithdrawFolder(spec.c_str()) != 1) break;
    }
    giLoadWhichVersion = 0;
    ZelMakeCircuitUnmodifyable(0);
    // Some tests end with an answer still waiting on purpose, which would otherwise reply to a
    // dialog of the next test.
    vok_script_clear();
    set_vok_errorhandler(nullptr, nullptr);
  }
  // A container icon type saved as the folder file of a folder directory:
  // a container holding a no_op, with a user dialog of one value.
  std::string ContainerFile(const char* label, float value) {
    // Answers are queued before icon_unit runs, since it opens its dialogs while it creates the
    // icon. The label goes in as field 0 of the parameter dialog.
    vok_script_answer("Create_Unit*", "Ok");
    vok_script_answer("Parameters*", (std::string("0=\"") + label + "\" Ok").c_str());
    unitptr box = icon_unit(100, 100, "container", nullptr, nullptr, nullptr, guRootIcon);
    EXPECT_NE(box, nullptr) << g_said;
    vok_script_answer("Create_Unit*", "Ok");
    EXPECT_NE(icon_unit(40, 40, "no_op", nullptr, nullptr, nullptr, box), nullptr) << g_said;
    zt::GiveUserDialog(box, " Gain %10f %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ", {"gain"});
    // The record's format has to be the same text the dialog was built from: a saved user dialog
    // consists of its format and its values, and the reader rebuilds the one before it fills in
    // the other.
    ZelIconRecord(box)->user_dialog_fmt = VokStrDup(" Gain %10f %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ");
    *ZelValuePin(ZelIconRecord(box)->user_dialog, 0, 0) = value;
    std::string text = zt::Written([&](FILE* fp) { ZelSaveCircuit(fp, box); });
    // The box is needed only for its text. Removing it leaves the root as it was, so a test can
    // build several files in a row and still count its own icons from zero.
    ZelRemoveIconWithWires(box);
    vok_script_clear();
    return text;
  }
  // The folder directory "lib" of version 1.0 with the files.
  void Folder(const std::vector<std::pair<std::string, std::string>>& files) {
    // The version is part of the directory name, while the folder is added below by the path
    // without it. Callers build their files as arguments, so ContainerFile has finished with the
    // root circuit before this body starts.
    std::string d = root_ + "/lib.1.0";
    ::mkdir(d.c_str(), 0777);
    ::mkdir((d + "/circuits").c_str(), 0777);
    for (auto& f : files) zt::WriteFile(d + "/circuits/" + f.first, f.second);
    // Whatever adding the folder prints to stderr is captured and dropped; messages that reach the
    // error handler still land in g_said.
    testing::internal::CaptureStderr();
    ASSERT_EQ(ZelAddLoadableOrDynamicFolder((root_ + "/lib").c_str(), "lib"), 1) << g_said;
    testing::internal::GetCapturedStderr();
  }
  int before_ = 0;
  std::string root_;
};

// ---- the old format ----------------------------------------------------------

TEST_F(Loadable, OldFormatCircuitLoadsAndSavesInTheNewFormat) {
  LoadText(Fixture("old_nested.VOK"));
  std::vector<unitptr> top = Icons(guRootIcon);
  ASSERT_EQ(top.size(), 2u) << g_said;
  // List order follows the file, so the nested container comes first and the icon of unknown type
  // second.
  unitptr outer = top[0], dummy = top[1];
  EXPECT_STREQ(ZelIconRecord(outer)->label, "fibonacci");
  EXPECT_STREQ(ZelIconRecord(outer)->user_name, "outer");
  std::vector<unitptr> in_outer = Icons(outer);
  ASSERT_EQ(in_outer.size(), 1u);
  std::vector<unitptr> in_inner = Icons(in_outer[0]);
  ASSERT_EQ(in_inner.size(), 1u);
  EXPECT_STREQ(ZelIconRecord(in_inner[0])->label, "next|fibonacci");
  EXPECT_EQ(Wires(in_outer[0]), 1);  // prog_unit to the container's own output
  EXPECT_EQ(Wires(guRootIcon), 1);
  // The unknown type: a dummy of the old format with its interface and label.
  ASSERT_TRUE(isDummyIcon(dummy));
  EXPECT_STREQ(ZelIconRecord(dummy)->label, "secret");
  // The interface {s1:f3}{f10}, expected again in the saved text below, has two inputs, s1 and f3,
  // and one output, f10.
  EXPECT_EQ(ZelWrappedUnit(dummy)->ninp, 2);
  EXPECT_EQ(ZelWrappedUnit(dummy)->nout, 1);
  EXPECT_EQ(HasOldFormatDummyUnit(guRootIcon), 1);
  // The dummy lies beside the outer container and not in it, so the question is answered for the
  // given host: 1 for the root, 0 for the container.
  EXPECT_EQ(HasOldFormatDummyUnit(outer), 0);
  // The old note: count, then "x y attributes lines: title" and its comment.
  AnnotationRecord* notes = ZelAnnotationRecord(ZelAnnotationUnitOf(guRootIcon));
  ASSERT_NE(notes, nullptr);
  ASSERT_EQ(notes->n, 1);
  EXPECT_EQ(notes->x[0], 300);
  EXPECT_STREQ(notes->title[0], "an old note");
  EXPECT_STREQ(notes->comment[0], "   its comment line\n");

  std::string saved = Save();
  for (const char* part : {"\nBEGIN container { %100,200 ", "\nBEGIN prog_unit { %60,120 ", "NAME:        \"outer\"",
                           "\nWIRE          0 1 -> -1 0 ", "\nANNOTATIONS: 1\n",
                           "\nBEGIN [DUMMY_UNIT] {  %400,200  # <A NAME=[DUMMY_UNIT]0></A>\nINTERFACE:   {s1:f3}{f10}\n"
                           "LABEL:       secret\n------\nENDOF [DUMMY_UNIT] }\n#\n"})
    EXPECT_NE(saved.find(part), std::string::npos) << part << "\n" << saved;
  // Read again in the new format: the same circuit, the same text, and the
  // dummy still stands for a unit of an old file.
  ClearRoot();
  // Leaves only the messages of the second read to be shown if the texts differ.
  g_said.clear();
  LoadText(saved);
  // Comparing whole texts covers what the single parts above do not: anything lost or changed by
  // writing and reading again shows as a difference.
  EXPECT_EQ(Save(), saved) << g_said;
  EXPECT_EQ(HasOldFormatDummyUnit(guRootIcon), 1);
}

TEST_F(Loadable, OldFormatSingleUnitReadsItsHeaderItems) {
  LoadText(Fixture("old_unit.VOK"));
  std::vector<unitptr> top = Icons(guRootIcon);
  ASSERT_EQ(top.size(), 1u) << g_said;
  IconRecord* r = ZelIconRecord(top[0]);
  EXPECT_STREQ(r->label, "quiet");
  EXPECT_STREQ(r->user_name, "nothing");
  EXPECT_STREQ(r->popup_commands, "Adapt,Define");
  EXPECT_FALSE(isDummyIcon(top[0]));
  float x, y;
  ZelIconPos(top[0], &x, &y);
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 80);
  EXPECT_EQ(g_said.find("unexpected"), std::string::npos) << g_said;
}

// An old header item that cannot be read is reported with the label the
// header gave (a label read earlier in the same header replaced the old one).
TEST_F(Loadable, OldHeaderErrorsNameTheCurrentLabel) {
  // Two rounds are needed: in the second one a name kept from the first would show up in the
  // message. The text stops right after the label, so the next header item is missing and the read
  // must fail there.
  for (const char* label : {"first", "second"}) {
    g_said.clear();
    LoadText(std::string("{header} 0 0 0\nL-A\n") + label + "\n");
    EXPECT_NE(g_said.find(std::string("could not read application window def for icon ") + label),
              std::string::npos)
        << g_said;
    ClearRoot();
  }
}

// A position that the stretch of a bounding area carries beyond the int
// range stays at the range's end.
TEST_F(Loadable, StretchedPositionBeyondTheIntRange) {
  // The window is 710 wide and the area 355, so x is stretched by 2: 2000000000 would become
  // 4000000000, above the largest int, 2147483647.
  LoadText("BOUNDING_AREA: 355 200\nBEGIN no_op { %2000000000,10 #\nINTERFACE:   {}{}\n------\n#\n# CREATE WITH:\n#\n"
           "------\nENDOF no_op }\n");
  ASSERT_NE(guRootIcon->first, nullptr) << g_said;
  float x, y;
  ZelIconPos(guRootIcon->first, &x, &y);
  // A lower bound is used because a float cannot hold 2147483647 exactly. A value that had wrapped
  // round would be negative and fail.
  EXPECT_GE(x, 2.0e9f);
  // Written back, the position stays in the int range too, also for a dummy.
  std::string text = zt::Written([](FILE* fp) { ZelSaveCircuit(fp, guRootIcon); });
  // In the file the position is an integer, so here the exact end of the range can be checked. The
  // y of 10 is expected back unchanged.
  EXPECT_NE(text.find("{ %2147483647,10 "), std::string::npos) << text;
  ClearRoot();
  // An unknown type becomes a dummy, which is written in a form of its own, so the limit is
  // checked for it separately. The search below leaves out the brace, so the spacing after it does
  // not matter.
  LoadText("BOUNDING_AREA: 355 200\nBEGIN nosuchtype { %2000000000,10 #\nINTERFACE:   {}{}\n------\n#\n"
           "# CREATE WITH:\n#\n------\nENDOF nosuchtype }\n");
  ASSERT_NE(guRootIcon->first, nullptr) << g_said;
  text = zt::Written([](FILE* fp) { ZelSaveCircuit(fp, guRootIcon); });
  EXPECT_NE(text.find(" %2147483647,10 "), std::string::npos) << text;
}

// The Save command asks before it writes dummies of old units (Cancel keeps
// the file unwritten); a circuit without them is saved unasked.
TEST_F(Loadable, SaveAsksAboutDummiesOfOldUnits) {
  // The save commands get bare names and add .VOK themselves, so the working directory decides
  // where the files land.
  ASSERT_EQ(::chdir(root_.c_str()), 0);
  LoadText(Fixture("old_nested.VOK"));
  vok_script_answer("Choice*", "Cancel");
  EXPECT_EQ(ZelSaveCircuitTo(guRootIcon, "refused", "W", 0), 0);
  // Returning 0 is not enough: the question has to come before the file is opened, or a declined
  // save would leave an empty file behind.
  EXPECT_NE(::access("refused.VOK", F_OK), 0);
  vok_script_answer("Choice*", "Ok");
  EXPECT_EQ(ZelSaveCircuitTo(guRootIcon, "kept", "W", 0), 1);
  EXPECT_EQ(::access("kept.VOK", F_OK), 0);
  ClearRoot();
  LoadText(Fixture("old_unit.VOK"));
  // This answer is a trap: if the question did come, Cancel would make the save return 0. It must
  // still be waiting afterwards.
  vok_script_answer("Choice*", "Cancel");
  EXPECT_EQ(ZelSaveCircuitTo(guRootIcon, "plain", "W", 0), 1);
  EXPECT_TRUE(vok_script_pending());  // not asked
}

TEST_F(Loadable, OldFormatCircuitRunsInBatchMode) {
  // RunZel starts the program as a process of its own in root_, so the circuit has to be a real
  // file there. DISPLAY is empty, so the run has to manage without an X server.
  zt::WriteFile(root_ + "/old.VOK", Fixture("old_nested.VOK"));
  zt::Run r = zt::RunZel(root_, {"-hide", "-x", "3", "-i", "old.VOK"}, {"DISPLAY="});
  EXPECT_EQ(r.status, 0) << r.err;
  // Standard output holds nothing but the circuit's own lines, one for each of the 3 steps; the
  // closing count goes to stderr and is checked apart.
  EXPECT_EQ(r.out, "step 1: fibonacci 1\nstep 2: fibonacci 1\nstep 3: fibonacci 2\n") << r.err;
  EXPECT_NE(r.err.find("3 steps completed."), std::string::npos) << r.err;
}

// A unit that fails inside a compressed file becomes a dummy; its siblings
// are read as in a plain file.
TEST_F(Loadable, FailedUnitOfACompressedFileLeavesItsSiblings) {
  ASSERT_EQ(::chdir(root_.c_str()), 0);
  // The middle unit's program has "a = ;", which does not compile, so creating it fails after its
  // header has been read. The no_op on each side shows that reading was in step before it and is
  // again after it.
  std::string text =
      "#<HTML><BODY><PRE>\n{header}\n------\n"
      "\nBEGIN no_op { %10,10 #\nINTERFACE:   {}{}\n------\n#\n# CREATE WITH:\n#\n------\nENDOF no_op }\n"
      "\nBEGIN prog_unit { %100,10 #\nINTERFACE:   {}{s1}\n------\n#\n# CREATE WITH:\n#\n"
      "t \"method main(out float a) { a = ; }\"\nv 2\nv 1\nt \"1\"\nv 0\nv 2\nv 1\nt \"1\"\nv 0\nv 2\nv 1\nt \"1\"\n"
      "v 0\nv 2\nv 1\nt \"1\"\nv 0\nv 0\nv 1\n------\n\n#\n# CONFIGURE WITH:\n#\nt \"p\"\nv 0\nv 0\nv 0\nv 1\n"
      "------\nENDOF prog_unit }\n"
      "\nBEGIN no_op { %200,10 #\nINTERFACE:   {}{}\n------\n#\n# CREATE WITH:\n#\n------\nENDOF no_op }\n"
      "\n##_____END_OF_CIRCUIT_____\n";
  zt::WriteFile("c.VOK", text);
  // gzip replaces c.VOK by c.VOK.gz, yet the file is opened under its plain name. The reader then
  // gets a pipe, which cannot be rewound, so it has to get past the failed unit by reading
  // forward.
  ASSERT_EQ(std::system("gzip -f c.VOK"), 0);
  FILE* fp = ZelOpenFile("c.VOK", nullptr, "rgz");
  ASSERT_NE(fp, nullptr);
  load_icon_unit(fp, guRootIcon);
  EXPECT_EQ(ZelCloseFile(fp, "r"), 0);
  std::vector<unitptr> top = Icons(guRootIcon);
  // Three icons mean that the failed unit was skipped exactly to its end: stopping too early or
  // too late would lose or spoil the no_op after it.
  ASSERT_EQ(top.size(), 3u) << g_said;
  EXPECT_TRUE(isDummyIcon(top[1]));
  EXPECT_FALSE(isDummyIcon(top[2]));
  EXPECT_NE(g_said.find("prog_unit: failed to create unit, replacing by dummy"), std::string::npos) << g_said;
  EXPECT_EQ(ZelOpenPipeCount(), 0);
}

// ---- versions, origins and compiled types ---------------------------------------

TEST_F(Loadable, FolderVersionsOkByMode) {
  struct Case {
    const char* requested;
    const char* available;
    int mode;  // giLoadWhichVersion: 0 newest, 1 exact, 2 closest
    int ok;
  } cases[] = {
      {"1.2", "1.2", 1, 1}, {"1.2", "1.3", 0, 1}, {"1.2", "1.3", 1, 0}, {"1.2", "1.3", 2, 0},
      {"1.2", "2.0", 0, 0}, {"1.2", "2.0", 1, 0}, {"1.2", "2.0", 2, 0},
  };
  // A different minor version, 1.2 against 1.3, passes in mode 0 alone, and a different major
  // version passes in none. The message has to appear exactly when the answer is 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.requested) + " " + c.available + " mode " + std::to_string(c.mode));
    giLoadWhichVersion = c.mode;
    g_said.clear();
    EXPECT_EQ(FolderVersionsOk("box", "lib", c.requested, c.available), c.ok);
    EXPECT_EQ(g_said.find("folder versions differ!") != std::string::npos, c.ok == 0) << g_said;
    if (!c.ok) EXPECT_NE(g_said.find(std::string("[requested: ") + c.requested + " available: " + c.available + "]"),
                         std::string::npos);
  }
}

TEST_F(Loadable, OriginAndVersionEntry) {
  vok_script_answer("Create_Unit*", "Ok");
  unitptr icon = icon_unit(10, 10, "no_op", nullptr, nullptr, nullptr, guRootIcon);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(ZelGetIconOrigin(icon), nullptr);
  ZelAddVersionCmd(icon);  // no instance: nothing
  EXPECT_EQ(std::strstr(ZelIconRecord(icon)->popup_commands, "Version"), nullptr);
  ZelSetIconOrigin("box", nullptr, "1.0", nullptr, icon);
  // Without a folder "-" is written in its place, and a missing type version becomes 0.0. The
  // order is type, folder, folder version, type version.
  EXPECT_STREQ(ZelGetIconOrigin(icon), "box - 1.0 0.0");
  ZelSetIconOrigin("box", "lib", "1.0", "2.3", icon);
  EXPECT_TRUE(ZelIconIsByReference(icon));
  ZelAddVersionCmd(icon);
  // The second call must change nothing: the entry checked below stands once, at the front of the
  // popup commands.
  ZelAddVersionCmd(icon);
  EXPECT_STREQ(ZelIconRecord(icon)->popup_commands, "Version 2.3,Adapt,Define,Name,Save,Load,Misc");
  CorrectVersionInPopupCmd(2, 5, icon);
  // The entry that is there is rewritten from 2.3 to 2.5; no second one is added.
  EXPECT_STREQ(ZelIconRecord(icon)->popup_commands, "Version 2.5,Adapt,Define,Name,Save,Load,Misc");
}

TEST_F(Loadable, CompiledTypesAndFoldersOfLoadableTypes) {
  // no_op is also a circuit of the directory: the built-in constructor wins.
  Folder({{"no_op.VOK", ContainerFile("no_op", 1)}, {"box.VOK", ContainerFile("box", 1)}});
  EXPECT_EQ(is_compiled_unit("no_op", nullptr), 1);
  EXPECT_EQ(is_compiled_unit("no_op", "stdr"), 1);
  // box exists in the folder directory alone, so it is not compiled. An unknown folder gives 0
  // even for no_op: naming a folder limits the search to it.
  EXPECT_EQ(is_compiled_unit("box", nullptr), 0);
  EXPECT_EQ(is_compiled_unit("box", "nowhere"), 0);
  EXPECT_EQ(is_compiled_unit("no_op", "nowhere"), 0);
  vok_script_answer("Create_Unit*", "Ok");
  unitptr made = icon_unit(10, 10, "no_op", nullptr, nullptr, nullptr, guRootIcon);
  ASSERT_NE(made, nullptr);
  ASSERT_NE(ZelIconRecord(made)->def, nullptr);
  // The directory has a no_op too, so a created icon alone would prove little. The constructor in
  // its definition shows that the built-in type was taken.
  EXPECT_NE(ZelIconRecord(made)->def->fun1, nullptr);
  char version[50] = "";
  const char* path = folder_path_and_version_for_loadable_icon("box", nullptr, version);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::string(path), root_ + "/lib.1.0");
  EXPECT_STREQ(version, "1.0");
  EXPECT_EQ(folder_path_and_version_for_loadable_icon("box", "nowhere", version), nullptr);
  // A folder that does not exist makes the creation fail, although "lib" does hold a box; there is
  // no fallback to other folders.
  EXPECT_EQ(icon_unit(10, 10, "box", "nowhere", nullptr, nullptr, guRootIcon), nullptr);
}

TEST_F(Loadable, NamesThatAreNoPaths) {
  struct Case {
    const char* name;
    int ok;
  } cases[] = {{"box", 1},     {"box.1", 1},   {"a_b-c", 1},  {"../box", 0}, {"a/b", 0}, {"..", 0},
               {"x..y", 0},    {"", 0},        {"a b", 0},    {"a$b", 0},    {"a*b", 0}, {"a|b", 0},
               {"a\tb", 0},    {"a%b", 0},     {"a\x01", 0}};
  // One dot is accepted, as in box.1, since versioned names need it. Two in a row are refused
  // wherever they stand, as are a slash, a blank, a control character, shell characters and the
  // empty name.
  for (const Case& c : cases) EXPECT_EQ(ZelNameIsSafeForPath(c.name), c.ok) << c.name;
  EXPECT_EQ(ZelNameIsSafeForPath(nullptr), 0);
}

// ---- by-reference instances --------------------------------------------------------

std::string InstanceCircuit(const char* type, const char* origin) {
  // Builds a file with one by-reference instance; the star before the type marks it. The origin is
  // the folder, the folder's version and the type's version. The dialog value 7 differs from the
  // values the tests put in their folder files, so it shows whether the instance's own value was
  // kept.
  return std::string("#<HTML><BODY><PRE>\n{header}\n{status ZEL_V7.9 VOK_V7.9 area=710x500 adapt steps=10 }\n") +
         "#\n# SUBUNITS:\n#\n<A HREF=#" + type + "0>*" + type + "</A>\n#\n------\n\nBEGIN *" + type +
         " { %100,200 #<A NAME=" + type + "0></A>\nORIGIN:      " + origin +
         "\nINTERFACE:   {}{}\nLABEL:       box\nNAME:        \"mine\"\n" +
         "VARNAME_DEFS:  \"gain\"\n#\n# USE DIALOG:\n#\n\" Gain %10f %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H \"\n" +
         "#\n# USE VARIABLES:\n#\n------\nv 7\nt \"10\"\nv 0\nv 0\n------\nENDOF *" + type + " }\n\n" +
         "##_____END_OF_CIRCUIT_____\n#</PRE></BODY></HTML>\n";
}

TEST_F(Loadable, ByReferenceInstanceReloadsFromTheFolderDirectory) {
  Folder({{"box.1.0.VOK", ContainerFile("box", 2)}});
  // The folder file holds the value 2 and the instance 7, so the check of the user dialog below
  // can tell which one won.
  LoadText(InstanceCircuit("box", "lib 1.0 1.0"));
  std::vector<unitptr> top = Icons(guRootIcon);
  ASSERT_EQ(top.size(), 1u) << g_said;
  unitptr icon = top[0];
  ASSERT_FALSE(isDummyIcon(icon)) << g_said;
  EXPECT_STREQ(ZelGetIconOrigin(icon), "box lib 1.0 1.0");
  IconRecord* r = ZelIconRecord(icon);
  // rfind with position 0 looks at the start alone, so this demands that the version entry comes
  // first.
  EXPECT_EQ(std::string(r->popup_commands).rfind("Version 1.0,", 0), 0u) << r->popup_commands;
  // The flag is clear because the requested version 1.0 is the one found; ByReferenceVersions has
  // the cases where another version steps in.
  EXPECT_FALSE(r->flags & ZEL_ICON_SKIP);
  // The definition's contents, the instance's own name and dialog values.
  EXPECT_EQ(Icons(icon).size(), 1u);
  EXPECT_STREQ(r->user_name, "mine");
  ASSERT_NE(r->user_dialog, nullptr);
  EXPECT_EQ(*ZelValuePin(r->user_dialog, 0, 0), 7);
  float x, y;
  ZelIconPos(icon, &x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 200);
  // Written as a reference again, to the byte.
  std::string saved = Save();
  EXPECT_NE(saved.find("\nBEGIN *box { %100,200 "), std::string::npos) << saved;
  EXPECT_NE(saved.find("ORIGIN:      lib 1.0 1.0\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("ENDOF *box }\n"), std::string::npos) << saved;
  // The contents belong to the folder file. Writing them out here would turn the reference into a
  // copy.
  EXPECT_EQ(saved.find("BEGIN no_op"), std::string::npos) << saved;
  ClearRoot();
  LoadText(saved);
  EXPECT_EQ(Save(), saved) << g_said;
  // Its contents refuse edits.
  icon = guRootIcon->first;
  // The pointer was fetched anew because ClearRoot removed the icon it had named; the instance is
  // the root's sole icon, hence its first child. Opening it makes its circuit the shown one, which
  // the note command then acts on.
  OpenIcon(icon);
  g_said.clear();
  testing::internal::CaptureStderr();
  ZelCmdAddNote(nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  // The refusal may arrive on stderr or through the error handler, so both texts are searched
  // together.
  EXPECT_NE((err + g_said).find("Unable to add any annotations to circuit!"), std::string::npos) << err << g_said;
  EXPECT_EQ(ZelAnnotationUnitOf(icon), nullptr);
  // Goes back to the root before TearDown empties it, so the window does not keep showing a
  // removed icon.
  gasIconWdw[ZEL_WDW_CIRCUIT].shown = guRootIcon;
}

TEST_F(Loadable, ByReferenceVersions) {
  Folder({{"box.1.0.VOK", ContainerFile("box", 1)}, {"box.1.3.VOK", ContainerFile("box", 3)}});
  // Versions 1.0 and 1.3 are present. A request for 1.1 gives 1.3 in mode 0, a dummy in mode 1,
  // and 1.0 in mode 2, since 1.0 is one step away and 1.3 two. The skip flag is expected where the
  // instance made has another version than the one requested.
  struct Case {
    const char* origin;
    int mode;
    bool dummy, skip;
    const char* version;  // of the instance made
    const char* says;
  } cases[] = {
      {"lib 1.0 1.3", 0, false, false, "1.3", nullptr},
      {"lib 1.0 1.1", 0, false, true, "1.3", nullptr},  // the newest of major 1
      {"lib 1.0 1.1", 1, true, false, nullptr, "Requested exact version 1.1 of"},
      {"lib 1.0 1.1", 2, false, true, "1.0", "closest available: 1.0"},
      {"lib 1.0 2.0", 0, true, false, nullptr, "requested major version 2.* unavailable!"},
      {"elsewhere 1.0 1.0", 0, true, false, nullptr, "cannot find folder that contains such icon!"},
      {"- 1.3 1.3", 0, false, false, "1.3", nullptr},  // any folder that holds it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.origin) + " mode " + std::to_string(c.mode));
    giLoadWhichVersion = c.mode;
    g_said.clear();
    LoadText(InstanceCircuit("box", c.origin));
    std::vector<unitptr> top = Icons(guRootIcon);
    ASSERT_EQ(top.size(), 1u) << g_said;
    EXPECT_EQ(isDummyIcon(top[0]) != 0, c.dummy) << g_said;
    if (c.says) EXPECT_NE(g_said.find(c.says), std::string::npos) << g_said;
    if (!c.dummy) {
      IconRecord* r = ZelIconRecord(top[0]);
      EXPECT_EQ((r->flags & ZEL_ICON_SKIP) != 0, c.skip);
      // The comma closes the number, so 1.3 cannot match the beginning of a longer one such as
      // 1.30.
      std::string entry = std::string("Version ") + c.version + ",";
      EXPECT_EQ(std::string(r->popup_commands).rfind(entry, 0), 0u) << r->popup_commands;
    } else {
      // The dummy keeps the instance's text.
      std::string saved = Save();
      // The dummy's line has one blank fewer after "ORIGIN:" than that of a live instance, so the
      // two searches are not interchangeable.
      EXPECT_NE(saved.find(std::string("ORIGIN:     ") + c.origin), std::string::npos) << saved;
      EXPECT_NE(saved.find("ENDOF *box }"), std::string::npos) << saved;
    }
    ClearRoot();
  }
}

// The user dialog of a folder file, compressed or not, for the caller.
TEST_F(Loadable, UserDialogOfAFolderFile) {
  // A plain directory that is not added as a folder: the dialog is read by path and file name
  // alone.
  const std::string dir = root_ + "/files";
  ::mkdir(dir.c_str(), 0777);
  zt::WriteFile(dir + "/box.VOK", ContainerFile("box", 6));
  zt::WriteFile(dir + "/packed.VOK", ContainerFile("box", 8));
  // Only packed.VOK.gz is left after this, but the table asks for packed.VOK, so the compressed
  // file has to be found under its plain name.
  ASSERT_EQ(std::system(("gzip -f '" + dir + "/packed.VOK'").c_str()), 0);
  zt::WriteFile(dir + "/plain.VOK", "#<HTML><BODY><PRE>\n# no unit here\n");
  struct Case {
    const char* file;
    float value;  // -1: no dialog
  } cases[] = {{"box.VOK", 6}, {"packed.VOK", 8}, {"plain.VOK", -1}, {"missing.VOK", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    unitptr dialog = ZelGetUserWdw(dir.c_str(), VokStrDup(c.file));
    // Both a file without a unit and a missing file give null, with no dialog to remove.
    if (c.value < 0) {
      EXPECT_EQ(dialog, nullptr);
      continue;
    }
    ASSERT_NE(dialog, nullptr) << g_said;
    EXPECT_EQ(*ZelValuePin(dialog, 0, 0), c.value);
    // The dialog is handed to the caller, who has to remove it. Reading it must leave no icon in
    // the root circuit, which is checked after the loop.
    remove_unit(dialog);
  }
  EXPECT_EQ(guRootIcon->first, nullptr);
}

// Names of instances that would lead out of the folder's directory, or
// definitions that refer to themselves, give dummies.
TEST_F(Loadable, ByReferenceNamesAndSelfReference) {
  Folder({{"box.1.0.VOK", ContainerFile("box", 1)}});
  // Each name is turned down before any file is looked up by it, with the same message as for an
  // unknown type, and the instance survives as one dummy.
  for (const char* name : {"../box", "b$x", "box/..", ".."}) {
    SCOPED_TRACE(name);
    g_said.clear();
    LoadText(InstanceCircuit(name, "lib 1.0 1.0"));
    std::vector<unitptr> top = Icons(guRootIcon);
    ASSERT_EQ(top.size(), 1u) << g_said;
    EXPECT_TRUE(isDummyIcon(top[0]));
    EXPECT_NE(g_said.find("cannot find folder that contains such icon!"), std::string::npos) << g_said;
    ClearRoot();
  }
  // A definition holding an instance of itself.
  std::string self = ContainerFile("loop", 1);
  std::string inner = InstanceCircuit("loop", "lib 1.0 1.0");
  // Cuts out the instance with the line break before it. "ENDOF *loop }" and its line break are 14
  // characters, so e lies just behind them.
  size_t b = inner.find("\nBEGIN *loop"), e = inner.find("ENDOF *loop }\n") + 14;
  size_t at = self.find("ENDOF container }");
  ASSERT_NE(at, std::string::npos);
  // Inserted before the container's closing line, the instance becomes a unit inside the container
  // that defines it.
  self.insert(at, inner.substr(b, e - b));
  zt::WriteFile(root_ + "/lib.1.0/circuits/loop.1.0.VOK", self);
  g_said.clear();
  LoadText(InstanceCircuit("loop", "lib 1.0 1.0"));
  // Each level reads the definition again and meets the next instance in it, so the depth limit
  // alone ends the loading. The printed text is cut because a failure could repeat messages for
  // many levels.
  EXPECT_NE(g_said.find("definitions nested deeper than 20"), std::string::npos) << g_said.substr(0, 2000);
  ASSERT_EQ(Icons(guRootIcon).size(), 1u);
}

}  // namespace

// ---- loadable icons ------------------------------------------------------------

namespace {

// Adds the ztest folder, whose recorder unit has state to restore and which records the control
// codes its units receive.
class LoadableIcons : public Loadable {
 protected:
  void SetUp() override {
    Loadable::SetUp();
    // Comes after the base SetUp, which brings up the editor and notes the folder count; a folder
    // added here is thus above that count and is withdrawn in TearDown.
    ASSERT_NE(zt::LoadTestFolder(), nullptr);
  }
  // The folder file of a recorder unit (ztest), and its initial data.
  std::string RecorderFile() {
    vok_script_answer("Create_Unit*", "0=3 Ok");
    unitptr icon = icon_unit(100, 100, "recorder", nullptr, nullptr, nullptr, guRootIcon);
    EXPECT_NE(icon, nullptr) << g_said;
    // Only the circuit part is written, without data, so a value found in a new icon later must
    // come from the separate data file.
    std::string text = zt::Written([&](FILE* fp) { ZelSaveCircuit(fp, icon); });
    ZelRemoveIconWithWires(icon);
    vok_script_clear();
    return text;
  }
};

TEST_F(LoadableIcons, LoadableIconReadsItsInitialData) {
  // The two names differ in case alone: rec.VOK is the definition and rec.vok the initial data, so
  // the temporary directory needs a file system that tells them apart.
  Folder({{"rec.VOK", RecorderFile()}, {"rec.vok", "=DATA recorder\nV 1 1\n1: s 0\n1: s 5.5\n=END\n"}});
  *zt::Sym<int>("ztest_ctrl_count") = 0;
  unitptr icon = icon_unit(200, 120, "rec", "lib", nullptr, nullptr, guRootIcon);
  ASSERT_NE(icon, nullptr) << g_said;
  EXPECT_EQ(icon->host, guRootIcon);
  EXPECT_EQ(Icons(guRootIcon).size(), 1u);
  unitptr w = ZelWrappedUnit(icon);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(*static_cast<float*>(w->out[0]->pins[0]->val), 5.5f);
  int n = *zt::Sym<int>("ztest_ctrl_count");
  int* codes = zt::Sym<int>("ztest_ctrl_codes");
  std::vector<int> got(codes, codes + n);
  std::vector<int> tail = {-30, -32, W_REDRAW};
  ASSERT_GE(got.size(), tail.size());
  // Creating the unit may send other codes first, so just the last three and their order are
  // compared.
  EXPECT_EQ(std::vector<int>(got.end() - 3, got.end()), tail);
  float x, y;
  ZelIconPos(icon, &x, &y);
  EXPECT_EQ(x, 200);
  EXPECT_FALSE(ZelIconIsByReference(icon));
  // Unreadable data is reported and the icon stays.
  zt::WriteFile(root_ + "/lib.1.0/circuits/rec.vok", "=DATA recorder\nV x\n=END\n");
  g_said.clear();
  // The data file was overwritten after the first icon was made, so this also shows that it is
  // read anew for each creation. The error costs the initial data but not the icon.
  EXPECT_NE(icon_unit(300, 120, "rec", "lib", nullptr, nullptr, guRootIcon), nullptr);
  EXPECT_NE(g_said.find("cannot read init data for icon rec!"), std::string::npos) << g_said;
}

TEST_F(LoadableIcons, CancelledDialogOfALoadableContainerLeavesNothing) {
  Folder({{"box.VOK", ContainerFile("box", 4)}});
  vok_script_answer("Create_Unit*", "Cancel");
  EXPECT_EQ(icon_unit(200, 120, "box", "lib", nullptr, nullptr, guRootIcon), nullptr) << g_said;
  EXPECT_EQ(guRootIcon->first, nullptr);
  // The wrapped unit keeps a child list of its own. Both lists have to be empty, or a cancelled
  // container would live on without an icon.
  EXPECT_EQ(ZelWrappedUnit(guRootIcon)->first, nullptr);
  vok_script_answer("Create_Unit*", "Ok");
  unitptr icon = icon_unit(200, 120, "box", "lib", nullptr, nullptr, guRootIcon);
  ASSERT_NE(icon, nullptr) << g_said;
  EXPECT_EQ(Icons(guRootIcon).size(), 1u);
  EXPECT_EQ(Icons(icon).size(), 1u);
  // The value 4 comes from the folder file, and the icon is an ordinary copy: the type is not
  // marked for use by reference, unlike in the next test.
  EXPECT_EQ(*ZelValuePin(ZelIconRecord(icon)->user_dialog, 0, 0), 4);
  EXPECT_FALSE(ZelIconIsByReference(icon));
}

TEST_F(LoadableIcons, MarkedTypeIsMadeByReference) {
  Folder({{"box.2.1.VOK", ContainerFile("box", 4)}});
  // The line "^box" in the synopsis marks the type for use by reference. The folder was added
  // before this file existed, so it has to be updated for the mark to count.
  zt::WriteFile(root_ + "/lib.1.0/synopsis", "PACKAGE lib\n^box\nDESCRIPTION\n");
  ASSERT_EQ(ZelUpdateLoadableFolder(ZelFolderIndex(ZelFindFolderByName("lib"))), 1);
  vok_script_answer("Create_Unit*", "Ok");
  unitptr icon = icon_unit(200, 120, "box", "lib", nullptr, nullptr, guRootIcon);
  ASSERT_NE(icon, nullptr) << g_said;
  // 1.0 comes from the directory name lib.1.0 and 2.1 from the file name box.2.1.VOK.
  EXPECT_STREQ(ZelGetIconOrigin(icon), "box lib 1.0 2.1");
  EXPECT_EQ(std::string(ZelIconRecord(icon)->popup_commands).rfind("Version 2.1,", 0), 0u);
  std::string saved = Save();
  EXPECT_NE(saved.find("\nBEGIN *box { %200,120 "), std::string::npos) << saved;
  EXPECT_NE(saved.find("ORIGIN:      lib 1.0 2.1\n"), std::string::npos) << saved;
}

}  // namespace
