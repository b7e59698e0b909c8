// The solver bridge: definition text to a private file, the solver run
// without a shell, its result text parsed into codes and values.
#include "sdpsol_wrapper.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <locale>
#include <sstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; the solver inherits our environment through it.
extern char **environ;

namespace {

const char kDashes[] = "----------------------------------------------\n";

// Path of our own sdpsol program, set by the build.
#ifndef ZEL_SDPSOL_PROGRAM
#define ZEL_SDPSOL_PROGRAM ""
#endif

std::string tempDirectory()
{
    const char *t = std::getenv("TMPDIR");
    // A relative TMPDIR is ignored, since its meaning would change with the working directory.
    return t && t[0] == '/' ? t : "/tmp";
}

std::string baseName(const std::string &path)
{
    // Keeps the part after the last slash, so "/a/b.txt" gives "b.txt". A path that ends in a
    // slash leaves nothing and falls back to a fixed name.
    std::string b = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    return b.empty() ? "sdpsol" : b;
}

// A new private file named after stem; its path, or "" with errno set.
std::string makePrivateFile(const std::string &stem, int *fdOut)
{
    // Only the last component of the stem is used; the file itself lies in the temporary
    // directory.
    std::string tmpl = tempDirectory() + "/" + baseName(stem) + ".XXXXXX";
    // mkstemp overwrites the six X in place, so it needs a writable, terminated buffer. It creates
    // and opens the file in one step, and the caller must close the descriptor.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    int fd = mkstemp(buf.data());
    if (fd < 0) return "";
    *fdOut = fd;
    return buf.data();
}

// The program to start for a command.
std::string programFor(const std::string &command)
{
    // Only the plain name "sdpsol" is redirected: first to the environment variable, then to the
    // configured path if that is executable, and else to the search along PATH.
    if (command != "sdpsol") return command;
    const char *env = std::getenv("ZEL_SDPSOL");
    if (env && env[0]) return env;
    if (ZEL_SDPSOL_PROGRAM[0] && access(ZEL_SDPSOL_PROGRAM, X_OK) == 0) return ZEL_SDPSOL_PROGRAM;
    return command;
}

// A whole number text: leading and trailing blanks allowed, nothing else.
bool readNumber(const std::string &text, double &value)
{
    std::size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return false;
    std::size_t e = text.find_last_not_of(" \t\r\n") + 1;
    // from_chars does not accept a leading plus sign.
    if (text[b] == '+') ++b;
    const char *first = text.data() + b, *last = text.data() + e;
    auto [ptr, ec] = std::from_chars(first, last, value);
    // The whole text must be consumed, so "1.5x" is refused, and so are infinity and NaN, which
    // from_chars would parse.
    return ec == std::errc() && ptr == last && std::isfinite(value);
}

bool isStatementStart(const std::string &t, std::size_t p)
{
    return p == 0 || std::strchr(" \t\r\n;", t[p - 1]) != nullptr;
}

// keyword at p is a statement keyword: it starts a statement and an '='
// follows it (blanks between allowed).
bool isParameterStatement(const std::string &t, std::size_t p, const std::string &keyword)
{
    // Both ends are checked, so neither MYNU=1 nor NUX=1 is taken for NU.
    if (!isStatementStart(t, p)) return false;
    std::size_t q = p + keyword.size();
    while (q < t.size() && (t[q] == ' ' || t[q] == '\t')) ++q;
    return q < t.size() && t[q] == '=';
}

}  // namespace

sdpsol_wrapper::sdpsol_wrapper(std::string command, std::string definitionFile_, std::string resultFile_)
    : definitionFile(std::move(definitionFile_)), resultFile(std::move(resultFile_)), command_(std::move(command))
{
    // Built from the members, because the parameters have been moved from. This text is for
    // display; a run uses the paths of its private files instead.
    commandLine = command_ + " -q -o " + resultFile + " " + definitionFile;
}

// Files kept after a failed run go at the latest here.
sdpsol_wrapper::~sdpsol_wrapper() { removeFiles(); }

sdpsol_wrapper::parameters sdpsol_wrapper::getDefaultParameters()
{
    return parameters{10.0, 100.0, 100, 4.4e-6, 4.4e-6, 15000.0};
}

void sdpsol_wrapper::setParameters(parameters p)
{
    const char *keywords[] = {"NU", "GAMMA", "MAXITER", "ABSTOL", "RELTOL", "BIGM"};
    std::string t = definition;
    for (const char *kw : keywords) {
        const std::string keyword = kw;
        std::size_t from = 0;
        while ((from = t.find(keyword, from)) != std::string::npos) {
            if (!isParameterStatement(t, from, keyword)) {
                from += keyword.size();
                continue;
            }
            std::size_t semi = t.find(';', from);
            // The line break after the semicolon is removed only if the statement also began a
            // line, which avoids an empty line without joining neighbouring lines.
            std::size_t end;
            if (semi == std::string::npos)
                end = t.size();  // an unended statement runs to the end of the text
            else if (semi + 1 < t.size() && t[semi + 1] == '\n' && (from == 0 || t[from - 1] == '\n'))
                end = semi + 2;
            else
                end = semi + 1;
            // The search position stays put, because the following text has moved up to it: in
            // "NU=1;NU=2;" the second statement is then found at the same place.
            t.erase(from, end - from);
        }
    }
    std::ostringstream block;
    block.imbue(std::locale::classic());
    block << "NU=" << p.NU << ";\n"
          << "GAMMA=" << p.GAMMA << ";\n"
          << "MAXITER=" << p.MAXITER << ";\n"
          << "ABSTOL=" << p.ABSTOL << ";\n"
          << "RELTOL=" << p.RELTOL << ";\n"
          << "BIGM=" << p.BIGM << ";\n";
    // The block lasts only until definition is assigned again, which each problem method does
    // before its run.
    definition = block.str() + t;
}

void sdpsol_wrapper::print_command_values() { std::cout << "using sdpsol with: " << commandLine << "\n"; }

void sdpsol_wrapper::resetResult()
{
    // 100 marks a result that is not final. names and values are parallel, and count is their
    // common length, so all three are cleared together.
    lastResult.errorCode = 100;
    lastResult.feasible = false;
    lastResult.objective = 0.0;
    lastResult.names.clear();
    lastResult.values.clear();
    lastResult.count = 0;
}

void sdpsol_wrapper::removeFiles()
{
    if (!problemPath_.empty()) unlink(problemPath_.c_str());
    if (!resultPath_.empty()) unlink(resultPath_.c_str());
    // Empty paths make the next run create new files.
    problemPath_.clear();
    resultPath_.clear();
}

std::string sdpsol_wrapper::runCommandLine() const
{
    return command_ + " -q -o " + resultPath_ + " " + problemPath_;
}

int sdpsol_wrapper::writeDefinition()
{
    int fd = -1;
    // A further call without removeFiles in between rewrites the same file from the start.
    if (problemPath_.empty()) problemPath_ = makePrivateFile(definitionFile, &fd);
    else fd = open(problemPath_.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) return 1;
    const char *p = definition.data();
    std::size_t left = definition.size();
    bool ok = true;
    // write may take only part of the text or be interrupted by a signal, so it repeats until
    // nothing is left. An empty definition writes nothing and succeeds.
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // close can report a write error that came late, so it counts as well.
    if (close(fd) != 0) ok = false;
    return ok ? 0 : 1;
}

int sdpsol_wrapper::callsdpsol()
{
    // The result file is created here, before the solver starts, to reserve its name. The
    // descriptor is closed at once, since the solver gets the path.
    if (resultPath_.empty()) {
        int fd = -1;
        resultPath_ = makePrivateFile(resultFile, &fd);
        if (resultPath_.empty()) return 1;
        close(fd);
    }
    std::string program = programFor(command_);
    // The arguments reach the solver unsplit, so blanks in a path do no harm. argv points into
    // these strings, so args must not change before the spawn.
    std::vector<std::string> args = {command_, "-q", "-o", resultPath_, problemPath_};
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return 1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return 1;
    // A solver ended by a signal counts as failed, like one with a nonzero exit status.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

int sdpsol_wrapper::readResult()
{
    std::ifstream in(resultPath_, std::ios::binary);
    if (resultPath_.empty() || !in) return 1;
    std::ostringstream all;
    // An empty file gives an empty text here, which parseResult then refuses.
    all << in.rdbuf();
    if (in.bad()) return 1;
    resultText = all.str();
    return 0;
}

// Reads the result text; 1 for an empty, truncated or unrecognised text,
// which then leaves no values.
int sdpsol_wrapper::parseResult()
{
    resetResult();
    const std::string &t = resultText;
    const std::size_t npos = std::string::npos;
    auto fail = [this] {
        resetResult();
        return 1;
    };
    if (t.empty()) return fail();
    // An undecided problem counts as infeasible.
    lastResult.feasible = t.find("INFEASIBLE") == npos && t.find("FEASIBILITY CANNOT BE DETERMINED") == npos;

    // The objective line follows the line of "*** Objective value".
    std::size_t head = t.find("*** Objective value");
    if (head == npos) return fail();
    std::size_t lineStart = t.find('\n', head);
    if (lineStart == npos) return fail();
    ++lineStart;
    std::size_t lineEnd = t.find('\n', lineStart);
    if (lineEnd == npos) return fail();
    std::string objectiveLine = t.substr(lineStart, lineEnd - lineStart);
    // Without an objective the value stays at the 0.0 set by the reset.
    if (objectiveLine != "NO OBJECTIVE.") {
        std::size_t eq = objectiveLine.find(" = ");
        if (eq == npos || !readNumber(objectiveLine.substr(eq + 3), lastResult.objective)) return fail();
    }

    // Entries follow the line that holds "Variable".
    std::size_t variables = t.find("Variable", lineEnd);
    if (variables == npos) return fail();
    std::size_t start = t.find('\n', variables);
    if (start == npos) return fail();
    ++start;
    auto add = [this](const std::string &name, double v) {
        lastResult.names.push_back(name);
        lastResult.values.push_back(v);
        ++lastResult.count;
    };
    // The shortest entry, such as "x = 1", has five characters; a shorter rest is ignored. The
    // first test keeps the unsigned subtraction from wrapping.
    while (start < t.size() && t.size() - start >= 5) {
        std::size_t eq = t.find('=', start);
        if (eq == npos) break;
        if (eq < start + 2 || eq + 1 >= t.size()) return fail();
        // The name ends one character before '=': in "x0 = 1.5" the sign is at 3, which leaves the
        // two characters "x0".
        std::string name = t.substr(start, eq - 1 - start);
        double v;
        if (t[eq + 1] != '\n') {
            // Scalar: the value runs from two characters after '=' to the line end.
            std::size_t end = t.find('\n', eq);
            std::size_t stop = end == npos ? t.size() : end;
            if (eq + 2 >= stop || !readNumber(t.substr(eq + 2, stop - eq - 2), v)) return fail();
            add(name, v);
            if (end == npos) break;
            // Skips the line break and one more character. In "x0 = 1.5", an empty line and "x1 =
            // 2", the break is at 8 and the next entry starts at 10.
            start = end + 2;
            continue;
        }
        // Matrix: elements from six characters after '=' up to the closing ']'.
        std::size_t close = t.find(']', eq);
        std::size_t element = eq + 6;
        if (close == npos || element >= close) return fail();
        for (int k = 0;; ++k) {
            std::size_t comma = t.find(',', element);
            // A comma beyond the bracket belongs to a later entry, so the current element is the
            // last.
            bool last = comma == npos || comma > close;
            std::size_t stop = last ? close : comma;
            if (!readNumber(t.substr(element, stop - element), v)) return fail();
            // Elements are numbered from 0 in the order of the text, so a matrix P yields P_0, P_1
            // and so on.
            add(name + "_" + std::to_string(k), v);
            if (last) break;
            element = comma + 4;
            if (element >= close) return fail();
        }
        start = close + 3;
    }
    return 0;
}

int sdpsol_wrapper::run()
{
    removeFiles();  // the files a failed run left
    resetResult();
    int code = 0;
    if (writeDefinition() != 0) {
        std::cout << kDashes << "____________writeDefinition NOT successful____\n"
                  << "check permissions of file "
                  << (problemPath_.empty() ? tempDirectory() + "/" + baseName(definitionFile) + ".XXXXXX" : problemPath_)
                  << "\n" << kDashes;
        code = 1;
    } else if (callsdpsol() != 0) {
        std::cout << kDashes << "_____________callsdpsol NOT successful________\n"
                  << "check if commandline \"" << runCommandLine() << "\" \n"
                  << "is executable, your permissions on " << problemPath_ << " and " << resultPath_ << "\n"
                  << "and look for preceding errors from sdpsol.\n"
                  << "Maybe there is no or an empty defintion in " << problemPath_ << "\n"
                  << "." << kDashes;
        code = 2;
    } else if (readResult() != 0) {
        std::cout << kDashes << "______________readResult NOT successful_______\n"
                  << "check permissions of file " << resultPath_ << "\n" << kDashes;
        code = 3;
    } else if (parseResult() != 0) {
        std::cout << kDashes << "_____________parseResult NOT successful_______\n"
                  << "check contents of file " << problemPath_ << "\n"
                  << "this may be a bug... \n" << kDashes;
        code = 4;
    }
    std::cout.flush();
    // Set only now, because parseResult resets it to 100.
    lastResult.errorCode = code;
    // After a failure the files stay for inspection, until the next run or the destructor removes
    // them.
    if (code != 0) {
        lastResult.feasible = false;
        return code;
    }
    removeFiles();
    return 0;
}
