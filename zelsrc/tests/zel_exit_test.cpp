// The end of the zel program: crashes leave recovery files that -r loads,
// termination signals end it cleanly, and test mode writes one line per run.
// The circuit holds the test folder's "crash" unit, which raises the signal
// named in the file "armed" of the working directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "folders/folders.h"
#include "model/icons.h"
#include "shell/circuits.h"
#include "shell/load.h"
#include "zel_test_util.h"

namespace {

// A file that can't be opened reads as an empty string, so a missing output file shows up as a
// failed text comparison and not as an error of its own.
std::string Slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The circuit section without the header line that names the window size.
std::string CircuitPart(const std::string& file) {
  // The result starts at the newline before the dashes and stops just before the end marker. A
  // text that lacks either of them gives "".
  size_t from = file.find("\n------\n");
  size_t to = file.find("##_____END_OF_CIRCUIT_____");
  if (from == std::string::npos || to == std::string::npos) return "";
  return file.substr(from, to - from);
}

// SetUp builds a circuit with one crash unit in this process and saves it as c.VOK in dir_. Each
// test then writes its "armed" files there, starts zel through Zel(), and judges the run by its
// exit status, its error output and the files it leaves.
class Exit : public ::testing::Test {
 protected:
  void SetUp() override {
    zt::SetUpEditor();
    zt::LoadTestFolder();
    vok_script_clear();
    dir_ = zt::TempDir("exit");
    vok_script_answer("Create_Unit*", "Ok");
    // Messages are captured just around the creation, so that a null unit can be reported with the
    // last thing the editor said.
    zt::CaptureMessages();
    unitptr crash = icon_unit(100, 100, "crash", nullptr, nullptr, nullptr, guRootIcon);
    zt::ReleaseMessages();
    ASSERT_NE(crash, nullptr) << (zt::Messages().empty() ? "" : zt::Messages().back());
    fixture_ = dir_ + "/c.VOK";
    // The saved file is both the input of the runs and the reference that the recovered circuit is
    // compared with.
    ASSERT_EQ(ZelSaveCircuitTo(guRootIcon, fixture_.c_str(), "W", 0), 1);
    // The started program shares no memory with this one, so it needs its own folder table to find
    // the crash icon.
    zt::WriteFile(dir_ + "/.zelfolders", std::string("FOLDERGROUP tests\n ztest ") + ZEL_TESTFOLDER + "\n{end}\n");
  }
  void TearDown() override {
    while (guRootIcon->last) RemoveUnit(guRootIcon->last);
    vok_script_clear();
  }
  zt::Run Zel(const std::vector<std::string>& args, bool display = false) {
    // HOME names a directory that does not exist, which keeps a real user's settings out of the
    // run. Without display, DISPLAY is set to empty as well.
    std::vector<std::string> env = {"HOME=/nonexistent"};
    if (!display) env.push_back("DISPLAY=");
    return zt::RunZel(dir_, args, env);
  }
  std::string dir_, fixture_;
};

TEST_F(Exit, CrashWritesRecoveryFilesThatMinusRLoads) {
  // The planted text has no "crash" line, so finding one later proves that the data file was
  // written anew.
  zt::WriteFile(dir_ + "/ZELRECOVER.vok", "an older data file\n");
  // Signal 11 is SIGSEGV on Linux, which the error text below names in words.
  zt::WriteFile(dir_ + "/armed", "11\n");
  zt::Run r = Zel({"-hide", "-x", "1", "-i", "c.VOK"});
  EXPECT_EQ(r.status, 255) << r.err;
  EXPECT_NE(r.err.find("\a oops - something went wrong [segmentation violation]\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("stack trace: \n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" writing recovery file... done.\n"), std::string::npos) << r.err;
  const std::string circuit = Slurp(dir_ + "/ZELRECOVER.VOK");
  EXPECT_EQ(CircuitPart(circuit), CircuitPart(Slurp(fixture_)));
  EXPECT_NE(circuit.find("\n##_____END_OF_VOKFILE_____\n"), std::string::npos);
  const std::string data = Slurp(dir_ + "/ZELRECOVER.vok");
  EXPECT_NE(data.find("crash\n"), std::string::npos) << data;
  // A finished write leaves no .tmp file; the next test shows one that stays behind when the
  // writing is cut short.
  EXPECT_FALSE(Exists(dir_ + "/ZELRECOVER.tmp"));

  ::unlink((dir_ + "/armed").c_str());
  // With "armed" gone the recovered unit raises nothing, so this run can complete its single step
  // and exit with 0.
  r = Zel({"-hide", "-x", "1", "-r"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("1 steps completed.\n"), std::string::npos) << r.err;
  // The question to remove them was not answered.
  EXPECT_TRUE(Exists(dir_ + "/ZELRECOVER.VOK"));
}

TEST_F(Exit, FaultWhileWritingEndsAtOnceWithoutNewData) {
  zt::WriteFile(dir_ + "/ZELRECOVER.vok", "an older data file\n");
  zt::WriteFile(dir_ + "/armed", "11\n");
  // This arms a second fault for the time of writing, on top of the one that starts the recovery.
  zt::WriteFile(dir_ + "/armed-save", "11\n");
  zt::Run r = Zel({"-hide", "-x", "1", "-i", "c.VOK"});
  EXPECT_EQ(r.status, 255) << r.err;
  EXPECT_NE(r.err.find(" severe error: file may be incomplete!\n\n try to recover with    \"zel -r\" \n"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(Exists(dir_ + "/ZELRECOVER.VOK"));
  // Neither the old data nor half of the new pair up with the new circuit.
  EXPECT_FALSE(Exists(dir_ + "/ZELRECOVER.vok"));
  EXPECT_TRUE(Exists(dir_ + "/ZELRECOVER.tmp"));
}

TEST_F(Exit, StackOverflowStillWritesTheFiles) {
  // -1 is no signal number; it asks the unit for the stack overflow instead. A handler running on
  // the exhausted stack would normally fault again, so finding both files shows that the recovery
  // still had room to work.
  zt::WriteFile(dir_ + "/armed", "-1\n");
  zt::Run r = Zel({"-hide", "-x", "1", "-i", "c.VOK"});
  EXPECT_EQ(r.status, 255) << r.err;
  EXPECT_NE(r.err.find("stack trace: \n"), std::string::npos) << r.err;
  EXPECT_TRUE(Exists(dir_ + "/ZELRECOVER.VOK"));
  EXPECT_TRUE(Exists(dir_ + "/ZELRECOVER.vok"));
}

TEST_F(Exit, TerminationSignalsEndWithoutRecoveryFiles) {
  const struct {
    const char* sig;
    const char* said;
  } cases[] = {{"15", "process has been terminated\n"},
               {"1", "process ended by SIGHUP\n"},
               {"3", "process ended by SIGQUIT\n"}};
  // The cases share dir_. Each turn overwrites "armed", and since no recovery files may appear,
  // nothing has to be removed between turns.
  for (const auto& c : cases) {
    zt::WriteFile(dir_ + "/armed", std::string(c.sig) + "\n");
    // One step, then the editor stays (on the test display): the main loop ends it.
    zt::Run r = Zel({"-hide", "-x", "-1", "-i", "c.VOK"}, true);
    EXPECT_EQ(r.status, 255) << c.sig << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("stack trace"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(dir_ + "/ZELRECOVER.VOK"));
    EXPECT_FALSE(Exists(dir_ + "/ZELRECOVER.vok"));
  }
}

TEST_F(Exit, TestModeWritesOneLinePerRun) {
  // The earlier line must survive, which shows that a run appends to the file and does not replace
  // it.
  zt::WriteFile(dir_ + "/out.txt", "- Ok ----------------- earlier\n");
  zt::Run r = Zel({"-hide", "-test", "out.txt", "-i", "c.VOK"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(dir_ + "/out.txt"), "- Ok ----------------- earlier\n- Ok ----------------- out.txt\n");

  // The exit status stays 0 in spite of the error; the count appears in the written line.
  zt::WriteFile(dir_ + "/armed-new", "");
  r = Zel({"-hide", "-test", "out.txt", "-i", "c.VOK"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(Slurp(dir_ + "/out.txt").find("\n- Errors:  1 --------- out.txt\n"), std::string::npos)
      << Slurp(dir_ + "/out.txt");

  // The BEGIN block is never closed, so the load fails. A separate, empty output file lets the
  // whole content be compared with one line.
  zt::WriteFile(dir_ + "/broken.VOK", "{header}\nBEGIN nothing {\n");
  zt::WriteFile(dir_ + "/out2.txt", "");
  r = Zel({"-hide", "-test", "out2.txt", "-i", "broken.VOK"});
  EXPECT_EQ(Slurp(dir_ + "/out2.txt"), "- Fatal Circuit Load - out2.txt\n") << r.err;

  r = Zel({"-hide", "-test", "/nonexistent/out.txt", "-i", "c.VOK"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("Cannot write test output file \"/nonexistent/out.txt\"\n"), std::string::npos) << r.err;
}

}  // namespace
