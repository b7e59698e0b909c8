// The HTML documentation of a circuit. Every text that comes from the circuit
// or the dialog is HTML-escaped where it lands in a page; file base names keep
// only [A-Za-z0-9_-], so no page is written outside the documentation tree.
#include "folders/html_doc.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>

#include "folders/folder_dirs.h"
#include "folders/folders.h"
#include "folders/html_text.h"
#include "folders/snapshot.h"
#include "model/dialog_entries.h"
#include "model/hooks.h"
#include "model/icon_types.h"
#include "model/icons.h"
#include "model/text_buffer.h"
#include "model/variables.h"
#include "replace_file.h"
#include "vok_dialog.h"
#include "vok_window.h"

// Turns an icon and the icons below it into a tree of linked pages, or into a table of pin counts
// in statistics mode. ZelGenerateHtmlDoc reads the dialog and hands a ZelHtmlRun to
// ZelWriteHtmlDoc, which prepares the directories, writes frame set and index, lets Document walk
// the tree, then adds a log entry and moves pages of vanished icons aside. Pages under html/ are
// kept between runs and expanded into auto/. Names of icon pages and the links to them both come
// from ZelHtmlBaseName and must stay in step. Much of the editor is reached through these hooks,
// and each is tested before its call.
ZelHtmlDocHooks gZelHtmlDocHooks = {};

namespace {

const char* const kPageColour = "#FFFFE0";
const char* const kFont = "<font face=\"Arial,Helvetica\">";
const char* const kIndexFont = "<font face=\"Arial,Swiss,Helvetica,Sans-Serif\" SIZE=\"2\">";
// ZelGenerateHtmlDoc depends on the layout here: it reads directory, version, author and log
// message as text fields 1 to 4, and the chosen entry as a number that becomes the run's mode. A
// field or choice that is added or moved needs the matching change there.
const char* const kDialogFormat =
    " Generate/update HTML documentation in directory: %n %72t %n Version: %12t Author: %25t "
    "%0:3b%lFull~update|Only~containers|Only~texts|Statistics %n Log message: %n %70:-10:0:100t%2^ %n "
    "%[%d%l`Cancel %d%l`Ok%]%H ";
// Longest line ReplaceKeys may build, counted after the replacements.
const size_t kLineMax = 19999;
// Length of the two pin-count tables. A unit with 300 or more pins on one side is left out of that
// side's table.
const int kStatSlots = 300;

// The script element and the comment inside it stay open, so that a page can add functions of its
// own. Whoever prints this text must close both, as WritePicturePage and WriteIndex do. The frame
// names passed to the function are the ones WriteStart gives to its frames.
const char* const kTwoFrames =
    "<script type=\"text/javascript\">\n<!--\nfunction TwoFrames(URI1,F1,URI2,F2) {\n"
    "  Frame1=eval(\"parent.\"+F1);\n  Frame2=eval(\"parent.\"+F2);\n  Frame1.location.href = URI1;\n"
    "  Frame2.location.href = URI2;\n}\n";

// Copies the escaped text into a string and frees the buffer, so callers own nothing; a null
// result becomes an empty string. The breaks flag is handed on, and the log message is the one
// text that sets it.
std::string Html(const std::string& text, int breaks = 0) {
  char* s = ZelStrToHTMLStr(text.c_str(), breaks);
  std::string out = s ? s : "";
  std::free(s);
  return out;
}

// The attribute lets the compiler check the arguments against the format. The text is allocated at
// the size it needs, so nothing is cut off; a failed conversion gives an empty string.
std::string Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char* s = nullptr;
  int n = vasprintf(&s, fmt, ap);
  va_end(ap);
  std::string out = n >= 0 && s ? s : "";
  std::free(s);
  return out;
}

// True for an empty string too. The characters are taken as unsigned because isspace is undefined
// for negative values, which plain char can hold for bytes above 127.
bool Blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

std::string TrimLeft(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

std::string Underscored(std::string s) {
  for (char& c : s)
    if (std::isspace(static_cast<unsigned char>(c))) c = '_';
  return s;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// An icon without a record counts as number 0, so page names can still be built for it.
int UniqueId(unitptr icon) {
  IconRecord* r = ZelIconRecord(icon);
  return r ? r->unique_id : 0;
}

// The test is made on the wrapped unit, not on the icon around it.
bool IsContainerIcon(unitptr icon) { return isContainer(ZelWrappedUnit(icon)) != 0; }

// The link that shows an icon's picture page above and its main page below.
std::string TwoFramesLink(const std::string& b) {
  // The names stand unescaped inside a quoted script string. That works because callers pass a
  // result of ZelHtmlBaseName, which holds letters, digits, '_' and '-' but no quote.
  return Fmt("javascript:TwoFrames('%s-%s.html','UPPER','%s-%s.html','LOWER')", b.c_str(), "wrapper", b.c_str(),
             "main");
}

// One documentation run.
struct Run {
  ZelHtmlRun in;
  // dir_tail is the part of dir from its last slash on, slash included: "/tmp/doc" gives "/doc".
  // It serves as the heading of the index and the name of the top page.
  std::string dir, date, dir_tail;
  unitptr top = nullptr;

  // sub is "html" for the pages a user may edit and "auto" for what each run writes anew.
  std::string Path(const char* sub, const std::string& name) const { return dir + "/" + sub + "/" + name; }
};

// Reports the failure itself, so a caller only has to give up on null. An open file belongs to the
// caller, who must close it.
FILE* OpenForWriting(const std::string& path) {
  FILE* fp = std::fopen(path.c_str(), "w");
  if (!fp) vok_error("could not open file \"%s\" for writing!\n", path.c_str());
  return fp;
}

// ---- the editable page ---------------------------------------------------------

// A row token at pos: "$[" [INP|OUT|LOCAL|GLOBAL] digits ":" (TAG|TEXT) "]".
size_t RowToken(const std::string& s, size_t pos, ZelSectionRow* row) {
  // Returns the length of the token, or 0 when there is none at pos. "$[INP2:TAG]" gives 11 and
  // fills the row with table 0, row 2, text false. With a null row it just measures, which is how
  // RowTextEnd uses it.
  if (s.compare(pos, 2, "$[") != 0) return 0;
  size_t p = pos + 2;
  // Stays -1 when the token has no prefix; ZelSectionTable::Apply then counts the row through both
  // tables.
  int table = -1;
  static const struct {
    const char* prefix;
    int table;
  } prefixes[] = {{"INP", 0}, {"LOCAL", 0}, {"OUT", 1}, {"GLOBAL", 1}};
  for (const auto& pr : prefixes)
    if (s.compare(p, std::strlen(pr.prefix), pr.prefix) == 0) {
      table = pr.table;
      p += std::strlen(pr.prefix);
      break;
    }
  // At least one digit is required, so "$[INP:TAG]" is not a row token and stays ordinary text.
  if (p >= s.size() || !std::isdigit(static_cast<unsigned char>(s[p]))) return 0;
  long n = 0;
  while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) {
    int d = s[p++] - '0';
    // A number too large for long sticks at LONG_MAX instead of overflowing. Apply finds no such
    // row and drops the entry.
    n = n > (LONG_MAX - d) / 10 ? LONG_MAX : n * 10 + d;
  }
  bool text;
  if (s.compare(p, 6, ":TEXT]") == 0) {
    text = true;
    p += 6;
  } else if (s.compare(p, 5, ":TAG]") == 0) {
    text = false;
    p += 5;
  } else {
    return 0;
  }
  if (row) {
    row->table = table;
    row->row = n;
    row->text = text;
  }
  return p - pos;
}

const char* const kEnd = "$[END]";
const char* const kSecParams = "$[SECTION:PARAMETERS]";
const char* const kSecInterface = "$[SECTION:INTERFACE]";
const char* const kDescription = "$[DESCRIPTION]";

bool At(const std::string& s, size_t pos, const char* token) { return s.compare(pos, std::strlen(token), token) == 0; }

// Where a row text ends: the next row token or a token that ends the section.
size_t RowTextEnd(const std::string& s, size_t pos) {
  // Other "$[" sequences do not stop the search and remain part of the row's text. If no ending
  // token follows, the text runs to the end of the page.
  for (size_t p = s.find("$[", pos); p != std::string::npos; p = s.find("$[", p + 1))
    if (At(s, p, kEnd) || At(s, p, kSecParams) || At(s, p, kSecInterface) || At(s, p, kDescription) ||
        RowToken(s, p, nullptr))
      return p;
  return s.size();
}

// ---- key and section texts -----------------------------------------------------

std::string Cell(const std::string& attr, const std::string& text) {
  return "<td " + attr + ">" + text + "</td>";
}
std::string Width(int w) { return Fmt("width=\"%d%%\"", w); }

// Builds the default rows: inputs in the first table, outputs in the second, each in pin order, so
// that a token such as "$[OUT1:TEXT]" meets the second output. The tag is the pin's format in
// words and the text its annotation title. Without a wrapped unit both tables stay empty, and
// InterfaceSection then prints nothing.
ZelSectionTable InterfaceTable(unitptr icon) {
  ZelSectionTable t;
  unitptr w = ZelWrappedUnit(icon);
  for (int side = 0; w && side < 2; ++side) {
    int n = side ? w->nout : w->ninp;
    for (int k = 0; k < n; ++k) {
      vok_field* f = side ? w->out[k] : w->inp[k];
      char* type = FormatFieldDescription(f ? fmt_of_f(f) : "");
      const char* title =
          gZelModelHooks.annotation_title_for_field ? gZelModelHooks.annotation_title_for_field(k, side, icon) : nullptr;
      (side ? t.second : t.first).push_back({type ? type : "", title ? Html(title) : "[No description]"});
      // FormatFieldDescription returns memory from strdup, which has to be released here once the
      // row holds its copy.
      std::free(type);
    }
  }
  return t;
}

std::string InterfaceSection(const ZelSectionTable& t) {
  if (t.first.empty() && t.second.empty()) return "";
  std::string s = Fmt("<h3><a NAME=\"INTERFACE\"></a>%sINTERFACE</font></h3>\n", kFont);
  s += "<table width=\"100%\">\n";
  for (int side = 0; side < 2; ++side) {
    const auto& rows = side ? t.second : t.first;
    for (size_t k = 0; k < rows.size(); ++k) {
      s += "<tr valign=\"top\">";
      // Only the first row of a side carries the INP or OUT label. The pin number printed beside
      // it starts again at 0 for each side, as in the row tokens.
      if (k == 0) {
        s += Cell(Width(7), side ? "<b>OUT</b>" : "<b>INP</b>") + Cell(Width(3), "0") + Cell(Width(15), rows[k].tag) +
             Cell("", rows[k].text);
      } else {
        s += Cell("", "") + Cell("", std::to_string(k)) + Cell(side ? Width(15) : "", rows[k].tag) +
             Cell("", rows[k].text);
      }
      s += "</tr>";
    }
  }
  return s + "</table>\n";
}

// The first table has one row "@k" per value of the icon's user dialog, the second one row "$k"
// per value of the global variable icon. A missing record counts as no values. The descriptions
// are placeholders until rows of the editable page replace them.
ZelSectionTable ParameterTable(unitptr icon) {
  ZelSectionTable t;
  IconRecord* r = ZelIconRecord(icon);
  int n = r ? ZelNumValues(r->user_dialog) : 0;
  for (int k = 0; k < n; ++k) t.first.push_back({Fmt("@%d", k), "[No description]"});
  IconRecord* g = ZelIconRecord(ZelGlobalVarIcon(nullptr));
  n = g ? ZelNumValues(g->user_dialog) : 0;
  for (int k = 0; k < n; ++k) t.second.push_back({Fmt("$%d", k), "[No description]"});
  return t;
}

// The order of the sides follows ParameterTable: side 0 is local, side 1 global. When both are
// empty even the heading is left out.
std::string ParameterSection(const ZelSectionTable& t) {
  if (t.first.empty() && t.second.empty()) return "";
  std::string s = Fmt("<h3><a NAME=\"PARAMETERS\"></a>%sPARAMETERS</font></h3>\n", kFont);
  s += "<table width=\"100%\">\n";
  for (int side = 0; side < 2; ++side) {
    const auto& rows = side ? t.second : t.first;
    for (size_t k = 0; k < rows.size(); ++k) {
      s += "<tr valign=\"top\">";
      if (k == 0)
        s += Cell(Width(10), side ? "<b>Global</b>" : "<b>Local</b>") + Cell(Width(10), rows[k].tag) +
             Cell("", rows[k].text);
      else if (side)
        s += Cell(Width(10), "") + Cell(Width(10), rows[k].tag) + Cell("", rows[k].text);
      else
        s += Cell("", "") + Cell("", rows[k].tag) + Cell("", rows[k].text);
      s += "</tr>";
    }
  }
  return s + "</table>\n";
}

// The path of the type's HTML manual page in its folder's package path, or "".
std::string ManualPage(unitptr icon) {
  IconRecord* r = ZelIconRecord(icon);
  if (!r || !r->def || !r->manpage || !*r->manpage) return "";
  IconDefRuntime* rt = ZelTypeRecordOf(r->def);
  const char* packages = rt ? ZelPackagePathOfFolder(rt->folder) : nullptr;
  std::string list = packages ? packages : "";
  // Walks the ':'-separated list and takes the first directory with a readable page, so with
  // "/b:/a" a page in /b hides the one in /a. Empty entries are skipped.
  for (size_t a = 0; a <= list.size();) {
    size_t b = list.find(':', a);
    if (b == std::string::npos) b = list.size();
    std::string d = list.substr(a, b - a);
    if (!d.empty()) {
      std::string path = d + "/man/html3/" + r->manpage + ".html";
      if (::access(path.c_str(), R_OK) == 0) return path;
    }
    a = b + 1;
  }
  return "";
}

std::string ClassText(unitptr icon) {
  std::string name = Html(ZelHtmlClassName(icon));
  std::string page = ManualPage(icon);
  return page.empty() ? name : "<a href=\"" + Html(page) + "\">" + name + "</a>";
}

std::string PathText(const Run& run, unitptr icon) {
  // Collected from the icon upwards and then reversed, so that the path reads from the outside in.
  // The climb stops at the top of this run, since icons above it get no pages in this run to link
  // to; it also stops at a host that is not an icon.
  std::vector<unitptr> chain;
  for (unitptr u = icon; isIconUnit(u); u = u->host) {
    chain.push_back(u);
    if (u == run.top) break;
  }
  std::reverse(chain.begin(), chain.end());
  std::string s;
  for (size_t k = 0; k < chain.size(); ++k) {
    if (k) s += ".";
    s += "&nbsp;<a href=\"" + TwoFramesLink(ZelHtmlBaseName(chain[k])) + "\">" +
         Html(Underscored(ZelHtmlDisplayName(chain[k]))) + Fmt("-%d", UniqueId(chain[k])) + "</a>&nbsp;";
  }
  return s;
}

// The keys of the editable page, in the order they are replaced.
ZelPageKeys Keys(const Run& run, unitptr icon) {
  IconRecord* r = ZelIconRecord(icon);
  unitptr w = ZelWrappedUnit(icon);
  bool top = icon == run.top, container = IsContainerIcon(icon);
  bool user = r && r->user_dialog, create = r && r->creation_dialog, params = r && r->param_dialog;
  std::string b = ZelHtmlBaseName(icon);
  // The anchor names "dialog", "dialog1" and "dialog2" are the ones WritePicturePage sets in the
  // wrapper page; a change to one side needs the other.
  auto dialog_link = [&](const char* name) {
    return Fmt("[<a href=\"%s-%s.html#%s\" target=\"UPPER\">dialog</a>]\n", b.c_str(), "wrapper", name);
  };
  std::string up;
  // The top icon gets no link upwards, even when it has a host in the circuit, because this run
  // writes no page for that host.
  if (!top && isIconUnit(icon->host)) {
    std::string hb = ZelHtmlBaseName(icon->host);
    up = "[<a href=\"" + TwoFramesLink(hb) + "\">Up</a>]";
  }
  // A key with an empty text is removed from the page, which is how a link that does not apply
  // disappears and why the listing keys are still listed. A key missing from this table would show
  // up literally. The edit link goes one level up, since main pages lie in auto/ and the editable
  // ones in html/.
  return {
      {"$[NAME]", top ? Html(run.dir_tail)
                      : Html(Underscored(ZelHtmlDisplayName(icon))) + Fmt("-%d", UniqueId(icon))},
      {"$[HELP]", top ? "(at <b>toplevel</b>)" : "(class <b>" + ClassText(icon) + "</b>)"},
      {"$[DATE]", run.date},
      {"$[VERSION]", Html(run.in.version)},
      {"$[BYAUTHOR]", run.in.author.empty() ? "" : "by " + Html(run.in.author)},
      {"$[PARAMETERS]", "[<a href=\"#PARAMETERS\">Parameters</a>]\n"},
      {"$[INTERFACE]", w && (w->ninp > 0 || w->nout > 0) ? "[<a href=\"#INTERFACE\">Interface</a>]\n" : ""},
      {"$[DESCRIPTION]", "[<a href=\"#DESCRIPTION\">Description</a>]\n"},
      {"$[CLASS]", ClassText(icon)},
      {"$[END]", ""},
      {"$[UP]", up},
      {"$[PATH]", PathText(run, icon)},
      {"$[DIALOG]", !container || user ? dialog_link("dialog") : ""},
      {"$[DIALOG1]", !container && user && create ? dialog_link("dialog1") : ""},
      {"$[DIALOG2]", params && !(container && !user) ? dialog_link("dialog2") : ""},
      {"$[LISTING1]", ""},
      {"$[LISTING2]", ""},
      {"$[LISTING3]", ""},
      {"$[EDIT]", Fmt("(<a href=\"../%s/%s.html\" target=\"_new\">edit</a>)\n", "html", b.c_str())},
  };
}

// Replaces each key's first occurrence in the line, in key order, while the
// line stays within its limit.
std::string ReplaceKeys(const std::string& line, const ZelPageKeys& keys) {
  // pos refers to the line as it was before any replacement, and text points into the caller's
  // keys, which must outlive the hits.
  struct Hit {
    size_t pos, len;
    const std::string* text;
  };
  std::vector<Hit> hits;
  size_t len = line.size();
  // All keys are looked up in the original line, so a "$[...]" that arrives within a replacement
  // text is not expanded again.
  for (const auto& k : keys) {
    size_t p = line.find(k.first);
    if (p == std::string::npos) continue;
    size_t klen = std::strlen(k.first);
    // len tracks the length the finished line would have: 50 characters with the 7 of "$[NAME]"
    // replaced by 10 give 53. The first key that would exceed the limit ends the search, and it
    // and the keys after it stay in the line as they are.
    if (len - klen + k.second.size() > kLineMax) {
      vok_error("cannot replace token \"%s\" by \"%s\": buffer too short!\n", k.first, k.second.c_str());
      break;
    }
    len = len - klen + k.second.size();
    hits.push_back({p, klen, &k.second});
  }
  // Hits were gathered in key order, but the line is put together from left to right, so they must
  // be sorted by position first.
  std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.pos < b.pos; });
  std::string out;
  size_t at = 0;
  for (const Hit& h : hits) {
    out.append(line, at, h.pos - at);
    out += *h.text;
    at = h.pos + h.len;
  }
  out.append(line, at, std::string::npos);
  return out;
}

bool CopyFile(const std::string& from, const std::string& to) {
  FILE* in = std::fopen(from.c_str(), "rb");
  if (!in) {
    vok_error("could not find template file \"%s\" for reading!\n", from.c_str());
    return false;
  }
  FILE* out = std::fopen(to.c_str(), "wb");
  if (!out) {
    std::fclose(in);
    vok_error("could not open file \"%s\" for writing!\n", to.c_str());
    return false;
  }
  char buf[8192];
  bool ok = true;
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;)
    if (std::fwrite(buf, 1, n, out) != n) ok = false;
  ok = !std::ferror(in) && ok;
  std::fclose(in);
  if (std::fclose(out) != 0) ok = false;
  if (!ok) {
    vok_error("error on writing file \"%s\"!\n", to.c_str());
    // A partial copy must not remain: WriteMainPage copies the template only when the page does
    // not exist, so a broken one would be used in every later run.
    std::remove(to.c_str());
  }
  return ok;
}

// Returns false only when the file cannot be opened, and then leaves out untouched; otherwise the
// former content of out is replaced.
bool ReadFile(const std::string& path, std::string* out) {
  FILE* fp = std::fopen(path.c_str(), "rb");
  if (!fp) return false;
  char buf[8192];
  out->clear();
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, fp)) > 0;) out->append(buf, n);
  std::fclose(fp);
  return true;
}

// An expansion that gives null yields an empty path; CopyFile then fails to open it and reports
// that.
std::string TemplatePath() {
  char* p = vok_expand_file_name(nullptr, "$ZELHOME/include/DOCTEMPLATE.html");
  std::string path = p ? p : "";
  std::free(p);
  return path;
}

bool WriteMainPage(const Run& run, unitptr icon) {
  std::string b = ZelHtmlBaseName(icon);
  std::string editable = run.Path("html", b + ".html");
  // The template is copied only for an icon without an editable page, so text a user wrote there
  // survives later runs.
  if (!Exists(editable) && !CopyFile(TemplatePath(), editable)) return false;
  std::string page;
  if (!ReadFile(editable, &page)) {
    vok_error("could not open copied file \"%s\" [this should not happen!]\n", editable.c_str());
    return false;
  }
  FILE* out = OpenForWriting(run.Path("auto", b + "-main.html"));
  if (!out) return false;
  // Each section starts from the defaults taken from the circuit, and the rows read from the page
  // then overwrite single tags or texts. Pins or values added since the page was edited therefore
  // still appear, with their default text.
  std::string text = ZelExpandEditablePage(page, Keys(run, icon), [&](bool params, const std::vector<ZelSectionRow>& rows) {
    ZelSectionTable t = params ? ParameterTable(icon) : InterfaceTable(icon);
    t.Apply(rows);
    return params ? ParameterSection(t) : InterfaceSection(t);
  });
  std::fwrite(text.data(), 1, text.size(), out);
  bool ok = !std::ferror(out);
  if (std::fclose(out) != 0) ok = false;
  return ok;
}

// ---- the picture page ----------------------------------------------------------

// Snapshot of a dialog moved below the Circuit window; -999 when it has no window.
int SnapshotDialog(const Run& run, unitptr dialog, const std::string& path, int* w, int* h) {
  int x = 0, y = 0;
  if (gZelHtmlDocHooks.circuit_window_place) gZelHtmlDocHooks.circuit_window_place(&x, &y);
  vok_move_input_window(dialog, x, y + 50);
  ctrl_unit(W_OPEN, dialog);
  // The window number exists only while the dialog is open, so it is fetched after opening, and
  // the picture is taken before closing. Without a window, w and h keep the caller's values and no
  // picture is written.
  int id = ctrl_unit(W_GETWID, dialog);
  (void)run;
  if (id != VOK_NO_WINDOW) {
    vok_XSync();
    ZelSnapshotWindow(id, path.c_str(), w, h);
  }
  ctrl_unit(W_CLOSE, dialog);
  return id;
}

bool WritePicturePage(const Run& run, unitptr icon) {
  IconRecord* r = ZelIconRecord(icon);
  std::string b = ZelHtmlBaseName(icon);
  bool container = IsContainerIcon(icon);
  bool methods = ZelIconExportsMethods(icon) != 0;
  std::string kind;
  int W = 0, H = 0;
  // A container, or an icon that exports methods, is shown as it appears in the Circuit window;
  // any other icon is shown by its dialog. W and H receive the size of that picture and are used
  // for the click areas below.
  if (container || methods) {
    kind = methods ? "methods" : "circuit";
    if (gZelHtmlDocHooks.open_circuit) gZelHtmlDocHooks.open_circuit(icon);
    int id = gZelHtmlDocHooks.circuit_window_id ? gZelHtmlDocHooks.circuit_window_id() : VOK_NO_WINDOW;
    if (id == VOK_NO_WINDOW) return false;
    ZelSnapshotWindow(id, run.Path("auto", b + "-" + kind + ".png").c_str(), &W, &H);
  } else {
    unitptr d = r ? (r->user_dialog ? r->user_dialog : r->creation_dialog) : nullptr;
    // An icon without a dialog has nothing to show. That counts as success, so the walk goes on
    // without a wrapper page for it.
    if (!d) return true;
    kind = "dialog";
    if (SnapshotDialog(run, d, run.Path("auto", b + "-dialog.png"), &W, &H) == VOK_NO_WINDOW) return false;
  }
  std::string path = run.Path("auto", b + "-wrapper.html");
  FILE* out = std::fopen(path.c_str(), "w");
  if (!out) {
    vok_error("could not open file \"%s\" for writing!\n", path.c_str());
    vok_error("error when writing file for unit %s\n", b.c_str());
    return false;
  }
  // Closes the script that kTwoFrames leaves open.
  std::fprintf(out, "<html>\n<head>\n<title>Circuit</title>\n%s//-->\n</script>\n</head>\n<body bgcolor=\"%s\">\n",
               kTwoFrames, kPageColour);
  std::fprintf(out, "<a name=\"%s\"><img SRC=\"%s-%s.png\" USEMAP=\"#%s\"></a>\n<map name=\"%s\">\n", kind.c_str(),
               b.c_str(), kind.c_str(), b.c_str(), b.c_str());
  if (!methods) {
    float sx = 1, sy = 1;
    if (gZelHtmlDocHooks.scales) gZelHtmlDocHooks.scales(&sx, &sy);
    for (unitptr s = icon->first; s; s = s->next) {
      if (!isIconUnit(s) || (gZelModelHooks.is_dummy_icon && gZelModelHooks.is_dummy_icon(s))) continue;
      float x = 0, y = 0;
      if (gZelHtmlDocHooks.icon_pos) gZelHtmlDocHooks.icon_pos(s, &x, &y);
      // Icon positions count y upwards while picture coordinates count it downwards, hence the
      // subtraction from H. With H 400, both scales 0.5 and an icon at (100,200), the area is
      // 50,260 to 90,300: the top edge comes from y + 80, the bottom edge from y.
      std::fprintf(out, "<AREA COORDS=\"%d,%d, %d,%d\" HREF=\"%s\">\n", static_cast<int>(sx * x),
                   static_cast<int>(H - (y + 80) * sy), static_cast<int>((x + 80) * sx), static_cast<int>(H - sy * y),
                   TwoFramesLink(ZelHtmlBaseName(s)).c_str());
    }
    unitptr notes = gZelHtmlDocHooks.annotation_unit ? gZelHtmlDocHooks.annotation_unit(icon) : nullptr;
    if (notes && gZelHtmlDocHooks.area_tags)
      gZelHtmlDocHooks.area_tags(out, H, (b + "-notes.html").c_str(), notes);
  }
  // This area covers the whole picture and must come last: where areas overlap, HTML takes the
  // first one, so placed earlier it would hide the icons and notes.
  std::fprintf(out, "<AREA COORDS=\"0,0, %d,%d\" HREF=\"%s-%s.html\" TARGET=\"LOWER\">\n", W, H, b.c_str(), "main");
  bool ok = true;
  static const char* const names[] = {"dialog", "dialog1", "dialog2"};
  for (int k = 0; k < 3 && r; ++k) {
    unitptr d = nullptr;
    // For a container the main picture shows its circuit, so its dialog is added here. For another
    // icon the main picture is already the user dialog, and just the creation dialog remains to be
    // added as "dialog1".
    if (k == 0 && container) d = r->user_dialog ? r->user_dialog : r->creation_dialog;
    if (k == 1 && !container && r->user_dialog) d = r->creation_dialog;
    if (k == 2) d = r->param_dialog;
    if (!d) continue;
    int w = 0, h = 0;
    if (SnapshotDialog(run, d, run.Path("auto", b + "-" + names[k] + ".png"), &w, &h) == VOK_NO_WINDOW) {
      ok = false;
      break;
    }
    // Starts by closing the map of the previous picture; the map opened next is closed by the
    // following dialog or by the page's end. The number k keeps map names apart within the page.
    std::fprintf(out, "</map>\n<p><a NAME=\"%s\"><img SRC=\"%s-%s.png\" USEMAP=\"#%s-%d\"></a>\n", names[k], b.c_str(),
                 names[k], b.c_str(), k);
    std::fprintf(out, "<map name=\"%s-%d\">\n", b.c_str(), k);
    std::fprintf(out, "<AREA COORDS=\"0,0, %d,%d\" HREF=\"%s-%s.html\" TARGET=\"LOWER\">\n", W, H, b.c_str(), "main");
  }
  if (ok) std::fputs("</map>\n</body>\n</html>\n", out);
  if (std::fclose(out) != 0) ok = false;
  return ok;
}

bool WriteNotesPage(const Run& run, unitptr icon) {
  unitptr notes = gZelHtmlDocHooks.annotation_unit ? gZelHtmlDocHooks.annotation_unit(icon) : nullptr;
  // No notes, or no hook to write them, is not an error: the page is left out and the walk
  // continues.
  if (!notes || !gZelHtmlDocHooks.notes_page) return true;
  std::string path = run.Path("auto", ZelHtmlBaseName(icon) + "-notes.html");
  FILE* out = std::fopen(path.c_str(), "w");
  if (!out) {
    vok_error("could not open file %s for writing!\n", path.c_str());
    return false;
  }
  gZelHtmlDocHooks.notes_page(out, kPageColour, notes);
  return std::fclose(out) == 0;
}

bool Document(const Run& run, unitptr icon) {
  // The main page is written in each mode that reaches this walk, while pictures are left out for
  // dummy icons and in texts mode. The first failure ends the whole walk, because each level
  // passes false on to its caller.
  if (!WriteMainPage(run, icon)) return false;
  bool dummy = gZelModelHooks.is_dummy_icon && gZelModelHooks.is_dummy_icon(icon);
  if (!dummy && run.in.mode != ZEL_HTML_TEXTS && !WritePicturePage(run, icon)) return false;
  if (!IsContainerIcon(icon)) return true;
  if (!WriteNotesPage(run, icon)) return false;
  for (unitptr s = icon->first; s; s = s->next) {
    if (!isIconUnit(s)) continue;
    // The filter applies to children only, so the icon the run starts with is documented even if
    // it is not a container.
    if (run.in.mode == ZEL_HTML_CONTAINERS && !IsContainerIcon(s)) continue;
    if (!Document(run, s)) return false;
  }
  return true;
}

// ---- frames, index, log, statistics, obsolete pages ------------------------------

bool WriteStart(const Run& run) {
  std::string path = run.dir + "/START.html";
  FILE* out = OpenForWriting(path);
  if (!out) return false;
  std::string b = ZelHtmlBaseName(run.top);
  // The frame names LEFT, UPPER and LOWER are used by the links of all other pages, as targets and
  // as script arguments. The frames point at the top icon's wrapper and main page by name, before
  // Document has written them.
  std::fprintf(out,
               "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">\n"
               "</head>\n<frameset cols=25%%,*>\n   <frame src=\"%s/INDEX.html\" name=LEFT>\n"
               "   <frameset rows=60%%,*>\n      <frame src=\"%s/%s-%s.html\" name=UPPER>\n"
               "      <frame src=\"%s/%s-%s.html\" name=LOWER>\n   </frameset>\n</frameset>"
               "<body bgcolor = \"%s\"></body>\n</html>\n",
               "auto", "auto", b.c_str(), "wrapper", "auto", b.c_str(), "main", kPageColour);
  return std::fclose(out) == 0;
}

void IndexRows(FILE* out, unitptr icon, int depth) {
  // Icons that are not containers get no row, and the recursion ends at them. Depth is 0 for the
  // top icon and sets the number of dots in front of the name.
  if (!IsContainerIcon(icon)) return;
  std::fprintf(out, "<tr><td>%s\n", kIndexFont);
  for (int k = 0; k < depth; ++k) std::fputs("&nbsp;&middot;&nbsp;", out);
  std::fprintf(out, "<a href=\"%s\"><b>\n", TwoFramesLink(ZelHtmlBaseName(icon)).c_str());
  std::fprintf(out, "%s</b></a></td><td>%s[%d]</td></tr>\n", Html(Underscored(ZelHtmlDisplayName(icon))).c_str(),
               kIndexFont, UniqueId(icon));
  for (unitptr s = icon->first; s; s = s->next)
    if (isIconUnit(s)) IndexRows(out, s, depth + 1);
}

bool WriteIndex(const Run& run) {
  FILE* out = OpenForWriting(run.Path("auto", "INDEX.html"));
  if (!out) return false;
  std::fprintf(out,
               "<html>\n<head>\n<title>Index</title>\n%s"
               "function TwoFramesBack(F1,F2) {\n  Frame1=eval(\"parent.\"+F1);\n  Frame2=eval(\"parent.\"+F2);\n"
               "  Frame1.history.back();\n  if (!window.opera) window.setTimeout(\"Frame2.history.back()\",10);\n}\n"
               "function TwoFramesForward(F1,F2) {\n  Frame1=eval(\"parent.\"+F1);\n  Frame2=eval(\"parent.\"+F2);\n"
               "  Frame1.history.forward();\n"
               "  if (!window.opera) window.setTimeout(\"Frame2.history.forward()\",10);\n}\n//-->\n</script>\n"
               "</head>\n<body bgcolor=\"%s\" alink=\"#990000\">\n%s\n</div>\n"
               "<a href=\"javascript:TwoFramesBack('UPPER','LOWER')\"><b>[BACK]</b></a>\n<b>|</b>\n"
               "<a href=\"javascript:TwoFramesForward('UPPER','LOWER')\"><b>[FORWARD]</b></a>\n"
               "<hr width=\"100%%\">\n</div>\n",
               kTwoFrames, kPageColour, kIndexFont);
  std::fprintf(out,
               "<h2>%s:</h2>\n<font size\"+1\">\n<p><a href=\"%s\" target=\"LOWER\"><b>Logfile</b></a><p>\n"
               "<b>INDEX:</b><p>\n</font>\n<table BORDER=\"0\" WIDTH=\"100%%\">\n",
               Html(run.dir_tail).c_str(), "LOG.html");
  IndexRows(out, run.top, 0);
  std::fputs("</table>\n</p>\n</font>\n</body>\n</html>\n", out);
  return std::fclose(out) == 0;
}

void AddLogEntry(const Run& run) {
  std::string log = run.Path("auto", "LOG.html");
  // The first run creates an empty log page, so that the code below can treat a new log and an old
  // one alike.
  if (!Exists(log)) {
    FILE* fp = std::fopen(log.c_str(), "w");
    if (!fp) {
      vok_error("could not create logfile \"%s\"\n", log.c_str());
      return;
    }
    std::fprintf(fp,
                 "<html>\n<head>\n<title>Logfile</title>\n</head>\n<body bgcolor=\"%s\" alink=\"#990000\">\n"
                 "%s\n</body>\n</html>\n",
                 kPageColour, kIndexFont);
    std::fclose(fp);
  }
  std::string old;
  if (!ReadFile(log, &old)) {
    vok_error("??? could not open newly created logfile \"%s\"\n", log.c_str());
    return;
  }
  // The new log is written beside the old one and renamed over it only when complete, so a failed
  // write leaves the former entries intact.
  std::string tmp = log + ".new";
  FILE* out = std::fopen(tmp.c_str(), "w");
  if (!out) {
    vok_error("could not create tmp logfile \"%s\"\n", tmp.c_str());
    return;
  }
  // Offset just after the line with the body tag. The new entry goes there, ahead of the older
  // ones, so the log reads newest first. If no such line is found, split stays 0 and the entry
  // lands at the start of the file.
  size_t split = 0;
  for (size_t pos = 0; pos < old.size();) {
    size_t nl = old.find('\n', pos);
    size_t eol = nl == std::string::npos ? old.size() : nl + 1;
    std::string line = old.substr(pos, eol - pos);
    pos = eol;
    if (line.find("<body") != std::string::npos || line.find("<BODY") != std::string::npos) {
      split = pos;
      break;
    }
  }
  std::fwrite(old.data(), 1, split, out);
  std::string version = Html(run.in.version.empty() ? "update" : run.in.version);
  if (run.in.author.empty())
    std::fprintf(out, "<p><b>Version %s</b> (%s):<br>\n", version.c_str(), run.date.c_str());
  else
    std::fprintf(out, "<p><b>Version %s</b> (%s by %s):<br>\n", version.c_str(), run.date.c_str(),
                 Html(run.in.author).c_str());
  std::fprintf(out, "%s<br>\n", run.in.log.empty() ? "[empty log message]" : Html(run.in.log, 1).c_str());
  std::fwrite(old.data() + split, 1, old.size() - split, out);
  bool ok = !std::ferror(out);
  // fclose is tested first so that the file is closed in either case, and data still in the buffer
  // is written before the rename.
  if (std::fclose(out) != 0 || !ok || std::rename(tmp.c_str(), log.c_str()) != 0) {
    vok_error("could not create tmp logfile \"%s\"\n", tmp.c_str());
    std::remove(tmp.c_str());
  }
}

// Adds one to the slot for the unit's number of inputs and one to the slot for its outputs, then
// does the same for the icons below. max ends up one past the largest count met: a unit with 2
// inputs and 5 outputs raises in[2] and out[5] and makes max at least 6. The caller must clear the
// tables and max.
void CountFields(unitptr icon, int* in, int* out, int* max) {
  if (!isIconUnit(icon)) return;
  unitptr w = ZelWrappedUnit(icon);
  int ni = w ? w->ninp : 0, no = w ? w->nout : 0;
  if (ni >= 0 && ni < kStatSlots) ++in[ni];
  if (no >= 0 && no < kStatSlots) ++out[no];
  *max = std::max(*max, std::max(ni, no) + 1);
  for (unitptr s = icon->first; s; s = s->next) CountFields(s, in, out, max);
}

int WriteStatistics(unitptr icon, const std::string& file) {
  int in[kStatSlots] = {}, out[kStatSlots] = {}, max = 0;
  CountFields(icon, in, out, &max);
  zelfile::ReplacingFile rf(file);
  FILE* fp = rf.ok() ? std::fopen(rf.path(), "w") : nullptr;
  if (!fp) {
    vok_error("cannot write file %s\n", file.c_str());
    return 1;
  }
  std::fprintf(stderr, "generating statistics: 0..%d (%d)\n", max, kStatSlots);
  // Counts beyond the tables still raise max, so it has to be limited before it serves as the loop
  // bound.
  max = std::min(max, kStatSlots);
  for (int i = 0; i < max; ++i) std::fprintf(fp, "%d %d %d %d\n", i, i, in[i], out[i]);
  bool ok = !std::ferror(fp);
  // fclose stands on the left so that it runs even after a write error; commit is then told
  // whether everything went well.
  ok = std::fclose(fp) == 0 && ok;
  if (!rf.commit(ok)) vok_error("cannot write file %s\n", file.c_str());
  return 1;
}

// Both the number and the full base name have to match, so a page counts as obsolete once its icon
// has changed class, even if the number is still in use.
bool HasAssociatedUnit(unitptr icon, int id, const std::string& base) {
  if (!isIconUnit(icon)) return false;
  if (UniqueId(icon) == id && ZelHtmlBaseName(icon) == base) return true;
  for (unitptr s = icon->first; s; s = s->next)
    if (HasAssociatedUnit(s, id, base)) return true;
  return false;
}

// The names are collected before anything is done with them, so MoveObsolete can rename files
// without disturbing a directory scan in progress. A directory that cannot be opened gives an
// empty list.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) names.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool EndsWith(const std::string& s, const char* tail) {
  size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

void MoveObsolete(const Run& run) {
  bool have_dir = false;
  std::string obsolete = run.dir + "/obsolete";
  for (const std::string& name : Names(run.dir + "/html")) {
    if (!EndsWith(name, ".html") || name.size() <= 5) continue;
    std::string n = name.substr(0, name.size() - 5);
    // The icon's number is read back from the digits that end the base name: "Adder-12.html" gives
    // "Adder-12" and 12. A value beyond int is limited to INT_MAX. A name without final digits
    // gets 0 and then fails the name comparison, since the names built here end in a number.
    size_t d = n.size();
    while (d > 0 && std::isdigit(static_cast<unsigned char>(n[d - 1]))) --d;
    int id = d == n.size() ? 0 : static_cast<int>(std::min(std::strtol(n.c_str() + d, nullptr, 10), long(INT_MAX)));
    // The test looks at the circuit, not at what this run wrote, so pages of icons that a mode
    // skipped stay where they are.
    if (HasAssociatedUnit(run.top, id, n)) continue;
    // The directory is made only when the first obsolete page turns up. If that fails, nothing is
    // moved.
    if (!have_dir) {
      DIR* od = OpenDir(obsolete.c_str(), "c");
      if (!od) {
        vok_error("no directory %s: did not move obsolete files!\n", obsolete.c_str());
        return;
      }
      ::closedir(od);
      have_dir = true;
    }
    std::rename((run.dir + "/html/" + name).c_str(), (obsolete + "/" + name).c_str());
    // The '-' after the base name is part of the comparison; without it, "Adder-1" would also take
    // the files of "Adder-12".
    for (const std::string& a : Names(run.dir + "/auto"))
      if (a.compare(0, n.size() + 1, n + "-") == 0 && (EndsWith(a, ".html") || EndsWith(a, ".png")))
        std::rename((run.dir + "/auto/" + a).c_str(), (obsolete + "/" + a).c_str());
  }
}

// Only the answer counts: the directory is closed again at once, and later code works with its
// path.
bool OpenOrCreate(const std::string& path) {
  DIR* d = OpenDir(path.c_str(), "c");
  if (!d) return false;
  ::closedir(d);
  return true;
}

}  // namespace

// Works line by line: a section token is replaced by what the callback returns for its rows, and
// the rest of the line goes through ReplaceKeys. The callback's first argument is true for
// parameters and false for the interface. Section text is appended directly and does not count
// towards the line limit.
std::string ZelExpandEditablePage(const std::string& page, const ZelPageKeys& keys,
                                  const std::function<std::string(bool, const std::vector<ZelSectionRow>&)>& section) {
  std::string out;
  size_t pos = 0;
  while (pos < page.size()) {
    size_t nl = page.find('\n', pos);
    size_t eol = nl == std::string::npos ? page.size() : nl + 1;
    std::string line = page.substr(pos, eol - pos);
    size_t next = eol;
    // Sections first; the rows they read may run over the following lines.
    for (const char* sec : {kSecParams, kSecInterface}) {
      size_t at = line.find(sec);
      if (at == std::string::npos) continue;
      out.append(line, 0, at);
      std::vector<ZelSectionRow> rows;
      size_t end = ZelReadSectionRows(page, pos + at + std::strlen(sec), &rows);
      out += section(sec == kSecParams, rows);
      // The rows may have ended several lines further down, so the rest of that later line becomes
      // the current one and is searched for the second kind of section as well. pos moves along
      // because the offset at is relative to the start of line.
      size_t enl = page.find('\n', end);
      next = enl == std::string::npos ? page.size() : enl + 1;
      line = page.substr(end, next - end);
      pos = end;
    }
    out += ReplaceKeys(line, keys);
    pos = next;
  }
  return out;
}

// Overwrites only the tag or the text a row names and keeps the other. Rows beyond the tables are
// ignored, which covers pages that still describe removed pins. A row without a table counts
// through both: with 2 rows in the first table, "$[3:TEXT]" sets the text of second[1].
void ZelSectionTable::Apply(const std::vector<ZelSectionRow>& rows) {
  for (const ZelSectionRow& r : rows) {
    Row* target = nullptr;
    long nf = static_cast<long>(first.size()), ns = static_cast<long>(second.size());
    if (r.table == 0) {
      if (r.row < nf) target = &first[static_cast<size_t>(r.row)];
    } else if (r.table == 1) {
      if (r.row < ns) target = &second[static_cast<size_t>(r.row)];
    } else if (r.row < nf) {
      target = &first[static_cast<size_t>(r.row)];
    } else if (r.row - nf < ns) {
      target = &second[static_cast<size_t>(r.row - nf)];
    }
    if (target) (r.text ? target->text : target->tag) = r.value;
  }
}

// Returns where normal text resumes: behind "$[END]" if the rows end with it, otherwise at the
// first thing that is not a row token. Each row's value is everything up to the next token, line
// breaks included, so without an ending token the last row takes all the text that follows. rows
// may be null when only the position is wanted.
size_t ZelReadSectionRows(const std::string& page, size_t pos, std::vector<ZelSectionRow>* rows) {
  size_t p = std::min(pos, page.size());
  for (;;) {
    size_t q = p;
    while (q < page.size() && std::isspace(static_cast<unsigned char>(page[q]))) ++q;
    if (At(page, q, kEnd)) return q + std::strlen(kEnd);
    ZelSectionRow row{};
    size_t len = q < page.size() ? RowToken(page, q, &row) : 0;
    if (!len) return q;
    size_t start = q + len, end = RowTextEnd(page, start);
    row.value = page.substr(start, end - start);
    if (rows) rows->push_back(std::move(row));
    p = end;
  }
}

// A kind letter followed by digits only becomes words, so "f10" gives "float  [10]" and a line
// break. The three dynamic forms have fixed texts, other formats with angle brackets are escaped,
// and the rest is returned as it is. Null counts as empty. The caller must free the result.
char* FormatFieldDescription(const char* format) {
  std::string f = format ? format : "";
  std::string out;
  static const struct {
    char letter;
    const char* text;
  } kinds[] = {{'t', "string [%d]\n"}, {'s', "scalar [%d]\n"}, {'f', "float  [%d]\n"},
               {'i', "int    [%d]\n"}, {'c', "byte   [%d]\n"}};
  bool done = false;
  if (f.size() >= 2 && std::all_of(f.begin() + 1, f.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
    for (const auto& k : kinds)
      if (f[0] == k.letter) {
        long n = std::strtol(f.c_str() + 1, nullptr, 10);
        out = Fmt(k.text, static_cast<int>(std::min(n, long(INT_MAX))));
        done = true;
      }
  if (!done) {
    if (f == "<F>") out = "dyn float*";
    else if (f == "<I>") out = "dyn int*";
    else if (f == "<C>") out = "dyn byte*";
    else if (f.find_first_of("<>") != std::string::npos) out = Html(f);
    else out = f;
  }
  return strdup(out.c_str());
}

// A named unit goes by the record's unit_name if there is one, other units by the name of the
// wrapped unit. Without a wrapped unit the result is "?", which ZelHtmlBaseName turns into "_".
std::string ZelHtmlClassName(unitptr icon) {
  unitptr w = ZelWrappedUnit(icon);
  if (!w) return "?";
  IconRecord* r = ZelIconRecord(icon);
  std::string name = vok_is_named_unit(w) && r && r->unit_name ? r->unit_name : w->name;
  if (name.size() > 99) name.resize(99);
  size_t hash = name.find('#');
  // Everything from '#' on is dropped, and "unit" fills in after an underscore: "foo#12" becomes
  // "foo", "foo_#12" becomes "foo_unit".
  if (hash != std::string::npos) name = hash > 0 && name[hash - 1] == '_' ? name.substr(0, hash) + "unit" : name.substr(0, hash);
  return name;
}

// The class "My Icon" with number 7 gives "My_Icon-7". The number keeps icons of one class apart,
// and MoveObsolete reads it back from the end of the name, so it has to stay last.
std::string ZelHtmlBaseName(unitptr icon) {
  std::string b = ZelHtmlClassName(icon);
  for (char& c : b)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') c = '_';
  return b + Fmt("%c%d", '-', UniqueId(icon));
}

std::string ZelHtmlDisplayName(unitptr icon) {
  IconRecord* r = ZelIconRecord(icon);
  // A user name of nothing but spaces counts as missing, and the label is used instead.
  std::string name = r && r->user_name && !Blank(r->user_name) ? r->user_name : (r && r->label ? r->label : "");
  if (Blank(name)) return "Unnamed";
  std::string out;
  for (char c : name)
    if (!std::strchr("^|!%$/()[]{}?,;<>*#\"", c)) out += c;
  return out;
}

// Returns 0 when the run could not start: no icon, no directory name, or a directory that could
// not be opened. It returns 1 otherwise, also when a page could not be written, so the result does
// not tell that the documentation is complete.
int ZelWriteHtmlDoc(unitptr icon, const ZelHtmlRun& in) {
  if (!isIconUnit(icon)) return 0;
  if (Blank(in.dir)) {
    vok_error("no directory name for output!\n");
    return 0;
  }
  // In this mode the directory field holds the name of the file to write, and no documentation
  // directories are made.
  if (in.mode == ZEL_HTML_STATISTICS) return WriteStatistics(icon, TrimLeft(in.dir));
  Run run;
  run.in = in;
  run.dir = TrimLeft(in.dir);
  if (run.dir.empty()) run.dir = "./";
  run.in.version = TrimLeft(in.version);
  run.in.author = TrimLeft(in.author);
  run.in.log = TrimLeft(in.log);
  size_t slash = run.dir.rfind('/');
  run.dir_tail = slash == std::string::npos ? run.dir : run.dir.substr(slash);
  run.top = icon;
  if (!OpenOrCreate(run.dir)) {
    vok_error("command cancelled [no directory created]\n");
    return 0;
  }
  for (const char* sub : {"auto", "html"})
    if (!OpenOrCreate(run.dir + "/" + sub)) {
      vok_error("command cancelled [could not create subdirectory \"%s\"]\n", sub);
      return 0;
    }
  // Checked after the directories are opened, so an empty circuit leaves them in place but gets no
  // pages and no log entry.
  if (NumSubiconsOf(icon) == 0) {
    vok_warning(" No documentation generated! (circuit is empty) \n");
    return 1;
  }
  if (!WriteStart(run) || !WriteIndex(run)) return 1;
  char date[64];
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(date, sizeof date, "%b %d %Y %H:%M\n", &tm);
  // Must be set before Document and AddLogEntry, which both print it; the start page and the index
  // do not use it.
  run.date = date;
  // The menu is switched off while the pictures are taken and back on afterwards, but only if it
  // was open before.
  bool menu = gZelHtmlDocHooks.bottom_menu_open && gZelHtmlDocHooks.bottom_menu_open();
  if (menu && gZelHtmlDocHooks.set_bottom_menu) gZelHtmlDocHooks.set_bottom_menu(0);
  Document(run, icon);
  if (menu && gZelHtmlDocHooks.set_bottom_menu) gZelHtmlDocHooks.set_bottom_menu(1);
  // These two steps also run when Document stopped early. MoveObsolete is independent of that,
  // because it compares the pages with the circuit.
  AddLogEntry(run);
  MoveObsolete(run);
  return 1;
}

unitptr ZelHtmlDocDialog() {
  // The dialog is made on the first call and reused afterwards. While no hook is set the result is
  // null, and the next call tries again.
  static unitptr dialog = nullptr;
  if (!dialog && gZelHtmlDocHooks.make_dialog) dialog = gZelHtmlDocHooks.make_dialog(kDialogFormat);
  return dialog;
}

int ZelGenerateHtmlDoc(unitptr icon) {
  if (!gZelHtmlDocHooks.circuit_window_visible || !gZelHtmlDocHooks.circuit_window_visible()) return 0;
  // Remembered so that the current window can be restored after the dialog, on cancel as well as
  // after a run.
  int saved = vok_winget();
  unitptr dialog = ZelHtmlDocDialog();
  if (!dialog || !gZelHtmlDocHooks.run_dialog) return 0;
  if (vok_get_warping(4)) vok_warp_to_button("Cancel", dialog);
  ctrl_unit(W_OPEN, dialog);
  if (!gZelHtmlDocHooks.run_dialog(dialog)) {
    ctrl_unit(W_CLOSE, dialog);
    vok_winset(saved);
    return 0;
  }
  // Copies the field into a string, so the run does not depend on the dialog's own buffers; a
  // field without text becomes empty.
  auto text = [&](int field) {
    const char* t = ZelTextOfField(dialog, field);
    return std::string(t ? t : "");
  };
  ZelHtmlRun run;
  run.dir = text(1);
  run.version = text(2);
  run.author = text(3);
  run.log = text(4);
  // The pin holds the position of the chosen entry as a float. A missing pin means 0, the first
  // entry.
  float* mode = ZelValuePin(dialog, 0, 0);
  run.mode = mode ? static_cast<int>(*mode) : 0;
  int rc = ZelWriteHtmlDoc(icon, run);
  ctrl_unit(W_CLOSE, dialog);
  vok_winset(saved);
  return rc;
}
