// The zel program's options: help, values, versions, the init file against
// the command line, and a batch start without a display.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "zel_test_util.h"

namespace {

// Runs the zel program as a separate process for each check, in a temporary directory and with
// DISPLAY empty, and judges it by exit status, standard output and standard error. Settings reach
// it by the command line, by an init file written beforehand, or by both. The values it ends up
// with are read back from the -H summary, which SummaryValue searches with the help of Lines. The
// batch tests go further and let the program start, run a few steps and end.
std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream ss(s);
  std::string l;
  while (std::getline(ss, l)) out.push_back(l);
  return out;
}

// The value of one option in the -H summary (the text behind its column).
std::string SummaryValue(const std::string& out, const std::string& option) {
  for (const std::string& l : Lines(out)) {
    // The heading and blank lines do not begin with a space and are skipped. The name runs from
    // index 1 to the next space; with no space after it, find gives npos and substr takes the rest
    // of the line.
    if (l.size() < 2 || l[0] != ' ') continue;
    size_t end = l.find(' ', 1);
    if (l.substr(1, end - 1) != option) continue;
    // The value column depends on the kind of option: " @3=" lines have it at 21, the " -@" line
    // at 8, the others at 22. A change of the summary layout must be followed here.
    size_t col = option[0] == '@' ? 21 : option == "-@" ? 8 : 22;
    // An option with an empty value may have a line shorter than its column, which gives "".
    // Padding behind the value is cut off next, so "0       " compares as "0".
    std::string v = l.size() > col ? l.substr(col) : "";
    while (!v.empty() && v.back() == ' ') v.pop_back();
    return v;
  }
  // Differs from "", so an option that is not listed cannot pass for one with an empty value.
  return "<missing>";
}

// For the runs that only print something or fail on the init file; they must manage without a
// display.
const std::vector<std::string> kNoDisplay = {"DISPLAY=", "ZELHOME=/opt/zel"};

TEST(ZelOptions, HelpListsEveryOptionInItsColumns) {
  std::string dir = zt::TempDir("help");
  zt::Run r = zt::RunZel(dir, {"-h"}, kNoDisplay);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  std::vector<std::string> l = Lines(r.err);
  // 87 is the heading, 84 option lines (1 to 84) and two closing lines. It is an ASSERT because
  // the checks below index up to l[86]. The generic variables take 20 lines, so @19= stands at 64
  // + 19 = 83.
  ASSERT_EQ(l.size(), 87u) << r.err;
  EXPECT_EQ(l[0], "Options are:");
  EXPECT_EQ(l[1], " -i                   s  circuit file to load");
  EXPECT_EQ(l[4], " -a                      if given together with -x, exec & adapt");
  EXPECT_EQ(l[6], " -hide                   come up with menue window only ");
  EXPECT_EQ(l[28], " -ZelHome             s  default Zel home directory. If empty, $ZELHOME ");
  EXPECT_EQ(l[39], " -CircuitScaleX       f  horizontal scale factor for circuit diagram");
  EXPECT_EQ(l[53], " -ContainerLabelColor s  container label color");
  EXPECT_EQ(l[63], " -geometry            s  [currently ignored] ");
  EXPECT_EQ(l[64], " @0=                 >s  generic cmd line var 0");
  EXPECT_EQ(l[83], " @19=                >s  generic cmd line var 19");
  EXPECT_EQ(l[84], " -@                  >s  init file to set option values");
  EXPECT_EQ(l[85], "(f=float d=int s=string c=char indicate values,");
  EXPECT_EQ(l[86], " > don't leave space between flag and this value)");
}

TEST(ZelOptions, ValuesShowDefaultsInTheirFormats) {
  std::string dir = zt::TempDir("values");
  zt::Run r = zt::RunZel(dir, {"-H"}, kNoDisplay);
  EXPECT_EQ(r.status, 0);
  // With -H the option list goes to standard error and the values to standard output. Comparing
  // rfind(text, 0) with 0 tests that the output starts with the text.
  EXPECT_EQ(r.err.rfind("Options are:\n", 0), 0u);
  EXPECT_EQ(r.out.rfind("\nValues are:\n", 0), 0u) << r.out;
  // Numbers are padded to eight characters, as "0" and "1.000" show, while flags and strings end
  // right at the line break.
  EXPECT_NE(r.out.find("\n -x                   0       \n"), std::string::npos);
  EXPECT_NE(r.out.find("\n -a                   FALSE\n"), std::string::npos);
  EXPECT_NE(r.out.find("\n -CircuitScaleX       1.000   \n"), std::string::npos);
  EXPECT_NE(r.out.find("\n -f                   .zelfolders\n"), std::string::npos);
  EXPECT_NE(r.out.find("\n @0=                 \n"), std::string::npos);
  EXPECT_NE(r.out.find("\n @10=                \n"), std::string::npos);
  // The expected ending is 15 characters long, so this also proves that -@ is the last option
  // listed.
  EXPECT_EQ(r.out.substr(r.out.size() - 15), "\n -@     .zel\n\n") << r.out;
  EXPECT_EQ(SummaryValue(r.out, "-TextArea"), "rgb:cc/c2/a7");
  EXPECT_EQ(SummaryValue(r.out, "-WireEditWdwXll"), "1155");
}

TEST(ZelOptions, VersionsGoToStandardError) {
  std::string dir = zt::TempDir("version");
  zt::Run r = zt::RunZel(dir, {"-V"}, kNoDisplay);
  EXPECT_EQ(r.status, 0);
  // Compared as a whole: a new version text or compile setting has to be entered here too.
  EXPECT_EQ(r.err,
            "VERSIONS:\nZEL 7.9 17/07/02 ZV\n7.9 17/07/02 ZV\ncompiled with:  AUXMALLOC    no\n"
            "compiled with:  VOK_THREADS  yes\n");
}

TEST(ZelOptions, MissingNamedInitFileEndsWithThree) {
  std::string dir = zt::TempDir("noinit");
  // The file name follows -@ without a space, as the help text demands for options marked with
  // ">".
  zt::Run r = zt::RunZel(dir, {"-@/nonexistent/zelinit"}, kNoDisplay);
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("Error: Unable to open init file /nonexistent/zelinit\n"), std::string::npos) << r.err;
  // A missing default init file is no error.
  zt::Run d = zt::RunZel(dir, {"-H"}, {"DISPLAY=", "HOME=" + dir});
  EXPECT_EQ(d.status, 0);
}

// One start of the program and one option to look up afterwards. Cases may share an init text and
// ask for different options, as the first two do.
struct InitCase {
  const char* init;                // contents of ".zel" in the working directory
  std::vector<std::string> args;   // command line
  const char* option;
  const char* value;               // in the -H summary
};

TEST(ZelOptions, CommandLineOverridesTheInitFile) {
  // In "-x 5 END -a" the word END stops the reading: -x becomes 5, but -a is never reached and
  // stays FALSE. The 0xFF case stops the same way before its first option, so even the later "-x
  // 6" has no effect and -x keeps 0.
  const InitCase cases[] = {
      {"-x 5 END -a\n", {}, "-x", "5"},
      {"-x 5 END -a\n", {}, "-a", "FALSE"},
      {"-a\n", {}, "-a", "TRUE"},               // a flag from the init file stays set
      {"-Font 5\n", {"-Font", "7"}, "-Font", "7"},
      {"-Font 5\n", {}, "-Font", "5"},
      {"-browser mozilla\n", {}, "-browser", "mozilla"},
      {"-browser mozilla\n", {"-browser", "lynx"}, "-browser", "lynx"},
      {"@3=abc\n", {"@3=xyz"}, "@3=", "xyz"},
      {"@3=abc\n", {}, "@3=", "abc"},
      {"# -x 9 is a comment\n-x 4 # and so is this\n", {}, "-x", "4"},
      {"-CircuitScaleX 2.5\n", {}, "-CircuitScaleX", "2.500"},
      {"-CircuitScaleX 2.5\n", {"-CircuitScaleX", "0.5"}, "-CircuitScaleX", "0.500"},
      {"-TextColor \"red\"\n", {}, "-TextColor", "\"red\""},
      {"-x\n", {}, "-x", "0"},                  // a value option without its value keeps the default
      {"\xff-x 3\n-x 6\n", {}, "-x", "0"},      // a word beginning with 0xFF ends the file
      {"-hide\n", {"-Hide"}, "-hide", "TRUE"},
      {"-hide\n", {"-Hide"}, "-Hide", "TRUE"},
  };
  for (const InitCase& c : cases) {
    std::string dir = zt::TempDir("init");
    zt::WriteFile(dir + "/.zel", c.init);
    std::vector<std::string> args = c.args;
    // Added behind the options under test, so that the summary shows what the init file and the
    // command line gave together.
    args.push_back("-H");
    zt::Run r = zt::RunZel(dir, args, {"DISPLAY=", "HOME=/nonexistent"});
    EXPECT_EQ(r.status, 0) << c.init;
    EXPECT_EQ(SummaryValue(r.out, c.option), c.value) << "init file \"" << c.init << "\", option " << c.option;
    // HOME leads nowhere, so the file must come from the working directory, and it is reported by
    // its bare name.
    EXPECT_EQ(SummaryValue(r.out, "-@"), ".zel");
  }
}

TEST(ZelOptions, InitFileFromHomeAndFromOption) {
  std::string home = zt::TempDir("home");
  std::string work = zt::TempDir("work");
  zt::WriteFile(home + "/.zel", "-RunPrefSteps 33\n");
  // The test puts no .zel into the working directory, so the one in HOME is used and reported with
  // its full path.
  zt::Run r = zt::RunZel(work, {"-H"}, {"DISPLAY=", "HOME=" + home});
  EXPECT_EQ(SummaryValue(r.out, "-RunPrefSteps"), "33");
  EXPECT_EQ(SummaryValue(r.out, "-@"), home + "/.zel");
  zt::WriteFile(work + "/my.init", "-RunPrefSteps 44\n");
  // The file named with -@ replaces the one in HOME: the value is 44, not 33, and the name is
  // reported just as it was given.
  r = zt::RunZel(work, {"-@my.init", "-H"}, {"DISPLAY=", "HOME=" + home});
  EXPECT_EQ(SummaryValue(r.out, "-RunPrefSteps"), "44");
  EXPECT_EQ(SummaryValue(r.out, "-@"), "my.init");
}

TEST(ZelOptions, StartMessageNamesTheInitFile) {
  std::string dir = zt::TempDir("start");
  // No init file is written here, yet the message is expected to name the default .zel.
  zt::Run r = zt::RunZel(dir, {"-hide", "-x", "1"}, {"DISPLAY=", "HOME=/nonexistent"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(": initializing from file .zel\n"), std::string::npos) << r.err;
}

TEST(ZelBatch, StartsAndExitsWithoutDisplay) {
  std::string dir = zt::TempDir("batch");
  // The load request holds only a folder item: the folder is loaded,
  // the empty circuit runs two steps and the program ends.
  zt::Run r = zt::RunZel(dir, {"-hide", "-x", "2", "-i", std::string("+ztest=") + ZEL_TESTFOLDER},
                         {"DISPLAY=", "HOME=/nonexistent", "VOKPATH=/tmp"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("   adding folder \"ztest\" from shared lib \""), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("2 steps completed.\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("locating circuit and data files via\n   $VOKPATH             = /tmp\n"), std::string::npos);
  // A folder file in the working directory is read at start.
  zt::WriteFile(dir + "/.zelfolders", std::string("# test folder\nFOLDERGROUP tests\n ztest ") + ZEL_TESTFOLDER +
                                          "\n+ztest " + ZEL_TESTFOLDER + "\n{end}\nnever read\n");
  // The folder file names ztest twice, once in a group and once with "+". Equal first and last
  // positions mean that the message is not repeated.
  r = zt::RunZel(dir, {"-hide", "-x", "1"}, {"DISPLAY=", "HOME=/nonexistent"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Folder file \"./.zelfolders\":\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("adding folder \"ztest\""), r.err.rfind("adding folder \"ztest\"")) << r.err;
  EXPECT_NE(r.err.find("1 steps completed.\n"), std::string::npos);
}

TEST(ZelBatch, WindowsWithoutDisplayEndAtOnce) {
  std::string dir = zt::TempDir("nodisplay");
  // Without -hide the program wants its windows, so the empty DISPLAY ends it with status 1,
  // whereas the hidden starts above end with 0.
  zt::Run r = zt::RunZel(dir, {}, {"DISPLAY=", "HOME=/nonexistent"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("zel: unable to open the display"), std::string::npos) << r.err;
}

TEST(ZelBatch, BrokenExitStatusFileEndsWithThree) {
  std::string dir = zt::TempDir("status");
  zt::WriteFile(dir + "/.zel_exitstatus", "this is not what the dialogs saved\n");
  zt::Run r = zt::RunZel(dir, {"-hide", "-x", "1"}, {"DISPLAY=", "HOME=/nonexistent"});
  // The same status as for a named init file that cannot be opened; the message tells the two
  // apart.
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("Version mismatch!"), std::string::npos) << r.err;
}

}  // namespace
