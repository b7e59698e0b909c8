// Options: the table, the two passes over the init file and the command
// line, the help text and the value summary.
#include "shell/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/text_buffer.h"
#include "vok.h"

#ifndef ZEL_HTML_MANPAGE
#define ZEL_HTML_MANPAGE "$ZELHOME/man/html/zel.html"
#endif

namespace {

std::vector<ZelOption> make_table() {
  std::vector<ZelOption> t = {
    {"-i", ZEL_OPT_TEXT, "circuit file to load", ""},
    {"-x", ZEL_OPT_INT, "execute specified nr of steps and exit", "0"},
    {"-f", ZEL_OPT_TEXT, "file specifying loadable folders", ".zelfolders"},
    {"-a", ZEL_OPT_FLAG, "if given together with -x, exec & adapt", ""},
    {"-r", ZEL_OPT_FLAG, "try recovery from previous crash", ""},
    {"-hide", ZEL_OPT_FLAG, "come up with menue window only ", ""},
    {"-Hide", ZEL_OPT_FLAG, "hide all zel windows including the menue window", ""},
    {"-embed", ZEL_OPT_FLAG, "mode for embedding application window ", ""},
    {"-silent", ZEL_OPT_FLAG, "suppress most messages ", ""},
    {"-test", ZEL_OPT_TEXT, "run in test mode and append diagnostics to specified file", ""},
    {"-m", ZEL_OPT_FLAG, "spawn browser for Zel/VOK homepage", ""},
    {"-V", ZEL_OPT_FLAG, "print version info", ""},
    {"-TL", ZEL_OPT_FLAG, "trace loading of -i file", ""},
    {"-HOME", ZEL_OPT_TEXT, "redirect tilde-expansion of filenames to this path", ""},
    {"-exactversion", ZEL_OPT_FLAG, "for by-reference units: load exact version", ""},
    {"-closestversion", ZEL_OPT_FLAG, "for by-reference units: load closest version", ""},
    {"-ignoredata", ZEL_OPT_FLAG, "ignore data section or *.vok data file", ""},
    {"-compactgui", ZEL_OPT_FLAG, "use compact gui", ""},
    {"-WarpWindow", ZEL_OPT_INT, "warp windows to mouse pointer", "1"},
    {"-WarpPointer", ZEL_OPT_INT, "warp mouse pointer to buttons in Zel windows", "0"},
    {"-WarpModify", ZEL_OPT_INT, "warp window/pointer for modify dialogs", "1"},
    {"-WarpDialogs", ZEL_OPT_INT, "warp window/pointer for standard dialogs", "0"},
    {"-gensrc", ZEL_OPT_TEXT, "name for generated source files", ""},
    {"-debug", ZEL_OPT_INT, "temporary debug option", "0"},
    {"-showHTML", ZEL_OPT_FLAG, "display html man pages", ""},
    {"-netscape", ZEL_OPT_FLAG, "display html man pages (old obsolete option)", ""},
    {"-browser", ZEL_OPT_TEXT, "browser for html pages (from mozilla family, i.e. mozilla, firefox, netscape)", "firefox"},
    {"-ZelHome", ZEL_OPT_TEXT, "default Zel home directory. If empty, $ZELHOME ", "$ZELHOME"},
    {"-SrcTemplate", ZEL_OPT_TEXT, "default c-template file. Path rel to ZelHome", "zelsrc/ZEL_SRCTEMPLATE.c"},
    {"-MakTemplate", ZEL_OPT_TEXT, "Path rel to ZelHome", "zelsrc/ZEL_MAKTEMPLATE.mak"},
    {"-HtmlManPage", ZEL_OPT_TEXT, "html-man page file", ZEL_HTML_MANPAGE},
    {"-RunPrefSteps", ZEL_OPT_INT, "nr of steps per run command", "10"},
    {"-DoAdapt", ZEL_OPT_INT, "with each step execute and adapt", "1"},
    {"-TraceOn", ZEL_OPT_INT, "print VOK trace info", "0"},
    {"-HideOnRun", ZEL_OPT_INT, "hide windows when running ", "0"},
    {"-Font", ZEL_OPT_INT, "VOK font to use", "3"},
    {"-ORBInitRef", ZEL_OPT_TEXT, "CORBA : initial reference for name service", ""},
    {"-server", ZEL_OPT_TEXT, "Act as VOK server with given name", ""},
    {"-CircuitScaleX", ZEL_OPT_FLOAT, "horizontal scale factor for circuit diagram", "1.0"},
    {"-CircuitScaleY", ZEL_OPT_FLOAT, "vertical scale factor for circuit diagram", "1.0"},
    {"-CircuitWdwXll", ZEL_OPT_INT, "location of lower left window corner", "430"},
    {"-CircuitWdwYll", ZEL_OPT_INT, "location of lower left window corner", "10"},
    {"-CircuitWdwOn", ZEL_OPT_INT, "1 = window is visible, 0 = invisible", "1"},
    {"-ModuleWdwXll", ZEL_OPT_INT, "location of lower left window corner", "115"},
    {"-ModuleWdwYll", ZEL_OPT_INT, "location of lower left window corner", "10"},
    {"-ModuleWdwOn", ZEL_OPT_INT, "1 = window is visible, 0 = invisible", "1"},
    {"-WireEditWdwXll", ZEL_OPT_INT, "location of lower left window corner", "1155"},
    {"-WireEditWdwYll", ZEL_OPT_INT, "location of lower left window corner", "10"},
    {"-WireEditWdwOn", ZEL_OPT_INT, "1 = window is visible, 0 = invisible", "1"},
    {"-TextColor", ZEL_OPT_TEXT, "text color", "black"},
    {"-CmdLabelColor", ZEL_OPT_TEXT, "command button label color", "blue4"},
    {"-FolderLabelColor", ZEL_OPT_TEXT, "folder label color", "red4"},
    {"-ContainerLabelColor", ZEL_OPT_TEXT, "container label color", "red4"},
    {"-TextArea", ZEL_OPT_TEXT, "background color of text areas", "rgb:cc/c2/a7"},
    {"-WindowBackground", ZEL_OPT_TEXT, "background color of windows", "rgb:db/d3/b6"},
    {"-CircuitBackground", ZEL_OPT_TEXT, "background color of circuit window", "rgb:b3/af/a1"},
    {"-ButtonInactive", ZEL_OPT_TEXT, "color of inactive buttons", "rgb:db/d3/b6"},
    {"-ButtonActive", ZEL_OPT_TEXT, "color of active buttons", "rgb:cc/a6/47"},
    {"-InactiveHighlight", ZEL_OPT_TEXT, "highlight color of inactive widgets", "rgb:fb/f3/d6"},
    {"-ActiveHighlight", ZEL_OPT_TEXT, "highlight color of active widgets ", "rgb:ec/ba/60"},
    {"-BrightRim", ZEL_OPT_TEXT, "bright rim color", "white"},
    {"-DarkRim", ZEL_OPT_TEXT, "dark rim color", ""},
    {"-geometry", ZEL_OPT_TEXT, "[currently ignored] ", ""},
  };
  static char names[20][8];
  for (int n = 0; n < 20; ++n) {
    std::snprintf(names[n], sizeof names[n], "@%d=", n);
    t.push_back({names[n], ZEL_OPT_GLUED, "generic cmd line var", ""});
  }
  return t;
}

}  // namespace

const std::vector<ZelOption>& ZelOptionValues::table() {
  static const std::vector<ZelOption> t = make_table();
  return t;
}

int ZelOptionValues::index_of(const char* name) {
  const auto& t = table();
  for (size_t k = 0; k < t.size(); ++k)
    if (std::strcmp(t[k].name, name) == 0) return static_cast<int>(k);
  return -1;
}

ZelOptionValues::ZelOptionValues() : holders(table().size()) {}

int ZelOptionValues::flag(const char* name) const { return i(name); }

int ZelOptionValues::i(const char* name) const {
  int k = index_of(name);
  return k < 0 ? 0 : holders[static_cast<size_t>(k)].ival;
}

float ZelOptionValues::f(const char* name) const {
  int k = index_of(name);
  return k < 0 ? 0.0f : holders[static_cast<size_t>(k)].fval;
}

const char* ZelOptionValues::s(const char* name) const {
  int k = index_of(name);
  return k < 0 ? "" : holders[static_cast<size_t>(k)].text;
}

void ZelOptionValues::set_text(const char* name, const char* value) {
  int k = index_of(name);
  if (k < 0) return;
  Holder& h = holders[static_cast<size_t>(k)];
  std::memset(h.text, 0, sizeof h.text);
  std::snprintf(h.text, sizeof h.text, "%s", value ? value : "");
}

void ZelOptionValues::set_int(const char* name, int value) {
  int k = index_of(name);
  if (k >= 0) holders[static_cast<size_t>(k)].ival = value;
}

namespace {

std::string scan_format(const ZelOption& o) {
  switch (o.kind) {
    case ZEL_OPT_FLAG: return o.name;
    case ZEL_OPT_INT: return std::string(o.name) + "%d";
    case ZEL_OPT_FLOAT: return std::string(o.name) + "%f";
    case ZEL_OPT_TEXT:
    case ZEL_OPT_GLUED: return std::string(o.name) + "%s";
  }
  return o.name;
}

void set_default(const ZelOption& o, ZelOptionValues::Holder& h) {
  std::memset(h.text, 0, sizeof h.text);
  switch (o.kind) {
    case ZEL_OPT_FLAG: h.ival = 0; break;
    case ZEL_OPT_INT: h.ival = std::atoi(o.def); break;
    case ZEL_OPT_FLOAT: h.fval = std::strtof(o.def, nullptr); break;
    case ZEL_OPT_TEXT:
    case ZEL_OPT_GLUED: std::snprintf(h.text, sizeof h.text, "%s", o.def); break;
  }
}

// Scans one option in a list of words into its holder.
int scan_option(const ZelOption& o, ZelOptionValues::Holder& h, int argc, char** argv) {
  std::string fmt = scan_format(o);
  switch (o.kind) {
    case ZEL_OPT_FLAG: return ascanf(argc, argv, fmt.c_str(), nullptr);
    case ZEL_OPT_INT: return ascanf(argc, argv, fmt.c_str(), &h.ival);
    case ZEL_OPT_FLOAT: return ascanf(argc, argv, fmt.c_str(), &h.fval);
    default: {
      const char* value = nullptr;
      int found = ascanf(argc, argv, fmt.c_str(), &value);
      if (found && value) std::snprintf(h.text, sizeof h.text, "%s", value);
      return found;
    }
  }
}

void summary_line(const ZelOption& o, const ZelOptionValues::Holder& h, std::string* out) {
  switch (o.kind) {
    case ZEL_OPT_FLAG: *out += zel::Format("\n %-21s%s", o.name, h.ival ? "TRUE" : "FALSE"); break;
    case ZEL_OPT_INT: *out += zel::Format("\n %-21s%-8d", o.name, h.ival); break;
    case ZEL_OPT_FLOAT: *out += zel::Format("\n %-21s%-8.3f", o.name, static_cast<double>(h.fval)); break;
    case ZEL_OPT_TEXT: *out += zel::Format("\n %-21s%s", o.name, h.text); break;
    case ZEL_OPT_GLUED: *out += zel::Format("\n %-20s%s", o.name, h.text); break;
  }
}

// Reads the words of an init file: '#' comments, blank-separated words, up to
// the end, "END" or a word beginning with byte 0xFF (kept).
void read_words(FILE* fp, std::vector<std::string>* words) {
  for (;;) {
    skip_comments(fp, '#');
    std::string w;
    int c;
    while ((c = std::fgetc(fp)) != EOF && c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v')
      w += static_cast<char>(c);
    if (w.empty()) {
      if (c == EOF) return;
      continue;
    }
    words->push_back(w);
    if (w == "END" || static_cast<unsigned char>(w[0]) == 0xFF) return;
    if (c == EOF) return;
  }
}

bool has_word(int argc, char** argv, const char* word) {
  for (int k = 1; k < argc; ++k)
    if (argv[k] && std::strcmp(argv[k], word) == 0) return true;
  return false;
}

}  // namespace

std::string ZelHelpText() {
  std::string h = "Options are:\n";
  for (const ZelOption& o : ZelOptionValues::table()) {
    switch (o.kind) {
      case ZEL_OPT_FLAG: h += zel::Format(" %-21s   %s\n", o.name, o.help); break;
      case ZEL_OPT_INT: h += zel::Format(" %-21sd  %s\n", o.name, o.help); break;
      case ZEL_OPT_FLOAT: h += zel::Format(" %-21sf  %s\n", o.name, o.help); break;
      case ZEL_OPT_TEXT: h += zel::Format(" %-21ss  %s\n", o.name, o.help); break;
      case ZEL_OPT_GLUED:
        h += zel::Format(" %-20s>s  %s %s\n", o.name, o.help, std::string(o.name).substr(1, std::strlen(o.name) - 2).c_str());
        break;
    }
  }
  h += zel::Format(" %-20s>s  %s\n", "-@", "init file to set option values");
  h += "(f=float d=int s=string c=char indicate values,\n > don't leave space between flag and this value)\n";
  return h;
}

void ZelReadOptions(int argc, char** argv, ZelStartup* st) {
  // The init file: "-@<file>" on the command line, else "." and the program's base name.
  const char* glued = nullptr;
  bool named = ascanf(argc, argv, "-@%s", &glued) != 0 && glued;
  ascanf(0, nullptr, nullptr, nullptr);
  std::string name;
  if (named) {
    name = glued;
  } else {
    const char* prog = argc > 0 && argv[0] ? argv[0] : "zel";
    const char* base = std::strrchr(prog, '/');
    name = std::string(".") + (base ? base + 1 : prog);
  }
  if (name.size() > 299) name.resize(299);
  const std::string given = name;
  FILE* fp = std::fopen(name.c_str(), "r");
  if (!fp) {
    size_t k = 0;
    while (k < name.size() && name[k] == '.') ++k;
    const char* home = std::getenv("HOME");
    if (name.compare(k, 1, "/") != 0 && home) {
      name = std::string(home) + "/" + name;
      if (name.size() > 299) name.resize(299);
      fp = std::fopen(name.c_str(), "r");
    }
  }
  st->init_file = fp || named ? name : given;
  if (!fp && named) {
    st->init_missing = true;
    return;
  }
  if (fp) {
    read_words(fp, &st->words);
    std::fclose(fp);
  }

  // First pass: defaults, then the init-file words (slot 0 unused).
  std::vector<char*> iw;
  iw.push_back(nullptr);
  for (std::string& w : st->words) iw.push_back(w.data());
  int ic = static_cast<int>(iw.size());
  const auto& table = ZelOptionValues::table();
  for (size_t k = 0; k < table.size(); ++k) {
    ZelOptionValues::Holder& h = st->opt.holders[k];
    set_default(table[k], h);
    int found = scan_option(table[k], h, ic, iw.data());
    if (table[k].kind == ZEL_OPT_FLAG) h.ival = found;
  }

  st->help = has_word(argc, argv, "-h");
  st->help_values = has_word(argc, argv, "-H");
  if (st->help || st->help_values) std::fputs(ZelHelpText().c_str(), stderr);

  // Second pass: the command line wins; flags combine with "or".
  ascanf(0, nullptr, nullptr, nullptr);
  ascanf(argc, argv, "-h", nullptr);
  ascanf(argc, argv, "-H", nullptr);
  for (size_t k = 0; k < table.size(); ++k) {
    ZelOptionValues::Holder& h = st->opt.holders[k];
    int found = scan_option(table[k], h, argc, argv);
    if (table[k].kind == ZEL_OPT_FLAG && !h.ival) h.ival = found;
    summary_line(table[k], h, &st->summary);
  }
  st->summary += zel::Format("\n -@     %s", st->init_file.c_str());
  ascanf(argc, argv, "-@%s", &glued);
  if (!st->help && !st->help_values) ascanf(argc, argv, nullptr, nullptr);
}
