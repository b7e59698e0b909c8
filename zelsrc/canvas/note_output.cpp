// Notes leaving the editor: the manual block at the top of a saved circuit.
#include <string>

#include "canvas/annotations.h"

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
