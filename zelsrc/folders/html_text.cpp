// Texts for the HTML pages of a circuit's documentation.
#include "folders/html_text.h"

#include <cstdlib>
#include <cstring>

// Escapes a text for HTML in one pass over its bytes, appending each replacement to a malloc
// buffer; null input or a failed first allocation gives null, while a failed growth aborts.
char* ZelStrToHTMLStr(const char* text, int lineBreaks) {
  if (!text) return nullptr;
  size_t cap = 2 * std::strlen(text) + 1, len = 0;
  char* out = static_cast<char*>(std::malloc(cap));
  if (!out) return nullptr;
  auto put = [&](const char* s) {
    size_t n = std::strlen(s);
    // Doubles until the piece and the final zero fit: "<<" starts with 5 bytes, and the second
    // "&lt;" needs 9, so the buffer grows to 10.
    while (len + n + 1 > cap) {
      cap *= 2;
      char* grown = static_cast<char*>(std::realloc(out, cap));
      if (!grown) std::abort();
      out = grown;
    }
    std::memcpy(out + len, s, n);
    len += n;
  };
  // Unsigned bytes are needed here: 0xe4 as a signed char would be negative and miss its case.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    switch (*p) {
      case '"': put("&quot;"); break;
      case '<': put("&lt;"); break;
      case '>': put("&gt;"); break;
      case '&': put("&amp;"); break;
      case 0xe4: put("&auml;"); break;
      case 0xf6: put("&ouml;"); break;
      case 0xfc: put("&uuml;"); break;
      case 0xc4: put("&Auml;"); break;
      case 0xd6: put("&Ouml;"); break;
      case 0xdc: put("&Uuml;"); break;
      case 0xdf: put("&szlig;"); break;
      case '\n':
        if (lineBreaks) {
          put("<br>");
          break;
        }
        [[fallthrough]];
      default: {
        char c[2] = {static_cast<char>(*p), 0};
        put(c);
      }
    }
  }
  out[len] = 0;
  return out;
}
