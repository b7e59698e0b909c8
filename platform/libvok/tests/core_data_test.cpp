// Data sections, text records, messages, file names and string helpers.
#include "core_test_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using vt::CoreTest;
using vt::in_val;
using vt::out_val;

namespace fs = std::filesystem;

namespace {

// Reads from the start whatever the position was. Tests rewind again before they load from the
// same stream.
std::string read_all(FILE *fp) {
  std::rewind(fp);
  char *t = strfile(fp);
  std::string s = t;
  std::free(t);
  return s;
}

// A unit kind with its own data: a count written as one line.
int g_counter_loads = 0;
// The count is stored in the object pointer itself, with no memory behind it, so the default
// remove method is enough.
int save_counter(FILE *fp, def_unittype *u) {
  std::fprintf(fp, "count %d\n", static_cast<int>(reinterpret_cast<intptr_t>(u->object)));
  return 0;
}
int load_counter(FILE *fp, def_unittype *u) {
  int n;
  // Text that does not match is refused before object or the load counter changes; the test of
  // broken sections depends on that -1.
  if (std::fscanf(fp, " count %d", &n) != 1) return -1;
  u->object = reinterpret_cast<void *>(static_cast<intptr_t>(n));
  ++g_counter_loads;
  return 0;
}

// A unit that keeps its block as raw text, as the editor's dummy units do.
int load_raw(FILE *fp, def_unittype *u) {
  // The old text is replaced, so it has to come from malloc or be null.
  std::free(u->object);
  u->object = vok_read_until_endmark(fp, vok_actual_load_section(fp, u));
  return 0;
}
int save_raw(FILE *fp, def_unittype *u) {
  std::fputs(static_cast<char *>(u->object), fp);
  return 0;
}
int remove_raw(def_unittype *u) {
  // The text is freed while u can still be read, since vok_remove0 gives the record away and does
  // not free object in its own steps.
  std::free(u->object);
  return vok_remove0(u);
}

}  // namespace

class Data : public CoreTest {
 protected:
  // The name is unlinked at once, so the file vanishes when the stream is closed, even after a
  // failed test. EXPECT is used because ASSERT cannot return from a function with a result.
  FILE *tmp() {
    char path[PATH_MAX];
    FILE *fp = vok_tmpfile(nullptr, "vokdata", path);
    EXPECT_NE(fp, nullptr);
    ::unlink(path);
    return fp;
  }
};

// Fills pins of several types, saves the tree, wipes each value that is checked later and loads it
// back, so a match can come only from the file.
TEST_F(Data, SaveThenLoadGivesEqualPinValues) {
  def_unittype *a = primitive_unit(VOK_INP, VOK_SCALAR, 2, VOK_INP, VOK_FLOAT, 3, VOK_INP, VOK_STRING, 40,
                                   VOK_OUT, VOK_INT, 2, VOK_OUT, VOK_BYTE, 2, VOK_OUT, VOK_TYPED, "F", VOK_HOST, top);
  def_unittype *sub = primitive_unit(VOK_INP, VOK_SCALAR, 1, VOK_HOST, a);
  def_unittype *b = primitive_unit(VOK_INP, VOK_SCALAR, 1, VOK_HOST, top);
  // One third has no exact decimal form, so the exact comparison after loading passes only if
  // enough digits were written.
  in_val(a, 0, 0) = 1.0f / 3.0f;
  in_val(a, 0, 1) = -1e-20f;
  auto *v = static_cast<float *>(a->inp[1]->pins[0]->val);
  // A fraction, a very large value and a negative zero, whose sign is easily lost in text.
  v[0] = 3.25f, v[1] = 1e30f, v[2] = -0.0f;
  // Quotes, a backslash and a line break would each end or distort the record if they were written
  // without escaping.
  VokInpStrCpy(a, 2, 0, "text with \"quotes\", \\ and\nnewline");
  static_cast<int32_t *>(a->out[0]->pins[0]->val)[1] = -123456;
  static_cast<unsigned char *>(a->out[1]->pins[0]->val)[0] = 255;
  auto *dyn = static_cast<float *>(std::malloc(2 * sizeof(float)));
  dyn[0] = 7.5f, dyn[1] = 8.5f;
  vok_reassign(a, 2, 0, 2, dyn);
  in_val(sub, 0, 0) = 42;
  in_val(b, 0, 0) = 2.5f;

  FILE *fp = tmp();
  ASSERT_EQ(save_unit(fp, top), 0);
  std::string text = read_all(fp);
  // Every block starts with '=' and has an end mark.
  EXPECT_EQ(text.rfind("=DATA", 0), 0u);
  EXPECT_NE(text.find("=END"), std::string::npos);

  in_val(a, 0, 0) = 0, in_val(a, 0, 1) = 0, v[0] = v[1] = v[2] = 9;
  VokInpStrCpy(a, 2, 0, "changed");
  static_cast<int32_t *>(a->out[0]->pins[0]->val)[1] = 0;
  static_cast<unsigned char *>(a->out[1]->pins[0]->val)[0] = 0;
  // The array is emptied as well, so loading has to restore its length of 2 along with its values.
  vok_reassign(a, 2, 0, 0, nullptr);
  in_val(sub, 0, 0) = 0, in_val(b, 0, 0) = 0;

  std::rewind(fp);
  EXPECT_EQ(load_unit(fp, top), 0);
  EXPECT_EQ(ERRORS_FOUND, 0) << vt::Messages::get().all();
  EXPECT_EQ(in_val(a, 0, 0), 1.0f / 3.0f);
  EXPECT_EQ(in_val(a, 0, 1), -1e-20f);
  // v was taken before the save, so these checks also need load to fill the existing pin memory in
  // place.
  EXPECT_EQ(v[0], 3.25f);
  EXPECT_EQ(v[1], 1e30f);
  // -0.0f == 0.0f holds, so only the sign bit can show the difference.
  EXPECT_TRUE(std::signbit(v[2]));
  EXPECT_STREQ(static_cast<char *>(a->inp[2]->pins[0]->val), "text with \"quotes\", \\ and\nnewline");
  EXPECT_EQ(static_cast<int32_t *>(a->out[0]->pins[0]->val)[1], -123456);
  EXPECT_EQ(static_cast<unsigned char *>(a->out[1]->pins[0]->val)[0], 255);
  // Stops the test if the length is wrong, because the next line reads element 1.
  ASSERT_EQ(vok_dim_of_dynarray_p(a->out[2]->pins[0]), 2);
  EXPECT_EQ(f_of_p(a->out[2]->pins[0])[1], 8.5f);
  EXPECT_EQ(in_val(sub, 0, 0), 42.0f);
  EXPECT_EQ(in_val(b, 0, 0), 2.5f);
  std::fclose(fp);
}

// Three neighbours with different formats share one file: the counter, the raw text and plain
// pins. Each must consume its own block and no more.
TEST_F(Data, UnitMethodsWriteTheirOwnBlocks) {
  def_unittype *c = primitive_unit(VOK_HOST, top);
  c->save = save_counter;
  c->load = load_counter;
  c->object = reinterpret_cast<void *>(17);
  def_unittype *raw = primitive_unit(VOK_HOST, top);
  raw->save = save_raw;
  raw->load = load_raw;
  raw->remove = remove_raw;
  // The inner lines begin like a comment and like a block header, so they survive only if the raw
  // block is taken literally. The copy is on the heap because load_raw and remove_raw free it.
  raw->object = VokStrDup("kept as written\n  # even odd lines\n= and this");
  def_unittype *after = primitive_unit(VOK_INP, VOK_SCALAR, 1, VOK_HOST, top);
  in_val(after, 0, 0) = 5;

  FILE *fp = tmp();
  ASSERT_EQ(save_unit(fp, top), 0);
  std::string first = read_all(fp);
  // Cleared so that the 17 found later must have come from the file.
  c->object = nullptr;
  in_val(after, 0, 0) = 0;
  std::rewind(fp);
  g_counter_loads = 0;
  ASSERT_EQ(load_unit(fp, top), 0);
  // Exactly one call: the block reached its unit and was not read twice.
  EXPECT_EQ(g_counter_loads, 1);
  EXPECT_EQ(reinterpret_cast<intptr_t>(c->object), 17);
  EXPECT_STREQ(static_cast<char *>(raw->object), "kept as written\n  # even odd lines\n= and this");
  // This unit comes after the raw one, so its value proves that the raw reader stopped at its own
  // end mark.
  EXPECT_EQ(in_val(after, 0, 0), 5.0f);
  // The raw block is written back unchanged.
  FILE *fp2 = tmp();
  save_unit(fp2, top);
  EXPECT_EQ(read_all(fp2), first);
  std::fclose(fp2);

  // Skipping one block: the next read starts with the following unit.
  std::rewind(fp);
  // The first block belongs to top. With it skipped, the stream stands at the block of c, which is
  // then loaded alone.
  EXPECT_EQ(vok_skip_data_section(fp, top), 0);
  c->object = nullptr;
  EXPECT_EQ(load_unit(fp, c), 0);
  EXPECT_EQ(reinterpret_cast<intptr_t>(c->object), 17);
  std::fclose(fp);
}

// Each text breaks one rule: nothing at all, a comment with no block, no end mark, no header, and
// content the load method refuses. In the third, "count 3" suits load_counter, so the failure has
// to come from the missing end mark.
TEST_F(Data, BrokenDataSectionsAreReported) {
  def_unittype *c = primitive_unit(VOK_HOST, top);
  c->load = load_counter;
  struct Case {
    const char *text;
  } cases[] = {{""}, {"# only a comment\n"}, {"=DATA x\ncount 3\n"}, {"not a block\n=END\n"}, {"=DATA x\nrubbish\n=END\n"}};
  for (auto &k : cases) {
    FILE *fp = tmp();
    std::fputs(k.text, fp);
    // Moving back is needed for reading, and C also requires it when a stream switches from output
    // to input.
    std::rewind(fp);
    // Reset for each case, so an error from the case before cannot satisfy the check.
    ERRORS_FOUND = 0;
    EXPECT_LT(load_unit(fp, c), 0) << k.text;
    EXPECT_GT(ERRORS_FOUND, 0) << k.text;
    std::fclose(fp);
  }
}

// Writes strings, numbers and comments to one stream and reads them back in the same order. The
// readers keep no index, so both halves must stay in step.
TEST_F(Data, TextRecordsReadBackWhole) {
  const char *texts[] = {"", "plain", "two words", "quote \" inside", "back\\slash", "line\nbreak\tand tab", "a,b;c"};
  FILE *fp = tmp();
  for (const char *t : texts) {
    vok_fprintf_str(fp, t);
    std::fputc(' ', fp);
  }
  vok_fprintf_int(fp, 3, 1, -2, 3);
  vok_fprintf_flt(fp, 2, 0.5, -1.25);
  float fv[3] = {1.5f, 2.5f, 1e-7f};
  // These three floats follow the two written above, and all five are read back by a single call:
  // fl[1] is -1.25 from the first group and fl[4] is 1e-7 from the second.
  vok_fprintf_fltvec(fp, 3, fv);
  std::fputs("# comment line\n  # another\n", fp);
  int iv[2] = {7, 8};
  vok_fprintf_intvec(fp, 2, iv);
  std::rewind(fp);
  for (const char *t : texts) {
    char *s = vok_fscanf_str(fp, 0);
    // The first text is empty and must come back as an empty string; null is what the end of the
    // data gives.
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, t);
    std::free(s);
  }
  int ints[3];
  EXPECT_EQ(vok_fscanf_intvec(fp, 3, ints), 3);
  EXPECT_EQ(ints[1], -2);
  float fl[5];
  EXPECT_EQ(vok_fscanf_fltvec(fp, 5, fl), 5);
  EXPECT_EQ(fl[1], -1.25f);
  EXPECT_EQ(fl[4], 1e-7f);
  // Both comment lines have to go, the indented one too, before the integers can be read.
  EXPECT_TRUE(skip_comments(fp, '#'));
  EXPECT_EQ(vok_fscanf_intvec(fp, 2, ints), 2);
  EXPECT_EQ(ints[1], 8);
  // Nothing is left in the stream, so the reader answers null.
  EXPECT_EQ(vok_fscanf_str(fp, 0), nullptr);
  EXPECT_GE(vok_ftell(fp), 0);
  std::fclose(fp);
  // Streams that cannot seek answer -1.
  FILE *pipe = ::popen("true", "r");
  ASSERT_NE(pipe, nullptr);
  EXPECT_EQ(vok_ftell(pipe), -1);
  ::pclose(pipe);
}

// Sends six messages through the handler of the fixture, then checks texts, kinds and counters,
// the trace level, the fallback to standard error and the input filter.
TEST_F(Data, MessagesAndNumberedReports) {
  vok_warning("%S: illegal host unit!", "render");
  vok_error("value %d of %S", 3, "counter");
  // Without a text of its own, the report takes a stock one chosen by the numbers: 2 with 1 gives
  // the illegal host, 30 with 1 the failed creation.
  error_msg(2, "icon_unit", 1, nullptr);
  error_msg(30, "wire_unit", 1, nullptr);
  // Here the number fills the %d of the given text, so 7 appears as "#7".
  error_msg(0, "var_units", 7, "skipped undefined array el #%d!");
  // The %s has no argument to take and must come out unchanged, while %% still becomes a single
  // sign.
  error_msg(1, "Zel", 0, "a %s stays as written, 100%% sure");
  ASSERT_EQ(msgs().count(), 6u);
  auto &items = msgs().items;
  EXPECT_EQ(items[0], (std::pair<int, std::string>{1, "render: illegal host unit!"}));
  EXPECT_EQ(items[1], (std::pair<int, std::string>{2, "value 3 of counter"}));
  EXPECT_EQ(items[2].second, "icon_unit: illegal host unit!");
  EXPECT_EQ(items[3].second, "wire_unit: failed to create unit!");
  EXPECT_EQ(items[4], (std::pair<int, std::string>{1, "var_units: skipped undefined array el #7!"}));
  EXPECT_EQ(items[5].second, "Zel: a %s stays as written, 100% sure");
  // Two warnings, items 0 and 4, and four errors make up the six messages.
  EXPECT_EQ(WARNINGS_FOUND, 2);
  EXPECT_EQ(ERRORS_FOUND, 4);
  EXPECT_EQ(vok_diagnostics_type(), 0);
  // Trace messages print within the trace level.
  msgs().clear();
  // At level 2 a message of level 3 is dropped and one of level 2 passes.
  VOK_TRACE = 2;
  vok_message(3, "hidden");
  // %L and %F use up the first two arguments, so %s gets the third. Nothing is put between them,
  // hence "12file.c".
  vok_message(2, "%L%F: routine %s\n", 12, "file.c", "AddIcon()");
  // Switched off again so that the later messages are not affected.
  VOK_TRACE = 0;
  ASSERT_EQ(msgs().count(), 1u);
  EXPECT_EQ(msgs().items[0].second, "12file.c: routine AddIcon()\n");
  // Without a printer, messages go to standard error.
  set_vok_errorhandler(nullptr, nullptr);
  testing::internal::CaptureStderr();
  vok_warning("to the terminal %S\n", "now");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "VOK warning: to the terminal now\n");
  // The input filter hook returns the one it replaces.
  auto f1 = [](const char *, char, float *) -> int { return 0; };
  // The plus turns the lambda without captures into a plain function pointer, which can be
  // compared and installed.
  EXPECT_EQ(set_vok_inputfilter(+f1), nullptr);
  EXPECT_EQ(vok_inputfilter(), +f1);
  EXPECT_EQ(set_vok_inputfilter(nullptr), reinterpret_cast<void *>(+f1));
}

TEST_F(Data, FileNameSubstitutions) {
  vok_define_filename_substitution("$LOAD_DIR", "/data/circuits");
  vok_define_filename_substitution("$ZELHOME", "/opt/zel");
  // This name is the beginning of $ZELHOME. If the shorter one were taken there, "$ZELHOME/lib"
  // would become "/opt/zelHOME/lib".
  vok_define_filename_substitution("$ZEL", "/opt/zel");
  vok_define_filename_substitution("$ARCH", "linux");
  // The value holds another variable, so "$EXAMPLE_DIR/e.VOK" needs two rounds to become
  // "/opt/zel/examples/e.VOK".
  vok_define_filename_substitution("$EXAMPLE_DIR", "$ZELHOME/examples");
  // The former path is kept and put back at the end, so that later tests see the home they started
  // with.
  char *prev = vok_set_homepath("/home/tester");
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"$LOAD_DIR/a.VOK", "/data/circuits/a.VOK"},
      {"$ZELHOME/lib/o.$ARCH/zel_x.so", "/opt/zel/lib/o.linux/zel_x.so"},
      {"$ZEL/x", "/opt/zel/x"},
      {"$EXAMPLE_DIR/e.VOK", "/opt/zel/examples/e.VOK"},
      {"~/c.VOK", "/home/tester/c.VOK"},
      {"~", "/home/tester"},
      {"a~b", "a~b"},
      {"$UNKNOWN/x", "$UNKNOWN/x"},
      {"plain/file", "plain/file"},
  };
  for (auto &c : cases) {
    // With no buffer the result is allocated and the caller frees it; with a buffer the same
    // pointer comes back. Both ways must give the same text.
    char *e = vok_expand_file_name(nullptr, c.in);
    EXPECT_STREQ(e, c.out) << c.in;
    std::free(e);
    char buf[PATH_MAX];
    EXPECT_EQ(vok_expand_file_name(buf, c.in), buf);
    EXPECT_STREQ(buf, c.out);
  }
  EXPECT_STREQ(vok_exists_filename_substitution("$ARCH"), "linux");
  // A null value removes the definition, after which the lookup finds nothing.
  vok_define_filename_substitution("$ARCH", nullptr);
  EXPECT_EQ(vok_exists_filename_substitution("$ARCH"), nullptr);
  char *mine = vok_set_homepath(prev);
  EXPECT_STREQ(mine, "/home/tester");
  std::free(mine);
  std::free(prev);
  EXPECT_TRUE(vok_paths_are_equal("/tmp", "/tmp/"));
  EXPECT_TRUE(vok_paths_are_equal("/tmp", "/tmp/."));
  EXPECT_FALSE(vok_paths_are_equal("/tmp", "/"));
}

TEST_F(Data, VersionedFilesAndSearchPath) {
  // The process number keeps test runs that happen at the same time out of each other's directory.
  fs::path dir = fs::temp_directory_path() / ("vokver" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // "network.3.1.VOK" has the highest version but another stem, and "net.x.1.VOK" has no numeric
  // version; neither may be chosen.
  for (const char *f : {"net.VOK", "net.1.2.VOK", "net.1.5.VOK.gz", "net.2.0.VOK", "net.2.0.VOK.gz", "network.3.1.VOK", "net.x.1.VOK"})
    std::ofstream(dir / f) << "x";
  // An empty request takes the highest version, and "1" the highest minor of major 1. "1.3" must
  // match exactly and fails, while "1.3+" takes the nearest: 1.2 is one step away and 1.5 two,
  // whereas for "1.4+" 1.5 is nearer. A file without a version counts as 0.0. For 2.0 the plain
  // file is preferred to the .gz one.
  struct Case {
    const char *request, *file, *version;
  } cases[] = {
      {"", "net.2.0.VOK", "2.0"},         {"1", "net.1.5.VOK.gz", "1.5"}, {"1.2", "net.1.2.VOK", "1.2"},
      {"1.3", nullptr, nullptr},          {"1.3+", "net.1.2.VOK", "1.2"}, {"1.4+", "net.1.5.VOK.gz", "1.5"},
      {"0", "net.VOK", "0.0"},            {"7", nullptr, nullptr},
  };
  for (auto &c : cases) {
    // The buffer works both ways: the request goes in and the version found comes out.
    char version[50];
    std::strcpy(version, c.request);
    char *f = vok_find_file_version(dir.c_str(), "net", ".VOK:.VOK.gz", version);
    if (!c.file) {
      EXPECT_EQ(f, nullptr) << c.request;
      continue;
    }
    ASSERT_NE(f, nullptr) << c.request;
    EXPECT_STREQ(f, c.file) << c.request;
    EXPECT_STREQ(version, c.version) << c.request;
    std::free(f);
  }
  char stem[64];
  int ma, mi;
  vok_suffix_and_version("net.1.5.VOK.gz", stem, &ma, &mi);
  EXPECT_STREQ(stem, "net");
  EXPECT_EQ(ma, 1);
  EXPECT_EQ(mi, 5);
  vok_suffix_and_version("plain.VOK", stem, &ma, &mi);
  EXPECT_STREQ(stem, "plain");
  // No version in the name is reported as -1, which keeps it apart from a real major 0.
  EXPECT_EQ(ma, -1);
  EXPECT_TRUE(vok_sscanf_version("lib.3.4", &ma, &mi));
  EXPECT_FALSE(vok_sscanf_version("lib", &ma, &mi));
  // Reads along $VOKPATH.
  ::setenv("VOKPATH", ("/nonexistent:" + dir.string()).c_str(), 1);
  char found[PATH_MAX];
  FILE *fp = vok_fopen_search("net.2.0.VOK", "r", found);
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(std::string(found), (dir / "net.2.0.VOK").string());
  std::fclose(fp);
  ::unsetenv("VOKPATH");
  fs::remove_all(dir);
}

// Two files asked for with the same directory and prefix must get different names. Unlike in
// tmp(), the names are kept until the end because stat needs one.
TEST_F(Data, TemporaryFilesComeFromMkstemp) {
  char p1[PATH_MAX], p2[PATH_MAX];
  FILE *a = vok_tmpfile("/tmp", "zel", p1), *b = vok_tmpfile("/tmp", "zel", p2);
  ASSERT_TRUE(a && b);
  EXPECT_STRNE(p1, p2);
  EXPECT_EQ(std::string(p1).rfind("/tmp/zel", 0), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(p1, &st), 0);
  // Only the owner may read and write, which is the mode mkstemp gives a file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::fclose(a);
  std::fclose(b);
  ::unlink(p1);
  ::unlink(p2);
  // A directory that is missing gives null, not a file somewhere else.
  EXPECT_EQ(vok_tmpfile("/nonexistent-dir", "zel", p1), nullptr);
}

// Each call searches the whole word list for one option and stores its value. The last call counts
// the words that none of the earlier ones used.
TEST_F(Data, OptionScanner) {
  const char *words[] = {"zel", "-i", "net.VOK", "-x", "12", "-a", "-CircuitScaleX", "1.5", "@3=val ue",
                         "-@.zelrc", "-x", "20", "-bogus", "-x", "notanumber"};
  char **argv = const_cast<char **>(words);
  int argc = static_cast<int>(sizeof words / sizeof *words);
  ascanf(0, nullptr, nullptr, nullptr);
  const char *file = nullptr, *at3 = nullptr, *init = nullptr, *absent = nullptr;
  // The 7 is a marker: an option that is absent must leave its variable untouched.
  int steps = 0, adapt = 0, missing_flag = 7;
  float sx = 0;
  EXPECT_TRUE(ascanf(argc, argv, "-i%s", &file));
  EXPECT_STREQ(file, "net.VOK");
  EXPECT_TRUE(ascanf(argc, argv, "-x%d", &steps));
  // The words hold 12, 20 and "notanumber" for -x; the last does not parse, so 20 stands.
  EXPECT_EQ(steps, 20);  // given twice: the last good value
  EXPECT_TRUE(ascanf(argc, argv, "-a", &adapt));
  EXPECT_EQ(adapt, 1);
  EXPECT_FALSE(ascanf(argc, argv, "-r", &missing_flag));
  EXPECT_EQ(missing_flag, 7);
  EXPECT_TRUE(ascanf(argc, argv, "-CircuitScaleX%f", &sx));
  EXPECT_EQ(sx, 1.5f);
  // The value sits in the same word as the option and keeps its space, unlike -i, whose value is
  // the next word.
  EXPECT_TRUE(ascanf(argc, argv, "@3=%s", &at3));
  EXPECT_STREQ(at3, "val ue");
  EXPECT_TRUE(ascanf(argc, argv, "-@%s", &init));
  EXPECT_STREQ(init, ".zelrc");
  EXPECT_FALSE(ascanf(argc, argv, "-server%s", &absent));
  EXPECT_EQ(absent, nullptr);
  msgs().clear();
  // "-bogus", and "-x notanumber" that no call could use.
  EXPECT_EQ(ascanf(argc, argv, nullptr, nullptr), 3);
  EXPECT_NE(msgs().all().find("\"-bogus\""), std::string::npos);
}

TEST_F(Data, StringHelpers) {
  char *s = vok_str_subst(0, 100, "a $# b $# c", "$#", "X1");
  EXPECT_STREQ(s, "a X1 b X1 c");
  std::free(s);
  // With 5 in place of 100 only the marker at index 2 is replaced; the one at index 7 stays.
  s = vok_str_subst(0, 5, "a $# b $# c", "$#", "X");
  EXPECT_STREQ(s, "a X b $# c");
  std::free(s);
  struct Match {
    const char *text, *pattern;
    int len;
  } matches[] = {{"hello", "h*o", 5}, {"hello", "h?l", 3}, {"hello", "[gh]e", 2}, {"hello", "[^h]", 0},
                 {"hello", "x*", 0},   {"abc", "*", 3},     {"abc", "a[a-c]c", 3}};
  // The result is the number of characters matched from the start, so "h?l" gives 3 within
  // "hello". A 0 stands for no match, as with "[^h]", and for an empty one, as with "x*".
  for (auto &m : matches) EXPECT_EQ(vok_strmatch1(m.text, m.pattern), m.len) << m.pattern;
  int count;
  float v[4] = {0, 0, 0, 0};
  const char *opt = "%2:5:5M %W";
  // Returns a pointer to the directive letter, so p + 1 is where the next search goes on. The
  // three numbers before M set count to 3 and fill the first three values.
  const char *p = vok_options(opt, "MW", &count, &v[0], &v[1], &v[2], &v[3]);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(*p, 'M');
  EXPECT_EQ(count, 3);
  EXPECT_EQ(v[2], 5.0f);
  p = vok_options(p + 1, "MW", &count, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(*p, 'W');
  EXPECT_EQ(count, 0);
  // When no directive is left, the result points to the closing zero byte and is not null, so a
  // loop over options tests *p.
  p = vok_options(p + 1, "MW", &count, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(*p, 0);
  // Plain decimals only: a help text's "%nand" is the directive 'n' with no
  // number, never 'd' with NaN; "inf" and hex are no numbers either.
  struct OptCase {
    const char *txt, *letters;
    char letter;
    int count;
    float v1;
  } opts[] = {{"%nand returns", "nd", 'n', 0, 0},   {"%inff", "if", 'i', 0, 0},
              {"%0x1Ff", "fx", 'x', 1, 0},          {"%-2.5e1:3P", "P", 'P', 2, -25},
              {"%1.5:2f", "f", 'f', 2, 1.5f},       {"100% done", "d", '%', 0, 0}};
  // In "%0x1Ff" the number ends after 0 and x is the letter; "-2.5e1" reads as -25 with 3 as the
  // second number. In "100% done" no listed letter follows directly, so the result points to the
  // sign itself.
  for (const OptCase &c : opts) {
    // Starts at 0 in each round, so cases without a number also show that nothing was stored.
    float v1 = 0;
    p = vok_options(c.txt, c.letters, &count, &v1, nullptr, nullptr, nullptr);
    ASSERT_NE(p, nullptr) << c.txt;
    EXPECT_EQ(*p, c.letter) << c.txt;
    EXPECT_EQ(count, c.count) << c.txt;
    EXPECT_EQ(v1, c.v1) << c.txt;
  }
  // The solution is 1, 1, 1: the rows sum to 2+1 = 3, 1+3+1 = 5 and 1+4 = 5. aux receives the
  // determinant, 2*(3*4 - 1*1) - 1*(1*4 - 0) = 18. b is both right side and result.
  float A[9] = {2, 1, 0, 1, 3, 1, 0, 1, 4}, b[3] = {3, 5, 5}, aux = 0;
  int work[4];
  EXPECT_EQ(vok_lineqs_1(3, A, b, b, &aux, work, 0, 1), 0);
  EXPECT_NEAR(b[0], 1.0f, 1e-5);
  EXPECT_NEAR(b[1], 1.0f, 1e-5);
  EXPECT_NEAR(b[2], 1.0f, 1e-5);
  EXPECT_NEAR(aux, 18.0f, 1e-4);
  // The second row is twice the first, so the determinant is 1*4 - 2*2 = 0 and the solver must
  // report failure.
  float S[4] = {1, 2, 2, 4}, y[2] = {1, 1};
  EXPECT_NE(vok_lineqs_1(2, S, y, y, &aux, work, 0, 1), 0);
  EXPECT_TRUE(isBlankField(nullptr));
  EXPECT_TRUE(isBlankField("  \t"));
  EXPECT_FALSE(isBlankField(" x"));
  EXPECT_TRUE(isIntNum(" 12 "));
  EXPECT_FALSE(isIntNum("1.5"));
  EXPECT_TRUE(isFloatNum("-1.5e3"));
  // A null first string starts a new one. Each call may return a different pointer, so the result
  // replaces cat.
  char *cat = VokStrCat(nullptr, "ab");
  cat = VokStrCat(cat, "cd");
  // A negative length puts the piece in front: the first two characters of "XYZ" go before "abcd".
  cat = VokStrCat1(cat, "XYZ", -2);
  EXPECT_STREQ(cat, "XYabcd");
  std::free(cat);
  // The line break and comma next to each other yield no empty token, so there are three strings
  // and a closing null. The strings and the array are freed separately.
  char **tok = vok_tokenize_str("a,b\n,c", ",\n");
  EXPECT_STREQ(tok[2], "c");
  EXPECT_EQ(tok[3], nullptr);
  for (int i = 0; tok[i]; ++i) std::free(tok[i]);
  std::free(tok);
  // The doubled backslashes put real backslash sequences into the array. Decoding happens in
  // place, which needs a writable array and works because the result is shorter.
  char q[] = "a\\tb\\\\c\\n";
  vok_process_quoted_chars_of(q);
  EXPECT_STREQ(q, "a\tb\\c\n");
  char sp[] = "a b  c";
  // Each space is replaced singly, so two in a row become two signs and the length stays the same.
  vok_replace_spaces(sp, '~');
  EXPECT_STREQ(sp, "a~b~~c");
  char tr[] = "name///";
  remove_trailing_chars(tr, "/");
  EXPECT_STREQ(tr, "name");
  char *esc = vok_escape_charset("say \"hi\"", "\"\\");
  EXPECT_STREQ(esc, "say \\\"hi\\\"");
  std::free(esc);
  // The third argument limits the comparison: the first three characters agree, the fourth is d
  // against x.
  EXPECT_EQ(vok_strcmp("abcdef", "abcxyz", 3), 0);
  EXPECT_NE(vok_strcmp("abcdef", "abcxyz", 4), 0);
}
