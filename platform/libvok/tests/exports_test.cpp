// libvok.so exports its C interface and nothing else: the dynamic symbols it
// defines are exactly the names its public headers declare with VOK_API.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads the whole file through the stream buffer. A file that cannot be opened gives an empty
// string and no error, so its header then adds no names.
std::string Slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The header text without comments, preprocessor lines (with their
// continuations) and attributes.
std::string Declarations(const std::string& h) {
  // Builds the reduced text in one pass. No branch may leave i where it is, since the loop header
  // does not advance it. While a directive is skipped, a backslash takes the next character with
  // it, so a macro continued over several lines disappears whole.
  std::string s;
  bool line_start = true;
  for (size_t i = 0; i < h.size();) {
    // A block comment becomes one blank, so the words on either side cannot run together. An
    // unterminated one swallows the rest of the text.
    if (h.compare(i, 2, "/*") == 0) {
      const size_t e = h.find("*/", i + 2);
      i = e == std::string::npos ? h.size() : e + 2;
      s += ' ';
    } else if (h.compare(i, 2, "//") == 0 || (line_start && h[i] == '#')) {
      while (i < h.size() && h[i] != '\n') i += h[i] == '\\' && i + 1 < h.size() ? 2 : 1;
    } else {
      // Blanks leave line_start as it is, so an indented '#' still opens a directive. The newline
      // that ends a skipped line also arrives here and sets the flag again.
      if (h[i] == '\n') line_start = true;
      else if (!std::isspace(static_cast<unsigned char>(h[i]))) line_start = false;
      s += h[i++];
    }
  }
  // The pattern allows one more level of parentheses inside the double pair, enough for
  // format(printf, 2, 3). Attributes must go because DeclaredNames takes the first '(' of a
  // declaration as the function's own.
  return std::regex_replace(s, std::regex(R"(__attribute__\s*\(\((?:[^()]|\([^()]*\))*\)\))"), " ");
}

// Keeps text order and counts type words too: "extern int ERRORS_FOUND" gives three entries.
// Callers take the last, since C puts the name after its type.
std::vector<std::string> Identifiers(const std::string& s) {
  std::vector<std::string> out;
  static const std::regex id(R"([A-Za-z_]\w*)");
  for (auto it = std::sregex_iterator(s.begin(), s.end(), id); it != std::sregex_iterator(); ++it)
    out.push_back(it->str());
  return out;
}

// The name each VOK_API declaration declares: a function's name stands before
// its first '(' (or right after "(*" for one returning a function pointer);
// a variable's is the last identifier before '[', '=' or the end.
std::set<std::string> DeclaredNames(const std::string& header) {
  const std::string s = Declarations(header);
  std::set<std::string> names;
  static const std::regex api(R"(\bVOK_API\b)");
  for (auto it = std::sregex_iterator(s.begin(), s.end(), api); it != std::sregex_iterator(); ++it) {
    const size_t from = static_cast<size_t>(it->position() + it->length());
    // Stops at ';' or at the '{' of an inline body. With neither, the length becomes huge and
    // substr clamps it to the end of the text.
    const std::string decl = s.substr(from, s.find_first_of(";{", from) - from);
    std::string name;
    const size_t paren = decl.find('(');
    if (paren != std::string::npos) {
      std::smatch m;
      // Must be a named string, because the match m points into it. For "int
      // (*vok_usrbreak)(void)" it starts at "*vok_usrbreak", so the anchored pattern finds the
      // name. An ordinary parameter list does not start with '*' and falls to the other branch.
      const std::string after = decl.substr(paren + 1);
      if (std::regex_search(after, m, std::regex(R"(^\s*\*\s*([A-Za-z_]\w*))")))
        name = m[1];
      else if (auto ids = Identifiers(decl.substr(0, paren)); !ids.empty())
        name = ids.back();
    } else if (auto ids = Identifiers(decl.substr(0, decl.find_first_of("[="))); !ids.empty()) {
      // Cutting at '[' matters: from "vok_selector in_[VOK_MAX_SELECTORS]" the last identifier
      // would otherwise be the array's size.
      name = ids.back();
    }
    EXPECT_FALSE(name.empty()) << "no name in: VOK_API" << decl;
    if (!name.empty()) names.insert(name);
  }
  return names;
}

// Looks at the directory itself, not at subdirectories. The checks are EXPECT because ASSERT needs
// a function returning void, so a failed open has to return by hand.
std::set<std::string> HeaderNames() {
  std::set<std::string> names;
  DIR* d = opendir(VOK_INCLUDE_DIR);
  EXPECT_NE(d, nullptr) << VOK_INCLUDE_DIR;
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    const std::string f = e->d_name;
    // The length test comes first: for the entry "." the subtraction would wrap and compare would
    // throw.
    if (f.size() > 2 && f.compare(f.size() - 2, 2, ".h") == 0)
      for (const std::string& n : DeclaredNames(Slurp(std::string(VOK_INCLUDE_DIR) + "/" + f))) names.insert(n);
  }
  closedir(d);
  return names;
}

// Defined dynamic symbols, less what the linker and the sanitizers add.
std::set<std::string> ExportedNames(const char* library) {
  std::set<std::string> names;
  const std::string cmd = std::string("nm -D --defined-only '") + library + "'";
  FILE* p = popen(cmd.c_str(), "r");
  EXPECT_NE(p, nullptr);
  if (!p) return names;
  char line[4096];
  while (std::fgets(line, sizeof line, p)) {
    // nm puts the symbol's name last on its line, so the last word is right however many columns
    // precede it.
    std::istringstream in(line);
    std::string word, last;
    while (in >> word) last = word;
    if (last.empty() || last.rfind("__odr_asan", 0) == 0) continue;
    if (last == "_edata" || last == "_end" || last == "__bss_start" || last == "_init" || last == "_fini") continue;
    // A versioned symbol such as name@@VERSION is cut at the '@'. Without one, find gives npos and
    // the whole word stays.
    names.insert(last.substr(0, last.find('@')));
  }
  // The status is that of the shell command, so a missing nm or library fails here instead of
  // passing for a library without exports.
  EXPECT_EQ(pclose(p), 0) << cmd;
  return names;
}

std::string Listed(const std::set<std::string>& s) {
  std::string out;
  for (const std::string& n : s) out += " " + n;
  return out;
}

// Comparing whole sets checks both sides: each form must give its name, and the declarations in
// the comment, in the macro and without VOK_API must give none.
TEST(VokExports, ParserReadsEveryDeclarationForm) {
  const char* header = R"(
    /* VOK_API int commented_out(void); */
    VOK_API extern int ERRORS_FOUND;
    VOK_API extern vok_selector in_[VOK_MAX_SELECTORS];
    VOK_API extern int (*vok_usrbreak)(void);
    VOK_API int (*vok_exit_routine(void))(void);
    VOK_API const char *vok_errtext(void);
    VOK_API int vok_throw(const char *kind, const char *fmt, ...)
        __attribute__((format(printf, 2, 3)));
    VOK_API void *set_vok_inputfilter(vok_inputfilter_fn fn, void *unused VOK_DEFARG(NULL));
    #define VOK_API_IN_A_MACRO(x) VOK_API int x(void)
    int not_exported(void);
  )";
  EXPECT_EQ(DeclaredNames(header),
            (std::set<std::string>{"ERRORS_FOUND", "in_", "vok_usrbreak", "vok_exit_routine", "vok_errtext",
                                   "vok_throw", "set_vok_inputfilter"}));
}

TEST(VokExports, SharedLibraryExportsExactlyThePublicHeaders) {
  const std::set<std::string> declared = HeaderNames();
  const std::set<std::string> exported = ExportedNames(VOK_LIBRARY);
  // Without this floor, two empty sets would agree and the test would pass having compared
  // nothing.
  ASSERT_GT(declared.size(), 400u);  // the headers were read
  // Both differences are collected in full before checking, so one failing run lists each
  // offending name.
  std::set<std::string> missing, extra;
  for (const std::string& n : declared)
    if (!exported.count(n)) missing.insert(n);
  for (const std::string& n : exported)
    if (!declared.count(n)) extra.insert(n);
  EXPECT_TRUE(missing.empty()) << "declared VOK_API but not exported:" << Listed(missing);
  EXPECT_TRUE(extra.empty()) << "exported but not declared VOK_API:" << Listed(extra);
}

}  // namespace
