// The make file beside a generated source: a header of make variables and
// the make template, adjusted to the generation switches.
#include <cstdlib>
#include <cstring>
#include <string>

#include "folders/codegen.h"
#include "folders/folders.h"
#include "model/text_buffer.h"

namespace {

std::string without_all(std::string text, const std::string& pattern) {
  for (size_t at; (at = text.find(pattern)) != std::string::npos;) text.erase(at, pattern.size());
  return text;
}

// The text with the rule that begins with "$(NAME):" left out: the target line
// and the tab-indented lines after it become one line break.
std::string without_program_rule(const std::string& text) {
  size_t at = text.find("$(NAME):");
  if (at == std::string::npos) return text;
  std::string out = text.substr(0, at);
  size_t k = text.find('\n', at);
  k = k == std::string::npos ? text.size() : k + 1;
  while (k < text.size() && text[k] == '\t') {
    size_t e = text.find('\n', k);
    k = e == std::string::npos ? text.size() : e + 1;
  }
  bool ended_with_break = text.empty() || text.back() == '\n';
  if (k < text.size() || ended_with_break) out += '\n';
  out += text.substr(k);
  return out;
}

}  // namespace

int ZelMakeMakeFile(FILE* out, const char* templ_path, const char* name, unitptr icon) {
  FILE* templ = gZelCodegenHooks.open_file ? gZelCodegenHooks.open_file(templ_path, "r") : nullptr;
  if (!templ) {
    std::string msg = zel::Format(" Warning: Cannot find template%%n %s %%n      for makefile!%%n     ",
                                  templ_path ? templ_path : "");
    if (gZelCodegenHooks.alert)
      gZelCodegenHooks.alert(msg.c_str());
    else
      vok_warning("Cannot find template %s for makefile!\n", templ_path ? templ_path : "");
    return 0;
  }
  // The template is read whole before anything is written: an unreadable
  // template leaves the make file empty and fails.
  std::string text;
  bool failed = false;
  for (int c; (c = std::fgetc(templ)) != EOF;) text += static_cast<char>(c);
  if (std::ferror(templ)) failed = true;
  if (gZelCodegenHooks.close_file) gZelCodegenHooks.close_file(templ, "r");
  if (failed) {
    vok_error("cannot read the make template \"%s\"!\n", templ_path ? templ_path : "");
    return 0;
  }
  const char* arch = std::getenv("ARCH");
  const char* home = gZelCodegenHooks.home ? gZelCodegenHooks.home() : "";
  std::fprintf(out, "\n# program to compile:\n\n");
  std::fprintf(out, "  NAME   = %s\n", name ? name : "");
  std::fprintf(out, "\n# specify architecture:\n\n");
  std::fprintf(out, "  ARCH   = %s\n", arch && *arch ? arch : "linux");
  std::fprintf(out, "\n# location of VOK binaries:\n\n");
  std::fprintf(out, "  VOK    = %s/o.$(ARCH)\n", home ? home : "");
  std::fprintf(out, "\n# object files for referenced VOK folders:\n\n");
  std::fprintf(out, "  VOKOBJ = ");
  ZelForUsedFoldersFprintf(out, "$(VOK)/vok_%s.o ", icon);
  std::fputc('\n', out);
  if (giMakeObjectOnly) {
    if (!giVarsFromGetOpt) text = without_all(text, "$(NAME).opt");
    text = without_program_rule(text);
  } else if (!giVarsFromGetOpt) {
    text = without_all(text, "$(NAME).opt");
  }
  std::fwrite(text.data(), 1, text.size(), out);
  return std::ferror(out) ? 0 : 1;
}
