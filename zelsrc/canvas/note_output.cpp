// Notes leaving the editor: the manual block at the top of a saved circuit,
// comments of generated code and the image-map areas of the HTML pages.
#include <string>

#include "canvas/annotations.h"
#include "canvas/hot_zones.h"
#include "canvas/windows.h"
#include "model/icons.h"

int PrependManpage(FILE* stream, unitptr icon) {
  if (!stream || !icon || is_not_unit(icon)) return 0;
  for (unitptr s = icon->first; s; s = s->next) {
    AnnotationRecord* rec = ZelIsAnnotationUnit(s) ? ZelAnnotationRecord(s) : nullptr;
    if (!rec) continue;
    for (int i = 0; i < rec->n; ++i) {
      if (!ZelNoteTitleBegins(rec->title[i], "MANPAGE")) continue;
      std::string out = "#@";
      for (const char* p = rec->title[i]; *p; ++p) {
        out += *p;
        if (*p == '\n') out += "# ";
      }
      const char* c = rec->comment[i] ? rec->comment[i] : "";
      const char* line = c;
      for (const char* p = c; *p; ++p)
        if (*p == '\n') {
          out += "\n# ";
          out.append(line, static_cast<size_t>(p - line));
          line = p + 1;
        }
      out += "\n# ";
      out += line;
      out += "\n#@END\n";
      std::fputs(out.c_str(), stream);
      return 1;
    }
  }
  return 0;
}

namespace {

// A comment for generated C code: the star of every "*/" written as '@', and
// without trailing white space.
std::string without_comment_end(const char* text) {
  std::string s = text ? text : "";
  for (size_t k = s.find("*/"); k != std::string::npos; k = s.find("*/", k + 1)) s[k] = '@';
  return s;
}

std::string c_comment_text(const char* text) {
  std::string s = without_comment_end(text);
  size_t end = s.find_last_not_of(" \t\r\n\f\v");
  s.resize(end == std::string::npos ? 0 : end + 1);
  return s;
}

bool lies_on_icon(int x, int y, unitptr icon) {
  float ix, iy;
  ZelIconPos(icon, &ix, &iy);
  return ZelSelectsIcon(x - static_cast<int>(ix), y - static_cast<int>(iy)) != 0;
}

}  // namespace

void ZelPrintManText(FILE* stream, int withText, unitptr icon) {
  if (!stream || !icon || is_not_unit(icon)) return;
  for (unitptr s = icon->first; s; s = s->next) {
    AnnotationRecord* rec = ZelIsAnnotationUnit(s) ? ZelAnnotationRecord(s) : nullptr;
    for (int i = 0; rec && i < rec->n; ++i) {
      if (!ZelNoteTitleBegins(rec->title[i], "MANPAGE")) continue;
      if (!withText) {
        std::fprintf(stream, "\n\n/* %s */", without_comment_end(rec->title[i]).c_str());
        continue;
      }
      std::string c = c_comment_text(rec->comment[i]);
      if (c.empty()) continue;
      std::fprintf(stream, "/*\n%s\n\n*/\n", c.c_str());
    }
  }
}

void ZelPrintAnnotations(FILE* stream, const char* indent, unitptr unit, unitptr icon) {
  AnnotationRecord* rec = ZelAnnotationRecord(unit);
  if (!stream || !rec) return;
  if (!indent) indent = "";
  unitptr container = unit->host;
  int written = 0;
  for (int i = 0; i < rec->n; ++i) {
    if (!(rec->attr[i] & ZEL_NOTE_CCOMMENT) || ZelNoteTitleBegins(rec->title[i], "MANPAGE")) continue;
    if (icon) {
      if (!lies_on_icon(rec->x[i], rec->y[i], icon)) continue;
    } else {
      bool on_one = false;
      for (unitptr s = container ? container->first : nullptr; s && isIconUnit(s) && !on_one; s = s->next)
        on_one = lies_on_icon(rec->x[i], rec->y[i], s);
      if (on_one) continue;
    }
    if (written++ == 0) std::fprintf(stream, "%s/*\n", indent);
    std::fprintf(stream, "%s%s", indent, " * ");
    std::string c = c_comment_text(rec->comment[i]);
    for (size_t k = 0; k < c.size(); ++k) {
      std::fputc(c[k], stream);
      if (c[k] == '\n' && k + 1 < c.size()) std::fprintf(stream, "%s%s", indent, " * ");
    }
  }
  if (written) std::fprintf(stream, "\n%s */\n", indent);
}

void ZelAnnotationBoundingBox(int i, AnnotationRecord* rec, const char* text, int* x0, int* y0, int* x1,
                              int* y1) {
  *x0 = *y0 = *x1 = *y1 = 0;
  if (!rec || i < 0 || i >= rec->n) return;
  uint32_t a = rec->attr[i];
  int d = 0;
  if (!(a & ZEL_NOTE_NOPOINTER)) {
    static const int kLength[4] = {16, 36, 56, 0};
    d = kLength[(a & ZEL_NOTE_LENGTH) >> 4];
  }
  int m = d + 12;
  int e = static_cast<int>(gfVokCurrentFontDx / gfZelXScale + 8);
  getAnnoteFrameOrBoundingBox(x0, y0, x1, y1, nullptr, i, rec, text);
  const char* measured = text ? text : rec->title[i];
  if (a & ZEL_NOTE_COMMAND) measured = ZelAnnotationShownText(i, rec);
  int lines = 1;
  for (const char* p = measured ? measured : ""; *p; ++p) lines += *p == '\n';
  int align = static_cast<int>(a & ZEL_NOTE_ALIGN);
  int place = static_cast<int>((a & ZEL_NOTE_PLACE) >> 2);
  if (place == 3) place = 0;
  int fh = static_cast<int>(gfVokCurrentFontDy);
  if (align == 0 || align == 3) *x0 -= place == 0 ? m : e;
  else if (align == 2) *x1 += place == 0 ? m : e;
  if (place == 1) {
    *y1 += m;
    *y0 -= (lines - 1) * fh;
  } else if (place == 2) {
    *y0 -= m;
  } else {
    *y0 -= (lines - 1) * fh;
  }
}

void ZelAddAreaTagsForAnnotation(FILE* stream, int height, const char* href, unitptr unit) {
  AnnotationRecord* rec = ZelAnnotationRecord(unit);
  if (!stream || !rec) return;
  for (int i = 0; i < rec->n; ++i) {
    int x0, y0, x1, y1;
    ZelAnnotationBoundingBox(i, rec, nullptr, &x0, &y0, &x1, &y1);
    std::fprintf(stream, "<AREA COORDS=\"%d,%d, %d,%d\" HREF=\"%s#annotation-%d\" TARGET=\"LOWER\">\n",
                 static_cast<int>(x0 * gfZelXScale), static_cast<int>(height - y1 * gfZelYScale),
                 static_cast<int>(x1 * gfZelXScale), static_cast<int>(height - y0 * gfZelYScale), href ? href : "",
                 i);
  }
}
