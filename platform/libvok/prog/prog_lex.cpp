/*
 * Turns program text into a token list in one pass from left to right. lexProgram() empties the
 * list and runs a Lexer, which alternates between skipping blanks and comments and reading one
 * token, chosen by its first character. The scanning methods share a read index and the line data
 * that advance() updates, so text is consumed through advance() to keep positions right. The first
 * error goes into the caller's CompileError and travels up as false. On success the list ends with
 * a Tok::End token, which is missing after a failure.
 */
#include "prog_lex.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vokprog {

namespace {

class Lexer {
 public:
  Lexer(const std::string& s, std::vector<Token>& out) : s_(s), out_(out) {}

  bool run(CompileError* err) {
    while (true) {
      if (!skipSpace(err)) return false;
      if (i_ >= s_.size()) break;
      if (!next(err)) return false;
    }
    Token t;
    t.kind = Tok::End;
    t.pos = pos();
    out_.push_back(t);
    return true;
  }

 private:
  const std::string& s_;
  std::vector<Token>& out_;
  size_t i_ = 0;
  int line_ = 1;
  size_t lineStart_ = 0;
  // Comments leave the flag as it is, so #import may also follow a block comment at the start of a
  // line.
  bool atLineStart_ = true;  // only blanks since the last line end
  // Must be set before literalChar() is called, which reports a raw line end at this position.
  SourcePos litStart_;       // start of the literal being read

  SourcePos pos() const {
    SourcePos p;
    p.line = line_;
    p.col = static_cast<int>(i_ - lineStart_) + 1;
    p.offset = static_cast<int>(i_);
    return p;
  }
  // Gives '\0' past the end, so lookahead needs no bounds check. A NUL byte in the source looks
  // the same; code that must tell the two apart compares i_ with the size.
  char peek(size_t k = 0) const { return i_ + k < s_.size() ? s_[i_ + k] : '\0'; }
  void advance() {
    if (i_ < s_.size()) {
      if (s_[i_] == '\n') {
        ++line_;
        lineStart_ = i_ + 1;
        atLineStart_ = true;
      }
      ++i_;
    }
  }
  bool fail(CompileError* err, SourcePos p, const std::string& msg) {
    if (err) {
      err->pos = p;
      err->message = msg;
    }
    return false;
  }

  bool skipSpace(CompileError* err) {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
        advance();
      } else if (c == '/' && peek(1) == '/') {
        while (i_ < s_.size() && s_[i_] != '\n') advance();
      } else if (c == '/' && peek(1) == '*') {
        // Kept for the error, as the search for the end runs to the end of the text. Both opening
        // characters are skipped first, so the opening star cannot also serve as the closing one.
        SourcePos start = pos();
        advance();
        advance();
        bool closed = false;
        while (i_ < s_.size()) {
          if (s_[i_] == '*' && peek(1) == '/') {
            advance();
            advance();
            closed = true;
            break;
          }
          advance();
        }
        if (!closed) return fail(err, start, "unterminated comment");
      } else {
        break;
      }
    }
    return true;
  }

  static bool isIdentStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  }
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }
  static bool isIdentChar(char c) { return isIdentStart(c) || isDigit(c); }

  bool next(CompileError* err) {
    // Taken before the flag is cleared, since the token read now ends the blank start of the line.
    bool lineStart = atLineStart_;
    atLineStart_ = false;
    Token t;
    t.pos = pos();
    char c = s_[i_];
    if (c == '#') {
      if (!lineStart) return fail(err, t.pos, "'#' must begin a line");
      return directive(t, err);
    }
    if (isIdentStart(c)) {
      size_t b = i_;
      while (i_ < s_.size() && isIdentChar(s_[i_])) advance();
      t.kind = Tok::Ident;
      t.text = s_.substr(b, i_ - b);
      out_.push_back(std::move(t));
      return true;
    }
    if (isDigit(c) || (c == '.' && isDigit(peek(1)))) return number(t, err);
    if (c == '\'') return charLit(t, err);
    if (c == '"') return strLit(t, err);
    // The first match wins, so longer punctuators must stand before their own prefixes. With < at
    // the front, the text <<= would give three tokens.
    static const char* const puncts[] = {
        "<<=", ">>=", "++", "--", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<", ">>",
        "<=", ">=", "==", "!=", "&&", "||", "::", "+", "-", "*", "/", "%", "<", ">", "=",
        "!", "~", "&", "|", "^", "?", ":", ";", ",", ".", "(", ")", "[", "]", "{", "}"};
    for (const char* p : puncts) {
      size_t n = std::strlen(p);
      if (s_.compare(i_, n, p) == 0) {
        for (size_t k = 0; k < n; ++k) advance();
        t.kind = Tok::Punct;
        t.text = p;
        out_.push_back(std::move(t));
        return true;
      }
    }
    if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f)
      return fail(err, t.pos, std::string("unexpected character '") + c + "'");
    char buf[48];
    std::snprintf(buf, sizeof buf, "unexpected character (code %d)", static_cast<unsigned char>(c));
    return fail(err, t.pos, buf);
  }

  bool directive(Token& t, CompileError* err) {
    advance();  // '#'
    while (peek() == ' ' || peek() == '\t') advance();
    size_t b = i_;
    while (i_ < s_.size() && isIdentChar(s_[i_])) advance();
    std::string word = s_.substr(b, i_ - b);
    if (word != "import") return fail(err, t.pos, "unknown directive '#" + word + "'");
    while (peek() == ' ' || peek() == '\t') advance();
    char open = peek();
    char close = open == '<' ? '>' : open == '"' ? '"' : '\0';
    if (!close) return fail(err, pos(), "#import expects <library> or \"library\"");
    advance();
    size_t nb = i_;
    while (i_ < s_.size() && s_[i_] != close && s_[i_] != '\n') advance();
    if (peek() != close) return fail(err, t.pos, "unterminated library name in #import");
    std::string name = s_.substr(nb, i_ - nb);
    advance();
    if (name.empty()) return fail(err, t.pos, "empty library name in #import");
    // Only letters, digits and underscores pass, so a library name cannot hold dots or slashes.
    for (char ch : name)
      if (!isIdentChar(ch)) return fail(err, t.pos, "illegal library name '" + name + "'");
    // The rest of the line may hold only a comment.
    while (peek() == ' ' || peek() == '\t' || peek() == '\r') advance();
    if (peek() == '/' && peek(1) == '/') {
      while (i_ < s_.size() && s_[i_] != '\n') advance();
    } else if (peek() != '\n' && peek() != '\0' && !(peek() == '/' && peek(1) == '*')) {
      return fail(err, pos(), "unexpected text after #import");
    }
    t.kind = Tok::Import;
    t.text = name;
    out_.push_back(std::move(t));
    return true;
  }

  // Suffixes are not part of body: 12f becomes the Float 12, and 7UL the Int 7.
  bool number(Token& t, CompileError* err) {
    size_t b = i_;
    bool isFloat = false;
    bool hex = false;
    if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
      hex = true;
      advance();
      advance();
      while (std::isxdigit(static_cast<unsigned char>(peek()))) advance();
    } else {
      while (isDigit(peek())) advance();
      if (peek() == '.') {
        isFloat = true;
        advance();
        while (isDigit(peek())) advance();
      }
      if (peek() == 'e' || peek() == 'E') {
        // An e without digits after it is no exponent. The index goes back to the e, so 1e+ is
        // rejected below as malformed instead of being read as 1.
        size_t save = i_;
        int saveLine = line_;
        size_t saveLs = lineStart_;
        advance();
        if (peek() == '+' || peek() == '-') advance();
        if (isDigit(peek())) {
          isFloat = true;
          while (isDigit(peek())) advance();
        } else {
          i_ = save;
          line_ = saveLine;
          lineStart_ = saveLs;
        }
      }
    }
    std::string body = s_.substr(b, i_ - b);
    if (!hex && (peek() == 'f' || peek() == 'F')) {
      isFloat = true;
      advance();
    }
    while (peek() == 'u' || peek() == 'U' || peek() == 'l' || peek() == 'L') {
      if (isFloat) break;
      advance();
    }
    // Without this test 12ab would split into a number and a name. It also rejects 1.5L, as the
    // loop above skips u and l only after integers.
    if (isIdentChar(peek())) return fail(err, t.pos, "malformed number");
    if (isFloat) {
      errno = 0;
      double d = std::strtod(body.c_str(), nullptr);
      t.kind = Tok::Float;
      t.fval = static_cast<float>(d);
    } else {
      if (hex && body.size() <= 2) return fail(err, t.pos, "malformed number");
      errno = 0;
      unsigned long long v = std::strtoull(body.c_str(), nullptr, hex ? 16 : (body.size() > 1 && body[0] == '0') ? 8 : 10);
      // All 32-bit patterns are allowed and kept in the signed ival, so 0xffffffff is stored as
      // -1.
      if (errno == ERANGE || v > 0xffffffffull) return fail(err, t.pos, "integer constant too large");
      // A leading 0 means octal, so 010 is 8. strtoull stops without an error at an 8 or 9 and
      // would read 09 as 0, hence the check of the digits.
      if (!hex && body.size() > 1 && body[0] == '0') {
        for (char ch : body)
          if (ch > '7') return fail(err, t.pos, "malformed octal constant");
      }
      t.kind = Tok::Int;
      t.ival = static_cast<int32_t>(static_cast<uint32_t>(v));
    }
    t.text = body;
    out_.push_back(std::move(t));
    return true;
  }

  // One character of a char or string literal, escapes decoded.
  bool literalChar(char quote, int& ch, CompileError* err) {
    char c = peek();
    if (c == '\0' && i_ >= s_.size()) return fail(err, pos(), "unterminated literal");
    if (c == '\n') return fail(err, litStart_, quote == '"' ? "line end inside a string" : "line end inside a character constant");
    if (c != '\\') {
      advance();
      ch = static_cast<unsigned char>(c);
      return true;
    }
    SourcePos p = pos();
    advance();
    c = peek();
    if (i_ >= s_.size()) return fail(err, p, "unterminated literal");
    advance();
    switch (c) {
      case 'n': ch = '\n'; return true;
      case 't': ch = '\t'; return true;
      case 'r': ch = '\r'; return true;
      case 'a': ch = '\a'; return true;
      case 'b': ch = '\b'; return true;
      case 'f': ch = '\f'; return true;
      case 'v': ch = '\v'; return true;
      case '\\': ch = '\\'; return true;
      case '\'': ch = '\''; return true;
      case '"': ch = '"'; return true;
      case '?': ch = '?'; return true;
      case 'x': {
        int v = 0, n = 0;
        // At most two digits are taken, so \x414 is the character 0x41 followed by a 4.
        while (std::isxdigit(static_cast<unsigned char>(peek())) && n < 2) {
          char h = peek();
          v = v * 16 + (isDigit(h) ? h - '0' : (std::tolower(static_cast<unsigned char>(h)) - 'a' + 10));
          advance();
          ++n;
        }
        if (n == 0) return fail(err, p, "malformed \\x escape");
        ch = v;
        return true;
      }
      default:
        if (c >= '0' && c <= '7') {
          int v = c - '0', n = 1;
          while (n < 3 && peek() >= '0' && peek() <= '7') {
            v = v * 8 + (peek() - '0');
            advance();
            ++n;
          }
          // Three octal digits can exceed a byte: \777 is 511 and is cut to 255.
          ch = v & 0xff;
          return true;
        }
        return fail(err, p, std::string("unknown escape '\\") + c + "'");
    }
  }

  bool charLit(Token& t, CompileError* err) {
    litStart_ = t.pos;
    advance();
    if (peek() == '\'') return fail(err, t.pos, "empty character constant");
    int ch = 0;
    if (!literalChar('\'', ch, err)) return false;
    if (peek() != '\'') return fail(err, t.pos, "unterminated character constant");
    advance();
    t.kind = Tok::Char;
    // Sign-extends from 8 bits: for '\xff' literalChar() delivers 255 and the token holds -1.
    t.ival = static_cast<signed char>(ch);
    out_.push_back(std::move(t));
    return true;
  }

  bool strLit(Token& t, CompileError* err) {
    litStart_ = t.pos;
    advance();
    std::string v;
    while (true) {
      if (i_ >= s_.size()) return fail(err, t.pos, "unterminated string");
      if (peek() == '"') {
        advance();
        break;
      }
      int ch = 0;
      if (!literalChar('"', ch, err)) return false;
      // Catches a raw NUL byte as well as an escape such as \0.
      if (ch == 0) return fail(err, t.pos, "NUL character inside a string");
      v.push_back(static_cast<char>(ch));
    }
    // Adjacent literals join.
    if (!out_.empty() && out_.back().kind == Tok::Str) {
      // The first literal's token grows and keeps its own position, and t is dropped. Only blanks
      // and comments can lie between the two, as another token would be last in the list.
      out_.back().text += v;
      return true;
    }
    t.kind = Tok::Str;
    t.text = std::move(v);
    out_.push_back(std::move(t));
    return true;
  }
};

}  // namespace

bool lexProgram(const std::string& src, std::vector<Token>& out, CompileError* err) {
  out.clear();
  Lexer lx(src, out);
  return lx.run(err);
}

}  // namespace vokprog
