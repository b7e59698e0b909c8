// Text handling of the database library that needs no connection: identifier
// quoting, the table name of a query and the "id:value" token texts of bags.
#ifndef MYSQLDATABASE_SQLTEXT_H
#define MYSQLDATABASE_SQLTEXT_H

#include <string>
#include <string_view>
#include <vector>

namespace mysqldb {

// The name as an SQL identifier: in backquotes, a backquote inside doubled.
std::string quoteIdentifier(std::string_view name);

// The parts of a name joined by dots, each quoted: `db`.`table`.
std::string quoteQualified(const std::vector<std::string>& parts);

// The table named after the first "FROM " of a query, as its parts (one, or
// database and table). After white space, each part is either backquoted (a
// doubled backquote stands for one) or bare, running up to white space, a
// comma, a semicolon, a parenthesis or a dot; a dot joins the next part.
// Empty when no "FROM " or no name follows, or a backquote is not closed.
std::vector<std::string> tableAfterFrom(std::string_view query);

// One "id:value" token of a bag text.
struct WordToken {
  int id;        // the text before the colon as a decimal integer (0 when none)
  double value;  // the text after the colon as a real number (0 when none)
  int count;     // the text after the colon as a decimal integer (0 when none)
};

// The tokens of a text separated by white space; tokens without a colon are
// left out. Integers beyond the int range are clamped to it.
void parseWordTokens(std::string_view text, std::vector<WordToken>& tokens);

// The leading decimal integer of a text, as atoi reads it but clamped to the
// int range; 0 when there is none.
int toInt(std::string_view text);
long long toLongLong(std::string_view text);
// The leading real number of a text, as atof reads it; 0 when there is none.
double toDouble(std::string_view text);

}  // namespace mysqldb

#endif
