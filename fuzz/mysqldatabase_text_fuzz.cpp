// Any text is read as a bag of "id:value" tokens and as a query whose table
// follows "FROM ": never past its end, and every table name read quotes into
// a text that reads back as the same name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "SqlText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  std::vector<mysqldb::WordToken> tokens;
  mysqldb::parseWordTokens(text, tokens);
  size_t colons = 0;
  for (char c : text) colons += c == ':';
  if (tokens.size() > colons) std::abort();

  std::vector<std::string> parts = mysqldb::tableAfterFrom(text);
  for (const auto& p : parts)
    if (p.empty()) std::abort();
  if (!parts.empty() && mysqldb::tableAfterFrom("FROM " + mysqldb::quoteQualified(parts)) != parts) std::abort();

  // The whole input as one name.
  if (!text.empty()) {
    std::vector<std::string> one = mysqldb::tableAfterFrom("SELECT 1 FROM " + mysqldb::quoteIdentifier(text) + ", x");
    if (one.size() != 1 || one[0] != text) std::abort();
  }
  return 0;
}
