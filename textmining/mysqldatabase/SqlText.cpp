#include "SqlText.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <climits>

namespace mysqldb {

namespace {

// The range from tab to carriage return also covers line feed, vertical tab and form feed,
// independent of the locale.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool endsBareName(char c) {
  return isSpace(c) || c == ',' || c == ';' || c == '(' || c == ')' || c == '.' || c == '`';
}

// Leading white space and a '+' sign, which from_chars does not take.
std::string_view numberStart(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isSpace(text[i])) ++i;
  text.remove_prefix(i);
  // A '+' before a '-' is kept, so "+-5" fails to parse and gives 0 instead of -5.
  if (!text.empty() && text[0] == '+' && (text.size() < 2 || text[1] != '-')) text.remove_prefix(1);
  return text;
}

}  // namespace

std::string quoteIdentifier(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  out += '`';
  for (char c : name) {
    if (c == '`') out += '`';
    out += c;
  }
  out += '`';
  return out;
}

// Quoting each part by itself keeps a dot inside a name: "a.b" and "c" give `a.b`.`c`.
std::string quoteQualified(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '.';
    out += quoteIdentifier(parts[i]);
  }
  return out;
}

std::vector<std::string> tableAfterFrom(std::string_view query) {
  std::vector<std::string> parts;
  // The search is for capitals followed by a blank, so "from t" finds nothing.
  size_t at = query.find("FROM ");
  if (at == std::string_view::npos) return parts;
  size_t i = at + 5;
  while (i < query.size() && isSpace(query[i])) ++i;
  for (;;) {
    std::string part;
    if (i < query.size() && query[i] == '`') {
      ++i;
      bool closed = false;
      while (i < query.size()) {
        if (query[i] == '`') {
          // A doubled backquote is checked before a closing one: `a``b`.c gives the parts a`b and
          // c.
          if (i + 1 < query.size() && query[i + 1] == '`') {
            part += '`';
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        part += query[i++];
      }
      if (!closed) return {};
    } else {
      size_t start = i;
      while (i < query.size() && !endsBareName(query[i])) ++i;
      part.assign(query.substr(start, i - start));
    }
    // Reached with nothing read after a trailing dot, as in "db.", or at a parenthesis that opens
    // a subquery.
    if (part.empty()) return {};
    parts.push_back(std::move(part));
    if (i < query.size() && query[i] == '.') {
      ++i;
      continue;
    }
    return parts;
  }
}

long long toLongLong(std::string_view text) {
  text = numberStart(text);
  long long value = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  // The text is a number too large to hold, so its sign picks the limit.
  if (r.ec == std::errc::result_out_of_range) {
    return !text.empty() && text[0] == '-' ? LLONG_MIN : LLONG_MAX;
  }
  return r.ec == std::errc() ? value : 0;
}

int toInt(std::string_view text) {
  long long v = toLongLong(text);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

double toDouble(std::string_view text) {
  // strtod in the "C" locale, whatever locale the host set.
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  // strtod needs a terminating zero, which a view does not promise.
  std::string s(text);
  return c ? strtod_l(s.c_str(), nullptr, c) : 0.0;
}

// Appends to tokens. "7:2.5" gives id 7, value 2.5 and count 2; trailing white space yields an
// empty token, which has no colon and is dropped.
void parseWordTokens(std::string_view text, std::vector<WordToken>& tokens) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isSpace(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !isSpace(text[i])) ++i;
    std::string_view token = text.substr(start, i - start);
    size_t colon = token.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = token.substr(colon + 1);
    tokens.push_back({toInt(token.substr(0, colon)), toDouble(value), toInt(value)});
  }
}

}  // namespace mysqldb
