// Command-line options and the init file.
#ifndef ZEL_SHELL_OPTIONS_H
#define ZEL_SHELL_OPTIONS_H

#include <string>
#include <vector>

// Kinds of option values.
enum ZelOptKind { ZEL_OPT_FLAG, ZEL_OPT_INT, ZEL_OPT_FLOAT, ZEL_OPT_TEXT, ZEL_OPT_GLUED };

struct ZelOption {
  const char* name;       // "-x", "@3=", "-@"
  ZelOptKind kind;
  const char* help;       // the help text behind the kind column
  const char* def;        // default value as text
};

// Value holders of all options, filled by the two passes.
class ZelOptionValues {
 public:
  ZelOptionValues();
  int flag(const char* name) const;
  int i(const char* name) const;
  float f(const char* name) const;
  const char* s(const char* name) const;
  void set_text(const char* name, const char* value);
  void set_int(const char* name, int value);

  // Index in the option table, -1 when unknown.
  static int index_of(const char* name);
  static const std::vector<ZelOption>& table();

  struct Holder {
    int ival = 0;
    float fval = 0;
    char text[512] = {};
  };
  std::vector<Holder> holders;
};

struct ZelStartup {
  ZelOptionValues opt;
  std::string init_file;          // name of the init file read (or tried)
  std::vector<std::string> words; // init-file words
  int help = 0, help_values = 0;  // -h, -H on the command line
  std::string summary;            // value summary of -H
  bool init_missing = false;      // -@ named a file that cannot be opened
};

// Reads the init file and the command line in two passes. Writes the help
// text (-h, -H) to standard error; the caller prints the summary and exits.
void ZelReadOptions(int argc, char** argv, ZelStartup* st);
// The help text.
std::string ZelHelpText();

#endif
