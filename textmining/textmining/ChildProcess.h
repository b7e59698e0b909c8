// Runs an outside program without a shell, in a given directory, with an
// environment stripped of database and search settings, and with limits.
#ifndef TEXTMINING_CHILDPROCESS_H
#define TEXTMINING_CHILDPROCESS_H

#include <string>
#include <vector>

namespace textmining {

struct ChildLimits {
  int seconds = 60;                  // wall-clock limit; the child is killed after it
  long long maxFileBytes = 32 << 20;  // largest file the child may write
};

// Returns the child's exit status, 128 + signal when it was killed, or -1 when
// it could not be started.
int runProgram(const std::vector<std::string>& argv, const std::string& dir, const ChildLimits& limits);

// The current environment without MYSQL_* and TEXTMINING_* variables.
std::vector<std::string> childEnvironment();

}  // namespace textmining

#endif
