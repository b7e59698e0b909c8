// Notes leaving the editor: their PostScript twin and share of an EPS
// drawing's box, the manual block at the top of a saved circuit, comments of
// generated code, the image-map areas and the notes page of the HTML pages.
#include <cstdlib>
#include <string>

#include "canvas/annotations.h"
#include "canvas/hot_zones.h"
#include "canvas/postscript.h"
#include "canvas/windows.h"
#include "folders/html_text.h"
#include "model/icons.h"

// Stops at the first note whose title begins with MANPAGE, so at most one block is written; the
// result is 0 when there is none. Title "MANPAGE" with comment "a\nb" comes out as the lines
// "#@MANPAGE", "# a", "# b" and "#@END". The block is built whole before it goes to the stream.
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
      // Copies each line that ends in a newline; what follows the last newline is added after the
      // loop. A missing comment therefore still gives one "# " line.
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
  // A text of white space alone has no such position and becomes empty, which ZelPrintManText
  // takes as nothing to print.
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

// Unlike PrependManpage this goes through every MANPAGE note of the icon. With withText 0 it
// prints their titles, otherwise their comment texts, leaving out empty ones.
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

// With an icon, takes the notes whose anchor lies on it; without one, the notes that lie on none
// of the container's icons. MANPAGE notes are left out, as ZelPrintManText handles them.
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
      // The walk ends at the first unit that is not an icon, so it counts on the icons standing at
      // the front of the container's list.
      for (unitptr s = container ? container->first : nullptr; s && isIconUnit(s) && !on_one; s = s->next)
        on_one = lies_on_icon(rec->x[i], rec->y[i], s);
      if (on_one) continue;
    }
    // The comment is opened by the first note that qualifies and closed below only if one did, so
    // without such notes the stream stays untouched.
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

// Starts from the box of the text and widens it by the pointer and by further text lines. For a
// bad index or no record all four results are 0.
void ZelAnnotationBoundingBox(int i, AnnotationRecord* rec, const char* text, int* x0, int* y0, int* x1,
                              int* y1) {
  *x0 = *y0 = *x1 = *y1 = 0;
  if (!rec || i < 0 || i >= rec->n) return;
  uint32_t a = rec->attr[i];
  int d = 0;
  if (!(a & ZEL_NOTE_NOPOINTER)) {
    static const int kLength[4] = {16, 36, 56, 0};
    // Length field 1 picks 36, which makes the margin m below 48; a note without pointer keeps d
    // at 0 and m at 12.
    d = kLength[(a & ZEL_NOTE_LENGTH) >> 4];
  }
  int m = d + 12;
  int e = static_cast<int>(gfVokCurrentFontDx / gfZelXScale + 8);
  getAnnoteFrameOrBoundingBox(x0, y0, x1, y1, nullptr, i, rec, text);
  const char* measured = text ? text : rec->title[i];
  // A command note is measured by the text it shows, even when the caller passed another one.
  if (a & ZEL_NOTE_COMMAND) measured = ZelAnnotationShownText(i, rec);
  int lines = 1;
  for (const char* p = measured ? measured : ""; *p; ++p) lines += *p == '\n';
  int align = static_cast<int>(a & ZEL_NOTE_ALIGN);
  int place = static_cast<int>((a & ZEL_NOTE_PLACE) >> 2);
  if (place == 3) place = 0;
  int fh = static_cast<int>(gfVokCurrentFontDy);
  // The pointer's margin m goes to the side only for place 0; with the pointer above or below, the
  // side gets just the small margin e.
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

// Image maps count y downwards, so the box is turned over: with height 400 and scale 1, a top edge
// y1 of 100 becomes 300. The link targets are the anchors ZelHTMLDocAnnotationUnit writes, so both
// must number the notes alike.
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

void ps_draw_annotation(int i, AnnotationRecord* rec, const char* text) {
  if (!rec || i < 0 || i >= rec->n) return;
  // While the dimensions are being collected, only the two corners are reported and nothing is
  // drawn.
  if (giFindPSDimensions) {
    int x0, y0, x1, y1;
    ZelAnnotationBoundingBox(i, rec, text, &x0, &y0, &x1, &y1);
    updatePSDimensions(x0, y0);
    updatePSDimensions(x1, y1);
    return;
  }
  if (!ZelPSActive()) return;
  std::string shown = text ? text : (rec->title[i] ? rec->title[i] : "");
  ps_text("newpath\n");
  int x0, y0, x1, y1, p = 0;
  int dir = getAnnoteFrameOrBoundingBox(&x0, &y0, &x1, &y1, &p, i, rec, shown.c_str());
  if (p == 0) {
    ps_drawtile(x0 - 16, y0 - 4, x1 + 4, y1 + 4, 15, 16, 17);
    ps_color(0);
  }
  float sx = gfZelXScale, sy = gfZelYScale;
  if (dir != 0) {
    // The pointer line starts at the rim of the circle, not at its centre. With scale 1, a bullet
    // and p 16, r is 4 and len 14, so direction 1 draws from X + 4 to X + 18.
    int r = (rec->attr[i] & ZEL_NOTE_BULLET) ? static_cast<int>(4 * sx) : 1;
    int X = static_cast<int>(rec->x[i] * sx), Y = static_cast<int>(rec->y[i] * sy);
    int len = static_cast<int>(0.9f * static_cast<float>(p) * sx);
    ps_circ2i(X, Y, r);
    switch (dir < 0 ? -dir : dir) {
      case 1: ps_move2i(X + r, Y), ps_draw2i(X + r + len, Y); break;
      case 2: ps_move2i(X - r, Y), ps_draw2i(X - r - len, Y); break;
      case 3: ps_move2i(X, Y - r), ps_draw2i(X, Y - r - len); break;
      case 4: ps_move2i(X, Y + r), ps_draw2i(X, Y + r + len); break;
      default: break;
    }
  }
  // Texts of any length, line by line.
  int px = static_cast<int>(x0 * sx);
  // Kept as a float so that a fractional line height isn't cut off anew at each line; only the
  // position handed to ps_cmov2i is rounded down to an integer.
  float py = y0 * sy + gfVokCurrentOffset;
  size_t start = 0;
  for (;;) {
    size_t end = shown.find('\n', start);
    ps_cmov2i(px, static_cast<int>(py));
    ps_charstr(shown.substr(start, end == std::string::npos ? std::string::npos : end - start).c_str());
    if (end == std::string::npos) break;
    start = end + 1;
    py -= gfVokCurrentFontDy;
  }
  ps_text("S\n");
}

void ZelHTMLDocAnnotationUnit(FILE* stream, const char* bgcolor, unitptr unit) {
  if (!stream) return;
  std::fprintf(stream,
               "<html>\n<head>\n   <meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">\n"
               "</head>\n<body bgcolor=\"%s\">\n",
               bgcolor ? bgcolor : "");
  // A unit without a record still gives a complete page with an empty body.
  AnnotationRecord* rec = ZelAnnotationRecord(unit);
  for (int i = 0; rec && i < rec->n; ++i) {
    char* title = ZelStrToHTMLStr(rec->title[i] ? rec->title[i] : "", 1);
    std::string c = rec->comment[i] ? rec->comment[i] : "";
    while (!c.empty() && c.back() == '\n') c.pop_back();
    char* comment = ZelStrToHTMLStr(c.c_str(), 1);
    std::fprintf(stream, "<p>\n<p><b><A NAME=\"annotation-%d\"></A>\n%s</b>\n<p>%s\n", i, title, comment);
    // Both converted strings belong to this function and are freed once per note.
    std::free(title);
    std::free(comment);
  }
  std::fputs("</body>\n</html>\n", stream);
}
