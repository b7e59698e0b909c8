// Lexer of the program language.
#ifndef VOK_PROG_LEX_H
#define VOK_PROG_LEX_H

#include <string>
#include <vector>

#include "prog_types.h"

namespace vokprog {

enum class Tok : uint8_t { End, Ident, Int, Float, Char, Str, Punct, Import };

struct Token {
  Tok kind = Tok::End;
  std::string text;   // identifier, punctuator, decoded string, library name of #import
  int32_t ival = 0;   // Int and Char
  float fval = 0;     // Float
  SourcePos pos;
};

// Splits a program into tokens. Returns false with *err set at the first
// malformed token (the token list then ends there).
bool lexProgram(const std::string& src, std::vector<Token>& out, CompileError* err);

}  // namespace vokprog

#endif
