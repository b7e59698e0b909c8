// Page fetching through wget and ps2ascii against a loopback HTTP server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ChildProcess.h"
#include "LoopbackHttp.h"
#include "mvGenerator.h"

namespace fs = std::filesystem;

namespace {

// Binary mode and a stream copy keep each byte, which the PDF contents need.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void useTestDatabase() {
  for (const char* proxy : {"http_proxy", "https_proxy", "ftp_proxy", "HTTP_PROXY", "HTTPS_PROXY"}) unsetenv(proxy);
  if (const char* v = std::getenv("ZEL_TEST_DB_HOST")) setenv("MYSQL_HOST", v, 1);
  if (const char* v = std::getenv("ZEL_TEST_DB_USER")) setenv("MYSQL_USER", v, 1);
  if (const char* v = std::getenv("ZEL_TEST_DB_PASSWORD")) setenv("MYSQL_PWD", v, 1);
  if (const char* v = std::getenv("ZEL_TEST_DB_PORT")) setenv("MYSQL_TCP_PORT", v, 1);
}

// Makes a one-page PDF showing the words and returns its bytes, or an empty string when
// ghostscript fails. The words end up in a PostScript string inside a quoted shell argument, so
// they must hold no single quote and no unbalanced parenthesis.
std::string makePdf(const fs::path& dir, const std::string& words) {
  fs::path pdf = dir / "doc.pdf";
  std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=" + pdf.string() +
                    " -c '/Helvetica findfont 20 scalefont setfont 72 700 moveto (" + words + ") show showpage'";
  if (std::system(cmd.c_str()) != 0) return "";
  return readFile(pdf);
}

class Fetch : public ::testing::Test {
 protected:
  void SetUp() override {
    useTestDatabase();
    gen = std::make_unique<mvGenerator>();
  }
  // readWebSite takes a writable char*, hence the copy of the address. The result is 1 when the
  // page was added to text, otherwise 0.
  int fetch(const std::string& url, std::string& text) {
    std::string u = url;
    return gen->readWebSite(&u[0], &text);
  }
  LoopbackHttp http;
  std::unique_ptr<mvGenerator> gen;
};

}  // namespace

// Byte 255 held in a signed char equals EOF, so a reader that compares a char instead of an int
// would stop in mid-page. The "before:" prefix shows that the page is appended to what text
// already holds.
TEST_F(Fetch, HtmlPageIsReadInFullIncludingByte255) {
  std::string body = "<html><body>Tigers \xff and lions</body></html>";
  http.serve("/page.html", body);
  std::string text = "before:";
  ASSERT_EQ(fetch(http.url("/page.html"), text), 1);
  EXPECT_EQ(text, "before:" + body);
  // The temporary file lies in the generator's private directory.
  EXPECT_TRUE(fs::exists(fs::path(gen->workDir()) / "tmp.html"));
  EXPECT_FALSE(fs::exists("tmp.html"));
}

TEST_F(Fetch, PdfIsConvertedToText) {
  std::string pdf = makePdf(gen->workDir(), "Tigers are striped");
  ASSERT_FALSE(pdf.empty()) << "ghostscript could not make the PDF";
  http.serve("/paper.pdf", pdf);
  http.serve("/paper.PDF", pdf);
  std::string text;
  ASSERT_EQ(fetch(http.url("/paper.pdf"), text), 1);
  EXPECT_NE(text.find("Tigers are striped"), std::string::npos) << text;
  // Only the lower-case suffix means PDF: this one is read as it is.
  std::string raw;
  ASSERT_EQ(fetch(http.url("/paper.PDF"), raw), 1);
  // rfind with position 0 tests the beginning only: the raw PDF signature is still there, so no
  // conversion took place.
  EXPECT_EQ(raw.rfind("%PDF", 0), 0u);
}

TEST_F(Fetch, SkippedRefusedAndFailedPages) {
  http.serve("/empty.html", "");
  std::string text;
  testing::internal::CaptureStdout();
  EXPECT_EQ(fetch(http.url("/paper.ps"), text), 0);
  EXPECT_EQ(fetch(http.url("/maps"), text), 0);  // only the last bytes decide
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("omitting ps-file\n"), std::string::npos);
  // Both addresses were turned down by their ending alone, before a request went out.
  EXPECT_EQ(http.hits(), 0);

  testing::internal::CaptureStdout();
  // The server does answer here, with an empty body, and the generator reports that as a probable
  // timeout.
  EXPECT_EQ(fetch(http.url("/empty.html"), text), 0);
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Probably a timeout occured."), std::string::npos) << out;

  testing::internal::CaptureStderr();
  EXPECT_EQ(fetch(http.url("/missing.html"), text), 0);
  // Neither a local file nor an argument starting with dashes, which wget would read as an option,
  // may yield a page.
  EXPECT_EQ(fetch("file:///etc/passwd", text), 0);
  EXPECT_EQ(fetch("--output-document=/tmp/x http://127.0.0.1/", text), 0);
  testing::internal::GetCapturedStderr();
  // The same string went through all the calls above, so none of them left a partial page in it.
  EXPECT_EQ(text, "");
}

// A tag runs from "<" to the first ">", so "<<a>b>" leaves "b>", and one that is not closed takes
// the rest of the text. In the fifth case position 12 is the "<" of "<b>", so the italic tags
// before it stay. A position past the end changes nothing.
TEST(RmHTMLTags, RemovesTagsFromAPosition) {
  const struct { const char* in; int from; const char* out; } cases[] = {
      {"a <b>bold</b> word", 0, "a bold word"},
      {"x < y", 0, "x "},
      {"no tags here", 0, "no tags here"},
      {"a > b", 0, "a > b"},
      {"<i>keep</i> <b>x</b>", 12, "<i>keep</i> x"},
      {"<<a>b>", 0, "b>"},
      {"a<b>c<d", 0, "ac"},
      {"<a><b>", 0, ""},
      {"<a>x", 9, "<a>x"},
  };
  useTestDatabase();
  mvGenerator gen;
  for (const auto& c : cases) {
    std::string s = c.in;
    gen.rmHTMLTags(&s, c.from);
    EXPECT_EQ(s, c.out) << c.in;
  }
}

// One pass over the page: a megabyte of tags is stripped at once (it took a
// minute when every tag moved the rest of the page).
TEST(RmHTMLTags, AMegabyteOfTagsInOnePass) {
  std::string page;
  while (page.size() < (1u << 20)) page += "<td>a</td>";
  useTestDatabase();
  mvGenerator gen;
  const auto start = std::chrono::steady_clock::now();
  gen.rmHTMLTags(&page, 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Each piece has 10 bytes and one letter that stays; 1048576 / 10 rounds up to 104858 pieces,
  // hence the + 1.
  EXPECT_EQ(page, std::string((1u << 20) / 10 + 1, 'a'));
  EXPECT_LT(seconds, 1.0);
}

TEST(ChildProcess, RunsWithoutSecretsAndWithinLimits) {
  fs::path dir = fs::path(::testing::TempDir()) / "child";
  fs::create_directories(dir);
  setenv("MYSQL_PWD", "secret", 1);
  setenv("TEXTMINING_SEARCH_KEY", "secret-key", 1);
  textmining::ChildLimits limits;
  // The child writes its own environment to a file in the working directory, which shows what it
  // really received.
  ASSERT_EQ(textmining::runProgram({"sh", "-c", "env > env.txt"}, dir.string(), limits), 0);
  std::string env = readFile(dir / "env.txt");
  EXPECT_EQ(env.find("MYSQL_"), std::string::npos);
  // The word "secret" is part of both values set above, so this one search covers the password and
  // the search key.
  EXPECT_EQ(env.find("secret"), std::string::npos);
  EXPECT_NE(env.find("PATH="), std::string::npos);
  unsetenv("MYSQL_PWD");
  unsetenv("TEXTMINING_SEARCH_KEY");

  limits.seconds = 1;
  auto t0 = std::chrono::steady_clock::now();
  // 128 plus signal 9 is the shell's way of reporting a killed process; sleep would otherwise run
  // for 30 seconds, well past the 10 allowed below.
  EXPECT_EQ(textmining::runProgram({"sleep", "30"}, dir.string(), limits), 128 + 9);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));

  limits.seconds = 20;
  limits.maxFileBytes = 1000;
  // The exit code is left open, since the limit may end the writer in more than one way; only the
  // size of the file counts.
  textmining::runProgram({"sh", "-c", "head -c 100000 /dev/zero > big"}, dir.string(), limits);
  EXPECT_LE(fs::file_size(dir / "big"), 1000u);

  // 127 is the shell's code for a command that was not found.
  EXPECT_EQ(textmining::runProgram({"no-such-program-here"}, dir.string(), limits), 127);
}
