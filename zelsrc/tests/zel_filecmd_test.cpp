// The Load, Save and Clear commands: circuits of stdr icons saved with their
// data (same file, separate file, none; plain and compressed), cleared and
// loaded again into the buffers; a failed save keeps the old files; the
// editor runs a saved circuit in batch mode.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "canvas/selection.h"
#include "canvas/windows.h"
#include "folders/folders.h"
#include "model/dialog_entries.h"
#include "model/icons.h"
#include "model/install.h"
#include "shell/circuit_file.h"
#include "shell/circuit_load.h"
#include "shell/circuits.h"
#include "shell/commands.h"
#include "shell/dialogs.h"
#include "shell/file_access.h"
#include "shell/load.h"
#include "shell/startup.h"
#include "zel_test_util.h"

namespace {

const char kFibonacci[] =
    "method main(out float step \"step\", out float fib \"Fibonacci number\", out float prev \"the one before\")\n"
    "{\n"
    "  if (step == 0) { fib = 1; prev = 0; }\n"
    "  else { float t = fib; fib = fib + prev; prev = t; }\n"
    "  step = step + 1;\n"
    "  printf(\"step %g: fibonacci %g\\n\", step, fib);\n"
    "}";

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string Gunzipped(const std::string& path) {
  FILE* fp = ZelOpenFile(path.c_str(), nullptr, "Rgz");
  if (!fp) return "<none>";
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) s.append(buf, n);
  ZelCloseFile(fp, "Rgz");
  return s;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

float Out(unitptr u, int f) { return *static_cast<float*>(u->out[f]->pins[0]->val); }

int CountIcons(unitptr icon) {
  int n = 0;
  for (unitptr s = icon ? icon->first : nullptr; s; s = s->next)
    if (isIconUnit(s)) ++n;
  return n;
}

// The prog_unit of the example circuit: the first icon inside the container
// icon at the top of the current buffer.
unitptr ProgUnitOf(unitptr root) {
  unitptr box = root ? root->first : nullptr;
  while (box && !isIconUnit(box)) box = box->next;
  unitptr prog = box ? box->first : nullptr;
  while (prog && !isIconUnit(prog)) prog = prog->next;
  return prog ? ZelWrappedUnit(prog) : nullptr;
}

class FileCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    zt::SetUpEditor();
    ZelInstallCircuitReader();
    vok_script_clear();
    dir_ = zt::TempDir("filecmd");
    char cwd[4096];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    old_cwd_ = cwd;
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    for (int n = 4; n >= 0; --n) {
      ZelSetCurrentCircuit(n);
      ZelCmdClear(1);
    }
  }
  void TearDown() override {
    EXPECT_EQ(vok_script_pending(), 0);
    for (int n = 4; n >= 0; --n) {
      ZelSetCurrentCircuit(n);
      ZelCmdClear(1);
    }
    EXPECT_EQ(ZelOpenPipeCount(), 0);
    EXPECT_EQ(::chdir(old_cwd_.c_str()), 0);
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  // An icon of a stdr type from a scripted creation dialog.
  unitptr Make(const char* type, const char* answer, unitptr host_icon, int x, int y,
               const char* params = "Ok") {
    vok_script_answer("Create_Unit*", answer);
    VokIconDef_* def = searchFolderForDef(type, 0);
    if (def && def->fmt2 && std::strcmp(def->fmt2, " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ") != 0)
      vok_script_answer("Parameters*", params);
    return icon_unit(x, y, type, nullptr, nullptr, nullptr, host_icon);
  }
  // The example circuit: a container holding the Fibonacci program unit.
  void BuildExample() {
    unitptr box = Make("container", "Ok", guRootIcon, 100, 200, "0=\"fibonacci\" Ok");
    ASSERT_TRUE(box);
    ASSERT_STREQ(ZelIconRecord(box)->label, "fibonacci");
    std::string answer = std::string("0=\"") + Escaped(kFibonacci) + "\" Ok";
    unitptr prog = Make("prog_unit", answer.c_str(), box, 60, 120, "0=\"next|fibonacci\" Ok");
    ASSERT_TRUE(prog);
  }
  static std::string Escaped(const char* text) {
    std::string s;
    for (const char* p = text; *p; ++p) {
      if (*p == '"' || *p == '\\') s += '\\';
      s += *p;
    }
    return s;
  }
  void Step(int n) {
    testing::internal::CaptureStdout();
    for (int k = 0; k < n; ++k) exec_unit(guCircuitRoot);
    std::fflush(stdout);
    last_output_ = testing::internal::GetCapturedStdout();
  }
  // The Load command; whether the circuit (or unit) arrived.
  bool Load(const std::string& spec, int mode) {
    request_text_ = spec;
    std::vector<char> buf(request_text_.begin(), request_text_.end());
    buf.resize(512, 0);
    char* request[21] = {buf.data()};
    int before = ZelLoadCount();
    ZelCmdLoad(request, mode);
    EXPECT_EQ(buf[0], 0) << "the load request is consumed";
    return ZelLoadCount() == before + 1;
  }
  std::string dir_, old_cwd_, request_text_, last_output_;
};

TEST_F(FileCommands, ExampleProgramRunsAndItsDataSurvivesSaveAndLoad) {
  BuildExample();
  unitptr p = ProgUnitOf(guRootIcon);
  ASSERT_TRUE(p);
  Step(5);
  EXPECT_NE(last_output_.find("step 1: fibonacci 1\n"), std::string::npos) << last_output_;
  EXPECT_NE(last_output_.find("step 5: fibonacci 5\n"), std::string::npos) << last_output_;
  EXPECT_EQ(Out(p, 0), 5);
  EXPECT_EQ(Out(p, 1), 5);

  // Same file, separate file and none; plain and compressed.
  ASSERT_EQ(ZelSaveCircuitTo(guRootIcon, "same", "W", 0), 1);
  ASSERT_EQ(ZelSaveCircuitTo(guRootIcon, "sep", "W", 1), 1);
  ASSERT_EQ(ZelSaveCircuitTo(guRootIcon, "none", "W", 2), 1);
  ASSERT_EQ(ZelSaveCircuitTo(guRootIcon, "zsep.gz", "Wgz", 1), 1);
  EXPECT_STREQ(ZelGetCircuitName(), "zsep.VOK");
  std::string same = Slurp("same.VOK");
  EXPECT_NE(same.find("##_____BGN_OF_VOKDATA_____"), std::string::npos);
  EXPECT_EQ(same.substr(same.size() - 28), "\n##_____END_OF_VOKFILE_____\n");
  EXPECT_EQ(Slurp("sep.VOK").find("##_____BGN_OF_VOKDATA_____"), std::string::npos);
  EXPECT_NE(Slurp("sep.vok").find("##_____BGN_OF_VOKDATA_____"), std::string::npos);
  EXPECT_NE(Slurp("none.VOK").find("##_____BGN_OF_POSINFO_____"), std::string::npos);
  EXPECT_FALSE(Exists("none.vok"));
  EXPECT_TRUE(Exists("zsep.VOK.gz"));
  EXPECT_TRUE(Exists("zsep.vok.gz"));
  EXPECT_EQ(Gunzipped("zsep.VOK.gz"), Slurp("sep.VOK"));
  EXPECT_EQ(Gunzipped("zsep.vok.gz"), Slurp("sep.vok"));

  // Clear: everything goes, the circuit is named "-".
  ZelCmdClear(1);
  EXPECT_EQ(guRootIcon->first, nullptr);
  EXPECT_STREQ(ZelGetCircuitName(), "-");

  struct Case {
    const char* spec;
    float step;  // the state read back
  } cases[] = {{"same.VOK", 5}, {"sep", 5}, {"none.VOK", 0}, {"zsep.VOK.gz", 5}, {"zsep.VOK", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    ASSERT_TRUE(Load(c.spec, 8));
    EXPECT_EQ(ZelLastLoadWasWholeCircuit(), 1);
    EXPECT_EQ(ZelGetCurrentCircuit(), 0);
    EXPECT_EQ(CountIcons(guRootIcon), 1);
    unitptr q = ProgUnitOf(guRootIcon);
    ASSERT_TRUE(q);
    EXPECT_EQ(Out(q, 0), c.step);
    Step(1);
    EXPECT_EQ(Out(q, 0), c.step + 1);
    ZelCmdClear(1);
  }

  // Saving a loaded circuit again gives the same bytes.
  ASSERT_TRUE(Load("same.VOK", 8));
  EXPECT_STREQ(ZelGetCircuitName(), "same.VOK");
  ASSERT_EQ(ZelSaveCircuitTo(guRootIcon, "again", "W", 0), 1);
  EXPECT_EQ(Slurp("again.VOK"), same);
}

TEST_F(FileCommands, WholeCircuitsGoToFreeBuffersAndClearSelected) {
  BuildExample();
  ASSERT_EQ(ZelSaveCircuitTo(guRootIcon, "c", "W", 0), 1);
  // Buffer 0 holds a circuit: mode 0 puts the whole circuit into buffer 1.
  ASSERT_TRUE(Load("c.VOK", 0));
  EXPECT_EQ(ZelGetCurrentCircuit(), 1);
  EXPECT_EQ(CountIcons(guRootIcon), 1);
  EXPECT_EQ(CountIcons(ZelGetRootIconOfCircuit(0)), 1);
  EXPECT_STREQ(ZelGetCircuitName(), "c.VOK");
  char cwd[4096];
  ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
  EXPECT_STREQ(ZelGetLoadPath(), ".");

  // A second icon; Clear of the selected one keeps the other and the name.
  Make("prog_unit", "0=\"method main(out float r) { r = 3; }\" Ok", guRootIcon, 300, 300);
  ASSERT_EQ(CountIcons(guRootIcon), 2);
  ZelDeselectAllSubicons(guRootIcon);
  unitptr last = guRootIcon->last;
  while (last && !isIconUnit(last)) last = last->prev;
  ASSERT_TRUE(last);
  ZelSelectIcon(last);
  vok_script_answer("Choice*", "0=0 1=0 Ok");  // selected, keep definitions
  ZelCmdClear(0);
  EXPECT_EQ(CountIcons(guRootIcon), 1);
  EXPECT_STREQ(ZelGetCircuitName(), "c.VOK");
  // Cancel deletes nothing.
  vok_script_answer("Choice*", "0=1 1=1 Cancel");
  ZelCmdClear(0);
  EXPECT_EQ(CountIcons(guRootIcon), 1);
  vok_script_answer("Choice*", "0=1 1=1 Ok");
  ZelCmdClear(0);
  EXPECT_EQ(CountIcons(guRootIcon), 0);
  EXPECT_STREQ(ZelGetCircuitName(), "-");
  ZelSetCurrentCircuit(0);

  // "-" reads standard input and leaves the buffer without load directory.
  ZelCmdClear(1);
  {
    int saved = ::dup(0);
    FILE* in = std::fopen("c.VOK", "r");
    ASSERT_TRUE(in);
    ::dup2(::fileno(in), 0);
    std::fclose(in);
    std::clearerr(stdin);
    EXPECT_TRUE(Load("-", 8));
    ::dup2(saved, 0);
    ::close(saved);
    std::clearerr(stdin);
  }
  EXPECT_EQ(CountIcons(guRootIcon), 1);
  EXPECT_EQ(ZelGetLoadPath(), nullptr);

  // A missing file loads nothing and changes nothing.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Load("missing.VOK", 8));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("missing.VOK or compressed version"), std::string::npos) << err;
  EXPECT_EQ(CountIcons(guRootIcon), 1);
}

TEST_F(FileCommands, SaveDialogAndFailedSaves) {
  BuildExample();
  // Ok with Gzip and the separate data file.
  if (!guQuerySaveFile) guQuerySaveFile = makeQueryWdw("Save", kZelSaveFormat, 0);
  ASSERT_TRUE(guQuerySaveFile);
  vok_script_answer("In directory *", "0=\"dlg.VOK\" 3=1 4=1 Ok");
  EXPECT_EQ(ZelCmdSave(nullptr, guQuerySaveFile), 1);
  EXPECT_TRUE(Exists("dlg.VOK.gz"));
  EXPECT_TRUE(Exists("dlg.vok.gz"));
  // Cancel saves nothing; the quick Save takes the circuit's name. Over a
  // file this run has not written it asks first; over its own it does not.
  vok_script_answer("In directory *", "0=\"other.VOK\" Cancel");
  EXPECT_EQ(ZelCmdSave(nullptr, guQuerySaveFile), 0);
  EXPECT_FALSE(Exists("other.VOK"));
  ZelSetCircuitName("quick.VOK");
  zt::WriteFile("quick.VOK", "old");
  vok_script_answer("In directory *", "0=\"other.VOK\" 3=0 4=2 Save");
  vok_script_answer("Choice*", "Cancel");
  EXPECT_EQ(ZelCmdSave(nullptr, guQuerySaveFile), 0);
  EXPECT_EQ(Slurp("quick.VOK"), "old");
  vok_script_answer("In directory *", "0=\"other.VOK\" 3=0 4=2 Save");
  vok_script_answer("Choice*", "Ok");
  EXPECT_EQ(ZelCmdSave(nullptr, guQuerySaveFile), 1);
  EXPECT_NE(Slurp("quick.VOK").find("##_____BGN_OF_POSINFO_____"), std::string::npos);
  vok_script_answer("In directory *", "0=\"other.VOK\" 3=0 4=2 Save");
  EXPECT_EQ(ZelCmdSave(nullptr, guQuerySaveFile), 1);
  EXPECT_FALSE(Exists("other.VOK"));

  ASSERT_EQ(ZelSaveCircuitTo(guRootIcon, "keep", "W", 0), 1);
  ASSERT_EQ(ZelSaveCircuitTo(guRootIcon, "keep", "Wgz", 1), 1);
  const std::string plain = Slurp("keep.VOK"), zipped = Slurp("keep.VOK.gz"), zdata = Slurp("keep.vok.gz");
  Step(3);  // the data changes

  // A gzip that fails: the compressed files stay as they were.
  std::string bin = dir_ + "/bin";
  ::mkdir(bin.c_str(), 0755);
  zt::WriteFile(bin + "/gzip", "#!/bin/sh\ncat >/dev/null; exit 2\n");
  ::chmod((bin + "/gzip").c_str(), 0755);
  std::string path = std::getenv("PATH");
  ::setenv("PATH", (bin + ":" + path).c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZelSaveCircuitTo(guRootIcon, "keep", "Wgz", 1), 0);
  testing::internal::GetCapturedStderr();
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(Slurp("keep.VOK.gz"), zipped);
  EXPECT_EQ(Slurp("keep.vok.gz"), zdata);

  // The overwrite question declined: nothing is written.
  vok_script_answer("Choice*", "Cancel");
  EXPECT_EQ(ZelSaveCircuitTo(guRootIcon, "keep", "w", 0), 0);
  EXPECT_EQ(Slurp("keep.VOK"), plain);
}

// The bundled example is what the writer makes of the example circuit; it
// loads, runs and is written back unchanged. ZEL_WRITE_EXAMPLE=1 writes it.
TEST_F(FileCommands, BundledExample) {
  const std::string bundled = std::string(ZEL_EXAMPLES_DIR) + "/fibonacci.VOK";
  if (const char* w = std::getenv("ZEL_WRITE_EXAMPLE"); w && *w == '1') {
    BuildExample();
    ASSERT_EQ(ZelSaveCircuitTo(guRootIcon, bundled.c_str(), "W", 0), 1);
    ZelCmdClear(1);
  }
  ASSERT_TRUE(Load(bundled, 8));
  EXPECT_EQ(CountIcons(guRootIcon), 1);
  Step(3);
  EXPECT_EQ(last_output_, "step 1: fibonacci 1\nstep 2: fibonacci 1\nstep 3: fibonacci 2\n");
  ZelCmdClear(1);
  ASSERT_TRUE(Load(bundled, 8));
  ASSERT_EQ(ZelSaveCircuitTo(guRootIcon, "copy", "W", 0), 1);
  EXPECT_EQ(Slurp("copy.VOK"), Slurp(bundled));
}

TEST_F(FileCommands, BatchRunOfASavedCircuit) {
  BuildExample();
  ASSERT_EQ(ZelSaveCircuitTo(guRootIcon, "run", "W", 0), 1);
  ASSERT_EQ(ZelSaveCircuitTo(guRootIcon, "runz", "Wgz", 0), 1);
  for (const char* file : {"run.VOK", "runz.VOK.gz"}) {
    SCOPED_TRACE(file);
    zt::Run r = zt::RunZel(dir_, {"-hide", "-x", "7", "-i", file}, {"DISPLAY="});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("step 7: fibonacci 13\n"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.out.find("step 8:"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("7 steps completed."), std::string::npos) << r.err;
  }
}

}  // namespace
