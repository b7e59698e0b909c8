// Loads that fail: a directory, an empty file, a binary file and truncated
// circuits leave the buffers, their names, contents and preferences as they
// were and say so in one message naming the file; a batch run of such a
// file ends without running; quick saves ask before replacing a file this
// run did not write; a failing gzip is named with its exit code or signal.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "canvas/annotations.h"
#include "canvas/selection.h"
#include "canvas/windows.h"
#include "folders/folders.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "shell/circuit_file.h"
#include "shell/circuits.h"
#include "shell/dialogs.h"
#include "shell/file_access.h"
#include "shell/load.h"
#include "shell/main_loop.h"
#include "shell/startup.h"
#include "zel_test_util.h"

namespace {

const char kCounter[] =
    "method main(out float step \"step\", out float fib \"Fibonacci number\")\n"
    "{\n"
    "  if (step == 0) fib = 1; else fib = fib * 2;\n"
    "  step = step + 1;\n"
    "}";

std::string Escaped(const char* text) {
  std::string s;
  for (const char* p = text; *p; ++p) {
    if (*p == '"' || *p == '\\') s += '\\';
    s += *p;
  }
  return s;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

void ExpectSameLines(const std::string& got, const std::string& want) {
  std::vector<std::string> g = Lines(got), w = Lines(want);
  for (size_t k = 0; k < g.size() && k < w.size(); ++k) EXPECT_EQ(g[k], w[k]) << "line " << k + 1;
  EXPECT_EQ(g.size(), w.size());
}

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The whole circuit of the current buffer as a file holds it (the buffer's
// name stays).
std::string Contents() {
  return zt::Written([](FILE* fp) {
    ZelSaveCircuit(fp, guRootIcon);
    SaveData(fp, guRootIcon);
  });
}

class Loading : public ::testing::Test {
 protected:
  void SetUp() override {
    zt::SetUpEditor();
    ZelInstallCircuitReader();
    vok_script_clear();
    dir_ = zt::TempDir("load");
    char cwd[4096];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    old_cwd_ = cwd;
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    ClearAll();
  }
  void TearDown() override {
    EXPECT_EQ(vok_script_pending(), 0);
    vok_script_clear();
    ClearAll();
    EXPECT_EQ(ZelOpenPipeCount(), 0);
    EXPECT_EQ(::chdir(old_cwd_.c_str()), 0);
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  static void ClearAll() {
    for (int n = 4; n >= 0; --n) {
      ZelSetCurrentCircuit(n);
      ZelCmdClear(1);
    }
    gasIconWdw[ZEL_WDW_CIRCUIT].shown = guRootIcon;
  }
  static unitptr Make(const char* type, const char* answer, unitptr host, int x, int y, const char* params = "Ok") {
    vok_script_answer("Create_Unit*", answer);
    VokIconDef_* def = searchFolderForDef(type, 0);
    if (def && def->fmt2 && std::strcmp(def->fmt2, " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ") != 0)
      vok_script_answer("Parameters*", params);
    unitptr icon = icon_unit(x, y, type, nullptr, nullptr, nullptr, host);
    EXPECT_NE(icon, nullptr) << type;
    return icon;
  }
  // A container with a program unit, and a note beside it.
  static void Build() {
    unitptr box = Make("container", "Ok", guRootIcon, 100, 200, "0=\"counter\" Ok");
    std::string program = std::string("0=\"") + Escaped(kCounter) + "\" Ok";
    Make("prog_unit", program.c_str(), box, 60, 120);
    unitptr notes = annotation_unit(guRootIcon);
    ASSERT_NE(notes, nullptr);
    AnnotationRecord* rec = ZelAnnotationRecord(notes);
    realloc_annotation_var(1, rec);
    rec->x[0] = 300;
    rec->y[0] = 300;
    rec->title[0] = VokStrDup("a note");
    rec->comment[0] = VokStrDup("");
    RepositionLastIcon(guRootIcon);
  }
  // The Load command; whether the file (or unit) arrived.
  static bool Load(const std::string& spec, int mode) {
    std::vector<char> buf(spec.begin(), spec.end());
    buf.resize(512, 0);
    char* request[21] = {buf.data()};
    int before = ZelLoadCount();
    ZelCmdLoad(request, mode);
    return ZelLoadCount() == before + 1;
  }
  std::string dir_, old_cwd_;
};

TEST_F(Loading, FailedLoadsLeaveTheBuffersAsTheyWere) {
  // The user's circuit, loaded from its file: buffer 0, 10 steps with adapt.
  Build();
  giPrefSteps = 10;
  giPrefAdapt = 1;
  ASSERT_EQ(ZelSaveCircuitTo(guRootIcon, "mine", "W", 0), 1);
  const std::string good = Slurp("mine.VOK");
  ZelCmdClear(1);
  giPrefSteps = 1;
  giPrefAdapt = 0;
  ASSERT_TRUE(Load("mine.VOK", 8));
  ASSERT_EQ(giPrefSteps, 10);
  ASSERT_EQ(giPrefAdapt, 1);
  const std::string before = Contents();

  // The bad files; the truncated whole circuit names other preferences.
  ASSERT_EQ(::mkdir("adir.VOK", 0755), 0);
  zt::WriteFile("empty.VOK", "");
  zt::WriteFile("comments.VOK", "# nothing\n#  but comments\n\n");
  static const char kBinary[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe\x01";
  zt::WriteFile("binary.VOK", std::string(kBinary, sizeof kBinary - 1));
  std::string other = good;
  size_t steps = other.find("adapt steps=10");
  ASSERT_NE(steps, std::string::npos) << other;
  other.replace(steps, 14, "noadapt steps=3");
  zt::WriteFile("cut.VOK", other.substr(0, other.find("ENDOF prog_unit")));
  zt::WriteFile("cutend.VOK", other.substr(0, other.find("##_____END_OF_CIRCUIT_____") + 10));
  std::string unit = zt::Written([](FILE* fp) {
    ZelSaveCircuit(fp, guRootIcon->first);
    SaveData(fp, guRootIcon->first);
    std::fputs("\n##_____END_OF_VOKFILE_____\n", fp);
  });
  zt::WriteFile("cutunit.VOK", unit.substr(0, unit.find("BEGIN prog_unit")));

  const std::string incomplete = "[the circuit in the file could not be read completely; nothing was loaded]";
  struct Case {
    const char* file;
    std::string says;
    bool one_line;  // truncated circuits may add the reader's own warnings
  } cases[] = {
      {"adir.VOK", "Error - unable to read file adir.VOK [is a directory]", true},
      {"empty.VOK", "Unable to load empty.VOK [the file holds no circuit]", true},
      {"comments.VOK", "Unable to load comments.VOK [the file holds no circuit]", true},
      {"binary.VOK", "Unable to load binary.VOK [not a circuit file]", true},
      {"cut.VOK", "Unable to load cut.VOK " + incomplete, false},
      {"cutend.VOK", "Unable to load cutend.VOK " + incomplete, true},
      {"cutunit.VOK", "Unable to load cutunit.VOK " + incomplete, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Load(c.file, 0));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ZelLastLoadFailed(), 1);
    EXPECT_EQ(ZelGetCurrentCircuit(), 0);
    EXPECT_STREQ(ZelGetCircuitName(), "mine.VOK");
    EXPECT_EQ(giPrefSteps, 10);
    EXPECT_EQ(giPrefAdapt, 1);
    EXPECT_EQ(giDoHide, 0);
    EXPECT_EQ(guSelectedIcon, nullptr);
    ExpectSameLines(Contents(), before);
    for (int n = 1; n < 5; ++n) EXPECT_EQ(ZelGetRootIconOfCircuit(n)->first, nullptr) << "buffer " << n;
    // One message naming the file, in words.
    std::vector<std::string> lines = Lines(err);
    ASSERT_FALSE(lines.empty());
    if (c.one_line) EXPECT_EQ(lines.size(), 1u) << err;
    EXPECT_NE(lines.back().find("Alert: " + c.says), std::string::npos) << err;
    EXPECT_EQ(err.find("ZelMoveAllAnnotations"), std::string::npos) << err;
    EXPECT_EQ(err.find("%n"), std::string::npos) << err;
    for (char ch : err) EXPECT_TRUE(std::isprint(static_cast<unsigned char>(ch)) || ch == '\n') << err;
  }
  EXPECT_EQ(Slurp("binary.VOK"), std::string(kBinary, sizeof kBinary - 1));

  // A good file still loads: a single unit into the circuit that has notes,
  // without a word about the notes.
  zt::WriteFile("unit.VOK", unit);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(Load("unit.VOK", 0));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "");
  EXPECT_EQ(ZelLastLoadFailed(), 0);
  EXPECT_EQ(NumSubiconsOf(guRootIcon), 2);
}

// The quick save after a failed load writes the buffer's own file; a file of
// that name that this run did not write is not replaced without the question.
// A loaded icon's dialogs keep their values without pins (cold) until
// something takes them: the circuit is written from the cold records, a
// dialog taken from its icon has its pins with the loaded values, and so
// has one read through the constructors' dialog window held from the Load.
TEST_F(Loading, LoadedDialogsKeepTheirValuesWithoutPins) {
  Make("switch_input", "0=\"3\" 1=\"4\" Ok", guRootIcon, 100, 200, "0=\"2\" Ok");
  Make("switch_input", "0=\"5\" 1=\"6\" Ok", guRootIcon, 300, 200, "0=\"1\" Ok");
  ASSERT_EQ(ZelSaveCircuitTo(guRootIcon, "two", "W", 0), 1);
  ZelCmdClear(1);
  ASSERT_TRUE(Load("two.VOK", 8));
  std::vector<IconRecord*> icons;
  for (unitptr s = guRootIcon->first; s; s = s->next)
    if (isIconUnit(s)) icons.push_back(ZelIconRecord(s));
  ASSERT_EQ(icons.size(), 2u);
  for (IconRecord* r : icons) {
    EXPECT_EQ(vok_dialog_is_cold(r->creation_dialog.cold()), 1);
    EXPECT_EQ(vok_dialog_is_cold(r->param_dialog.cold()), 1);
  }
  const std::string cold = Contents();
  EXPECT_NE(cold.find("v 5\nt \"5\"\nv 6\nt \"6\"\n"), std::string::npos) << cold;
  EXPECT_EQ(vok_dialog_is_cold(icons[1]->creation_dialog.cold()), 1);  // writing needs no pins

  ZelSetDialogWindow(icons[1]->param_dialog.cold());
  EXPECT_EQ(IVAL(0), 1);
  EXPECT_EQ(vok_dialog_is_cold(icons[1]->param_dialog.cold()), 0);
  unitptr w = icons[0]->creation_dialog;
  EXPECT_EQ(vok_dialog_is_cold(w), 0);
  ASSERT_GE(w->nout, 3);
  EXPECT_EQ(*ZelValuePin(w, 0, 1), 4.0f);
  EXPECT_STREQ(ZelTextOfField(icons[0]->param_dialog, 1), "2");
  EXPECT_EQ(Contents(), cold);
  ZelSetDialogWindow(nullptr);
}

TEST_F(Loading, QuickSaveAsksBeforeReplacingTheUsersFile) {
  if (!guQuerySaveFile) guQuerySaveFile = makeQueryWdw("Save", kZelSaveFormat, 0);
  ASSERT_TRUE(guQuerySaveFile);
  Build();
  ZelSetCircuitName("mine.VOK");
  zt::WriteFile("binary.VOK", std::string("\x7f" "ELF\x02\x01\x01\0", 8));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Load("binary.VOK", 0));
  testing::internal::GetCapturedStderr();
  EXPECT_STREQ(ZelGetCircuitName(), "mine.VOK");
  // The user's file of the quick-save name: asked, declined, kept.
  ZelSetCircuitName("binary.VOK");
  vok_script_answer("In directory *", "3=0 Save");
  vok_script_answer("Choice*", "Cancel");
  EXPECT_EQ(ZelCmdSave(nullptr, guQuerySaveFile), 0);
  EXPECT_EQ(Slurp("binary.VOK"), std::string("\x7f" "ELF\x02\x01\x01\0", 8));
  // A file this run wrote: no question.
  ZelSetCircuitName("own.VOK");
  ASSERT_EQ(ZelSaveCircuitTo(guRootIcon, "own", "W", 0), 1);
  vok_script_answer("In directory *", "3=0 Save");
  EXPECT_EQ(ZelCmdSave(nullptr, guQuerySaveFile), 1);
  EXPECT_EQ(vok_script_pending(), 0);
}

// A batch run of a file that does not load: one clean line, a failure
// status and no steps.
TEST_F(Loading, BatchRunOfAFileThatDoesNotLoad) {
  ASSERT_EQ(::mkdir("adir.VOK", 0755), 0);
  zt::WriteFile("empty.VOK", "");
  zt::WriteFile("binary.VOK", std::string("\0\x01\x02garbage\xff", 11));
  for (const char* file : {"nofile.VOK", "adir.VOK", "empty.VOK", "binary.VOK"}) {
    SCOPED_TRACE(file);
    zt::Run r = zt::RunZel(dir_, {"-hide", "-x", "2", "-i", file}, {"DISPLAY="});
    EXPECT_NE(r.status, 0) << r.err;
    int naming = 0;
    for (const std::string& l : Lines(r.err)) naming += l.find(file) != std::string::npos;
    EXPECT_EQ(naming, 1) << r.err;
    EXPECT_NE(r.err.find("Alert: "), std::string::npos) << r.err;
    for (const char* never : {"%n", "steps completed", "Enter 'y'", "report further"})
      EXPECT_EQ(r.err.find(never), std::string::npos) << never << "\n" << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// A gzip that fails is named with its exit code or the signal that ended it,
// not with the raw wait status.
TEST_F(Loading, FailingGzipIsNamedByExitCodeOrSignal) {
  Build();
  std::string bin = dir_ + "/bin";
  ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
  std::string path = std::getenv("PATH");
  ::setenv("PATH", (bin + ":" + path).c_str(), 1);
  struct Case {
    const char* script;
    const char* says;
  } cases[] = {
      {"#!/bin/sh\ncat >/dev/null; exit 1\n", "gzip ended with exit code 1;"},
      {"#!/bin/sh\ncat >/dev/null; exit 2\n", "gzip ended with exit code 2;"},
      {"#!/bin/sh\ncat >/dev/null; kill -9 $$\n", "gzip was ended by signal 9 ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    zt::WriteFile(bin + "/gzip", c.script);
    ::chmod((bin + "/gzip").c_str(), 0755);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ZelSaveCircuitTo(guRootIcon, "z", "Wgz", 0), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_EQ(err.find("status"), std::string::npos) << err;
  }
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(ZelDescribeExit("gzip", 0x0100), "gzip ended with exit code 1");
}

}  // namespace
