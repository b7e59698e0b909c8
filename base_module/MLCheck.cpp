/*
 * Writes the check macros' diagnostics to standard error; fail then ends the process, while
 * critical returns to its caller.
 */
#include "MLCheck.h"

#include <cstdlib>
#include <iostream>

namespace mlcheck {

void fail(const char* macro, const char* file, int line, const char* text, const std::string& a,
          const char* op, const std::string& b) {
  std::cerr << macro << " failed in File: " << file << " Line: " << line << ". " << text << "=" << a
            << op << b << std::endl;
  // std::endl has already flushed the message, since abort need not flush streams.
  std::abort();
}

void critical(const char* file, int line, const std::string& message) {
  std::cerr << "ML_CRITICAL_MSG in File: " << file << " Line: " << line << "\n"
            << message << "\n"
            << std::endl;
}

}  // namespace mlcheck
