// markers2d.so as the interpreter sees it: every declaration line resolves,
// the constants have their values, the library needs nothing beyond libvok
// and the standard library, and programs that import it make marker sets,
// meet its errors and keep their markers in the unit's data.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vok.h"

namespace {

const std::string kLibrary = std::string(M2D_DIR) + "/markers2d.so";

std::string& messages() {
  static std::string m;
  return m;
}
void capture(const char* t) { messages() += t ? t : ""; }

// The symbol a declaration line binds under a prefix (empty for prefix,
// base and free-variable-less lines).
std::string boundSymbol(const std::string& line, const std::string& prefix) {
  // Walks back from the exclusive end over letters, digits and underscores, and gives an empty
  // string if none stand there. The cast matters because isalnum() is undefined for negative char
  // values.
  auto ident = [](const std::string& s, size_t end) {
    size_t b = end;
    while (b > 0 && (isalnum(static_cast<unsigned char>(s[b - 1])) || s[b - 1] == '_')) --b;
    return s.substr(b, end - b);
  };
  size_t paren = line.find('(');
  if (paren == std::string::npos) {  // attribute or free variable: the last word
    // For a line of blanks, npos + 1 wraps to 0 and the name comes out empty.
    size_t end = line.find_last_not_of(' ') + 1;
    return prefix + ident(line, end);
  }
  size_t end = line.find_last_not_of(' ', paren - 1) + 1;
  std::string name = ident(line, end);
  // ident() stops at the tilde, so "~marker_set(...)" under the prefix "ms_" becomes
  // "ms_FREE_marker_set".
  if (line.find('~') != std::string::npos) return prefix + "FREE_" + name;
  return prefix + name;
}

// Every callable or variable line of a record with its symbol.
std::vector<std::pair<std::string, std::string>> symbolsOf(const char* const* record) {
  // A record ends at a null pointer. A line ending in a colon sets the prefix for the lines after
  // it until the next such line, so "ms_:" followed by "int num" gives the symbol "ms_num"; a lone
  // colon resets the prefix to empty.
  std::vector<std::pair<std::string, std::string>> out;
  std::string prefix;
  for (int k = 0; record[k]; ++k) {
    std::string line = record[k];
    if (!line.empty() && line.back() == ':') {
      prefix = line.substr(0, line.size() - 1);
      continue;
    }
    if (line.rfind("EXTENDS ", 0) == 0) continue;
    out.emplace_back(line, boundSymbol(line, prefix));
  }
  return out;
}

// The undefined, non-weak dynamic symbols of an ELF shared object.
std::vector<std::string> undefinedSymbols(const std::string& path) {
  // Parses the file itself instead of loading it, assuming a 64-bit ELF object with section
  // headers. A missing or too short file gives an empty list, which the caller has to treat as a
  // failure.
  std::ifstream in(path, std::ios::binary);
  std::vector<char> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> out;
  if (f.size() < sizeof(Elf64_Ehdr)) return out;
  auto* eh = reinterpret_cast<const Elf64_Ehdr*>(f.data());
  auto* sh = reinterpret_cast<const Elf64_Shdr*>(f.data() + eh->e_shoff);
  for (int i = 0; i < eh->e_shnum; ++i) {
    if (sh[i].sh_type != SHT_DYNSYM) continue;
    // sh_link of a dynamic symbol section is the index of its string table section.
    const char* strtab = f.data() + sh[sh[i].sh_link].sh_offset;
    auto* sym = reinterpret_cast<const Elf64_Sym*>(f.data() + sh[i].sh_offset);
    size_t n = sh[i].sh_size / sizeof(Elf64_Sym);
    // Entry 0 of an ELF symbol table is a reserved null entry.
    for (size_t k = 1; k < n; ++k)
      if (sym[k].st_shndx == SHN_UNDEF && ELF64_ST_BIND(sym[k].st_info) == STB_GLOBAL)
        out.push_back(strtab + sym[k].st_name);
  }
  return out;
}

bool isSystemLibrary(const char* path) {
  std::string p = path ? path : "";
  return p.rfind("/lib/", 0) == 0 || p.rfind("/usr/lib/", 0) == 0 || p.rfind("/lib64/", 0) == 0;
}

TEST(Markers2dLibrary, EveryLineResolvesAndTheConstantsHaveTheirValues) {
  // RTLD_NOW makes an unresolved function fail here instead of at its first call, and RTLD_LOCAL
  // keeps the names out of the global scope, so the lookups below go through the handle.
  void* h = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  // CLASSES_markers2d points to a null-terminated list of records, while FUNCTIONS_markers2d is
  // itself one record; it is appended to the list so that one loop checks both.
  auto classes = static_cast<const char* const* const*>(dlsym(h, "CLASSES_markers2d"));
  auto functions = static_cast<const char* const*>(dlsym(h, "FUNCTIONS_markers2d"));
  ASSERT_NE(classes, nullptr);
  ASSERT_NE(functions, nullptr);
  int lines = 0;
  std::vector<const char* const*> records;
  for (int k = 0; classes[k]; ++k) records.push_back(classes[k]);
  records.push_back(functions);
  for (const char* const* r : records)
    for (auto& [line, symbol] : symbolsOf(r)) {
      ++lines;
      EXPECT_NE(dlsym(h, symbol.c_str()), nullptr) << line << " -> " << symbol;
    }
  // disc, rectangle, ellipse, marker and arrow symbols, arrow pair, marker set,
  // polynomial, marker base, free lines
  EXPECT_EQ(lines, 2 + 8 + 8 + 6 + 7 + 8 + 15 + 15 + 17 + 10);
  struct Value {
    const char* name;
    int value;
  } values[] = {{"ms_MODE_CREATE", 1},     {"ms_MODE_DELETE", 2},        {"ms_MODE_MOVE", 3},
                {"ms_MODE_ADJUST", 4},     {"ms_MODE_PASSIVE", 6},       {"ms_MODE_NOMARKERS", 7},
                {"po_SELECT_BORDER", 1000}, {"po_SELECT_INTERIOR", 2000}, {"po_SELECT_COVER", 3000}};
  for (const Value& v : values) {
    auto* p = static_cast<int*>(dlsym(h, v.name));
    ASSERT_NE(p, nullptr) << v.name;
    EXPECT_EQ(*p, v.value) << v.name;
  }
  for (const char* hook : {"ms_UPDATE_marker_set", "po_UPDATE_polynomial"}) {
    auto* p = static_cast<void (**)(void)>(dlsym(h, hook));
    ASSERT_NE(p, nullptr) << hook;
    EXPECT_EQ(*p, nullptr) << hook;  // zero until the interpreter binds the class
  }
  for (const char* extra : {"ms_num", "po_num", "ms_index", "po_set_color", "ms_show_dir", "save_marker_base",
                            "load_marker_base", "InteractMarkerSet", "vokPixelDist", "vokPixelDist2", "InteractPolynom",
                            "Interact", "vok_transform_options", "create_rectangle", "create_ellipse",
                            "create_marker_sym", "create_arrow_sym", "create_arrow_pair"})
    EXPECT_NE(dlsym(h, extra), nullptr) << extra;
  EXPECT_EQ(dlsym(h, "_ZN3m2d16processCallbacksEPKcPK10MarkerBase"), nullptr);  // internals stay hidden
  dlclose(h);
}

TEST(Markers2dLibrary, UndefinedSymbolsComeFromLibvok) {
  std::vector<std::string> undefined = undefinedSymbols(kLibrary);
  ASSERT_FALSE(undefined.empty());
  int fromVok = 0;
  for (const std::string& s : undefined) {
    if (s.rfind("__asan_", 0) == 0 || s.rfind("__ubsan_", 0) == 0 || s.rfind("__sanitizer_", 0) == 0)
      continue;  // the sanitizer runtime of a sanitized build
    // This test does not open markers2d.so itself; a name must be found in what the process
    // already has in global scope, and dladdr() then tells which object holds it.
    void* addr = dlsym(RTLD_DEFAULT, s.c_str());
    ASSERT_NE(addr, nullptr) << s;
    Dl_info info{};
    ASSERT_NE(dladdr(addr, &info), 0) << s;
    std::string file = info.dli_fname ? info.dli_fname : "";
    bool vok = file.find("/libvok.so") != std::string::npos;
    fromVok += vok;
    EXPECT_TRUE(vok || isSystemLibrary(info.dli_fname)) << s << " comes from " << file;
    if (s.rfind("vok", 0) == 0 || s.rfind("prog_", 0) == 0) EXPECT_TRUE(vok) << s << " comes from " << file;
  }
  // A floor on the count, so the loop cannot pass without having met the runtime's names.
  EXPECT_GT(fromVok, 30);
}

// ---- programs importing the library ---------------------------------------------------

class Markers2dProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The path and batch mode are set ahead of vok_init(), so they are in place however early the
    // runtime reads them. The error handler comes after it, so messages() holds nothing from the
    // start-up.
    setenv("VOK_LD_LIBRARY_PATH", M2D_DIR, 1);
    vok_set_batchmode(1);
    vok_init();
    set_vok_errorhandler(capture, nullptr);
  }
  void SetUp() override {
    messages().clear();
    vok_clear_exception();
    circuit_ = void_unit(0, 0, ROOT);
    circuit_->exec = vok_exec_void_unit;
  }
  void TearDown() override {
    remove_unit(circuit_);
    vok_clear_exception();
  }
  def_unittype* prog(const std::string& text) {
    def_unittype* u = prog_unit(1, 1, 1, 1, "....", text.c_str(), circuit_);
    EXPECT_NE(u, nullptr) << messages();
    return u;
  }
  // f counts the out parameters of main() from 0 in the order they are declared.
  static float out(def_unittype* u, int f) { return *static_cast<float*>(u->out[f]->pins[0]->val); }
  def_unittype* circuit_ = nullptr;
};

// With add at 0 the program reads one marker at (10, 20) with direction (3, 4). With add > 0 two
// markers from p join it, k is 3, and pos[2 * k - 2] is pos[4], the x of the last marker (3, 4).
// The additions happen before the outputs are read, so the same run shows them.
const char* kSetProgram =
    "#import <markers2d>\n"
    "marker_set m;\n"
    "void init() {\n"
    "  m = marker_set(\"VOK:m2dprog 0 0 200 200\", \"%d%3:5M%1\xC2\xA7%10:20:3:4P%40:50P\", MODE_MOVE);\n"
    "  m.set_callbacks(\">cb\", NULL, \"cb\");\n"
    "}\n"
    "method main(in float add, out float n, out float color, out float symbol, out float dx, out float mode,\n"
    "            out float x1) {\n"
    "  if (add > 0) { float p[4] = {1, 2, 3, 4}; float d[2] = {5, 6}; m.add_markers(p, d); }\n"
    "  int k = m.num;\n"
    "  n = k; color = m.color[0]; symbol = m.symbol[k - 1]; dx = m.dir[0]; mode = m.mode;\n"
    "  x1 = m.pos[2 * k - 2];\n"
    "}\n";

TEST_F(Markers2dProgram, ProgramMakesAndReadsAMarkerSet) {
  testing::internal::CaptureStderr();
  def_unittype* u = prog(kSetProgram);
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(u);
  EXPECT_EQ(err.find("#import <markers2d>"), std::string::npos) << err;  // no line left unbound
  auto* hook = static_cast<void (**)(void)>(dlsym(RTLD_DEFAULT, "ms_UPDATE_marker_set"));
  ASSERT_NE(hook, nullptr);
  EXPECT_NE(*hook, nullptr);  // filled by the interpreter
  ASSERT_EQ(exec_unit(u), 0) << vok_errtext();
  EXPECT_EQ(out(u, 0), 1.0f);  // the section sign limits the P options to one marker
  EXPECT_EQ(out(u, 1), 3.0f);
  EXPECT_EQ(out(u, 2), 5.0f);
  EXPECT_EQ(out(u, 3), 3.0f);
  EXPECT_EQ(out(u, 4), 3.0f);
  EXPECT_EQ(out(u, 5), 10.0f);
  *static_cast<float*>(u->inp[0]->pins[0]->val) = 1;
  // The set lives on between runs: 1 marker from init() plus 2 added makes 3.
  ASSERT_EQ(exec_unit(u), 0) << vok_errtext();
  EXPECT_EQ(out(u, 0), 3.0f);
  EXPECT_EQ(out(u, 5), 3.0f);
  EXPECT_TRUE(vok_find_window_from_title("m2dprog") != VOK_NO_WINDOW);
}

TEST_F(Markers2dProgram, ErrorsReachTheProgram) {
  struct Case {
    const char* body;
    const char* kind;
    const char* text;
  } cases[] = {
      {"m.set_mode(5);", "badarg:value", "set_mode(): illegal value (5) of arg #1!"},
      {"m.set_mode(7);", "badarg:value", "set_mode(): illegal value (7) of arg #1!"},
      {"r = m.set_mode(MODE_ADJUST) * 10 + m.mode;", "", ""},
  };
  // Mode 5 is not among the mode constants checked above, and 7 is one, MODE_NOMARKERS, but
  // set_mode() refuses it as well. An empty kind marks the case that has to succeed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::string text = std::string("#import <markers2d>\nmarker_set m;\nvoid init() { m = marker_set(\"m2derr\"); }\n") +
                       "method main(out float r) { " + c.body + " }\n";
    def_unittype* u = prog(text);
    ASSERT_TRUE(u);
    int rc = exec_unit(u);
    if (*c.kind) {
      EXPECT_EQ(rc, VOK_EXEC_EXCEPTION);
      EXPECT_STREQ(vok_errtype(), c.kind);
      EXPECT_NE(std::string(vok_errtext()).find(c.text), std::string::npos) << vok_errtext();
    } else {
      EXPECT_EQ(rc, 0) << vok_errtext();
      EXPECT_EQ(out(u, 0), 14.0f);  // the previous mode 1, then 4
    }
    vok_clear_exception();
    remove_unit(u);
  }
}

TEST_F(Markers2dProgram, MarkersSurviveTheUnitsData) {
  def_unittype* a = prog(kSetProgram);
  ASSERT_TRUE(a);
  *static_cast<float*>(a->inp[0]->pins[0]->val) = 1;
  ASSERT_EQ(exec_unit(a), 0) << vok_errtext();
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  ASSERT_EQ(save_unit(f, a), 0);
  // buf and len are certain to be valid only after fclose() or fflush(), so the close has to come
  // before the string is built. The buffer is malloc'd and belongs to this test.
  fclose(f);
  std::string data(buf, len);
  free(buf);
  EXPECT_NE(data.find("PROG_OBJECT 0 marker_set\nVersion=1.0\n"), std::string::npos) << data;
  // With the first unit gone, the three markers found below can only come from the saved data.
  remove_unit(a);
  def_unittype* b = prog(kSetProgram);
  ASSERT_TRUE(b);
  // The stream reads from data's own storage, so data must stay unchanged until the fclose().
  f = fmemopen(data.data(), data.size(), "r");
  ASSERT_EQ(load_unit(f, b), 0) << messages();
  fclose(f);
  *static_cast<float*>(b->inp[0]->pins[0]->val) = 0;
  ASSERT_EQ(exec_unit(b), 0) << vok_errtext();
  EXPECT_EQ(out(b, 0), 3.0f);  // three markers again, not the one of the options
  EXPECT_EQ(out(b, 5), 3.0f);
  EXPECT_EQ(out(b, 3), 3.0f);
}

}  // namespace
