// Lexer, parser and affine matrix algebra of the sdpsol problem language.
#include "problem.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>

namespace sdpsol {

namespace {

// Limits that keep a mistyped zeros(...) or eye(...) from exhausting memory.
constexpr long kMaxDimension = 100000;
// Applies together with the limit on each side: 100000 x 100 is just allowed, 100000 x 101 is not.
constexpr long kMaxElements = 10000000;
// Nesting of parentheses, brackets and signs.
constexpr int kMaxDepth = 500;

const std::set<std::string> kParameterNames = {"NU", "GAMMA", "MAXITER", "ABSTOL", "RELTOL", "BIGM"};
// The lexer delivers these as ordinary identifiers; newName refuses them, so no definition can
// hide a keyword.
const std::set<std::string> kReserved = {"variable", "maximize", "zeros", "eye"};

enum class Tok { Ident, Number, Op, End };

// A default Token is the End token, which tokenize relies on when it closes the list.
struct Token {
    Tok kind = Tok::End;
    std::string text;  // identifier or operator
    double value = 0.0;
    int line = 1;
};

// The result is never empty: it ends with an End token, which peek returns for every position
// beyond the list.
std::vector<Token> tokenize(const std::string &s)
{
    std::vector<Token> out;
    int line = 1;
    std::size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c == '\n') {
            ++line;
            ++i;
            continue;
        }
        // The cast matters for bytes above 127: a negative char is undefined input for the ctype
        // functions.
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        Token t;
        t.line = line;
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t j = i;
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
            t.kind = Tok::Ident;
            t.text = s.substr(i, j - i);
            i = j;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            // Digits may be missing on one side of the point, so "2." and ".5" are both numbers.
            std::size_t j = i;
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
            if (j < s.size() && s[j] == '.') {
                ++j;
                while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
            }
            // The exponent is taken only when a digit follows: "2e-3" is one number, while "2e"
            // gives the number 2 and the identifier e.
            if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
                std::size_t k = j + 1;
                if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
                if (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
                    while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k;
                    j = k;
                }
            }
            std::string number = s.substr(i, j - i);
            t.kind = Tok::Number;
            t.value = std::strtod(number.c_str(), nullptr);
            // strtod turns a literal such as 1e999 into infinity, which is stopped here before it
            // enters a matrix.
            if (!std::isfinite(t.value)) throw ProblemError(line, "number out of range: " + number);
            i = j;
        } else if ((c == '>' || c == '<') && i + 1 < s.size() && s[i + 1] == '=') {
            // Tested before the single characters, or ">=" would come out as ">" and "=".
            t.kind = Tok::Op;
            t.text = s.substr(i, 2);
            i += 2;
        } else if (std::string("+-*/()[],;=<>").find(c) != std::string::npos) {
            t.kind = Tok::Op;
            t.text = std::string(1, c);
            ++i;
        } else {
            throw ProblemError(line, std::string("unexpected character '") + c + "'");
        }
        out.push_back(t);
    }
    Token end;
    end.line = line;
    out.push_back(end);
    return out;
}

std::string dims(const Affine &a) { return std::to_string(a.rows) + "x" + std::to_string(a.cols); }

// Makes zeros (diagonal 0) and eye (diagonal 1). The zero matrix gets a size but no terms, the
// form that dropZeroTerms keeps up elsewhere. The product of the sides is taken in long because
// 100000 x 100000 does not fit a 32-bit int.
Affine constantMatrix(int rows, int cols, double diagonal, int line)
{
    if (rows < 1 || cols < 1 || rows > kMaxDimension || cols > kMaxDimension ||
        static_cast<long>(rows) * cols > kMaxElements)
        throw ProblemError(line, "matrix size out of range: " + std::to_string(rows) + "x" + std::to_string(cols));
    Affine a;
    a.rows = rows;
    a.cols = cols;
    if (diagonal != 0.0) {
        std::vector<double> c(static_cast<std::size_t>(rows) * cols, 0.0);
        // Coefficients are stored row by row, element (i, j) at i * cols + j; with 3 columns the
        // diagonal lies at 0, 4 and 8.
        for (int i = 0; i < rows && i < cols; ++i) c[static_cast<std::size_t>(i) * cols + i] = diagonal;
        a.terms[-1] = std::move(c);
    }
    return a;
}

Affine scalarConstant(double v)
{
    Affine a;
    if (v != 0.0) a.terms[-1] = {v};
    return a;
}

// Keeps the rule that a term which is zero throughout is absent. isConstant looks only at the
// keys, so without this x - x would still count as depending on x, and the test for a constant 0
// in constraint would miss a computed zero.
void dropZeroTerms(Affine &a)
{
    for (auto it = a.terms.begin(); it != a.terms.end();) {
        bool zero = true;
        for (double v : it->second)
            if (v != 0.0) {
                zero = false;
                break;
            }
        it = zero ? a.terms.erase(it) : std::next(it);
    }
}

// Computes a + sign * b over the union of both term sets. Sizes must match exactly; a scalar is
// not spread over a matrix.
Affine addSub(const Affine &a, const Affine &b, double sign, int line)
{
    if (a.rows != b.rows || a.cols != b.cols)
        throw ProblemError(line, "dimension mismatch: " + dims(a) + (sign > 0 ? " + " : " - ") + dims(b));
    Affine r = a;
    for (const auto &[k, coef] : b.terms) {
        // A key that a lacks is created here as an empty vector and filled with zeros before the
        // sum.
        std::vector<double> &dst = r.terms[k];
        if (dst.empty()) dst.assign(coef.size(), 0.0);
        for (std::size_t i = 0; i < coef.size(); ++i) dst[i] += sign * coef[i];
    }
    dropZeroTerms(r);
    return r;
}

// A factor of 0 removes all terms but keeps the size, so the result is the zero matrix.
Affine scale(const Affine &a, double f)
{
    Affine r = a;
    for (auto &[k, coef] : r.terms)
        for (double &v : coef) v *= f;
    dropZeroTerms(r);
    return r;
}

// Scalar s (affine) times constant matrix m.
Affine scalarTimesMatrix(const Affine &s, const Affine &m)
{
    Affine r;
    r.rows = m.rows;
    r.cols = m.cols;
    auto c = m.terms.find(-1);
    // A constant matrix without a constant term is zero, and so is the product, in the size of m.
    if (c == m.terms.end()) return r;
    for (const auto &[k, coef] : s.terms) {
        std::vector<double> v = c->second;
        // For s = 2x + 3 and m = eye(2), the term of x becomes 2, 0, 0, 2 and the constant term 3,
        // 0, 0, 3.
        for (double &x : v) x *= coef[0];
        r.terms[k] = std::move(v);
    }
    dropZeroTerms(r);
    return r;
}

Affine multiply(const Affine &a, const Affine &b, int line)
{
    if (!a.isConstant() && !b.isConstant()) throw ProblemError(line, "product of variables is not affine");
    if (a.isConstant() && a.isScalar()) return scale(b, a.constant(0, 0));
    if (b.isConstant() && b.isScalar()) return scale(a, b.constant(0, 0));
    // Constant scalars are dealt with above, so a scalar here contains a variable and the other
    // factor is a constant matrix, as scalarTimesMatrix requires.
    if (a.isScalar()) return scalarTimesMatrix(a, b);
    if (b.isScalar()) return scalarTimesMatrix(b, a);
    throw ProblemError(line, "matrix products are not supported: " + dims(a) + " * " + dims(b));
}

// Recursive descent that computes while it reads: expression, term, unary and primary each return
// a finished Affine, and no syntax tree is built. A name therefore has to be declared before the
// statement that uses it. The first fault ends the parse with a ProblemError.
class Parser {
public:
    explicit Parser(const std::string &text) : toks_(tokenize(text)) {}

    Problem run()
    {
        while (peek().kind != Tok::End) statement();
        return std::move(p_);
    }

private:
    std::vector<Token> toks_;
    std::size_t pos_ = 0;
    Problem p_;
    // The index of a variable in p_.variables is also its key in Affine::terms; -1 is left for the
    // constant term.
    std::map<std::string, int> variableIndex_;
    std::map<std::string, std::size_t> definitionIndex_;
    int depth_ = 0;

    // Counts the depth for one call of unary. Parentheses, brackets, signs and the arguments of
    // zeros and eye all recurse through unary, so this one guard bounds the stack use of the whole
    // parser.
    struct Nest {
        Parser &p;
        explicit Nest(Parser &p_) : p(p_)
        {
            // If this throws, the destructor does not run and depth_ stays raised, which has no
            // effect since the exception ends the parse.
            if (++p.depth_ > kMaxDepth) p.fail("expression nested too deeply");
        }
        ~Nest() { --p.depth_; }
    };

    const Token &peek(std::size_t ahead = 0) const
    {
        std::size_t i = pos_ + ahead;
        return i < toks_.size() ? toks_[i] : toks_.back();
    }
    // Never moves past the End token. The reference stays valid after the step because toks_ does
    // not change once it is built.
    const Token &next()
    {
        const Token &t = peek();
        if (pos_ < toks_.size() - 1) ++pos_;
        return t;
    }
    bool isOp(const char *op, std::size_t ahead = 0) const
    {
        const Token &t = peek(ahead);
        return t.kind == Tok::Op && t.text == op;
    }
    // Reports the line of the token not yet consumed; checks made after reading an operand throw
    // ProblemError with a line saved earlier.
    [[noreturn]] void fail(const std::string &what) const { throw ProblemError(peek().line, what); }
    void expect(const char *op)
    {
        if (!isOp(op)) fail(std::string("expected '") + op + "'" + found());
        next();
    }
    std::string found() const
    {
        const Token &t = peek();
        switch (t.kind) {
        case Tok::End: return " at the end of the text";
        case Tok::Number: return " before a number";
        default: return " before '" + t.text + "'";
        }
    }
    // Checks and consumes the name but does not register it; that is left to the caller.
    std::string newName(const char *what)
    {
        if (peek().kind != Tok::Ident) fail(std::string("expected a ") + what + " name" + found());
        std::string name = next().text;
        if (kReserved.count(name) || kParameterNames.count(name))
            throw ProblemError(peek().line, "'" + name + "' is a reserved word");
        if (variableIndex_.count(name) || definitionIndex_.count(name))
            throw ProblemError(peek().line, "'" + name + "' is already defined");
        return name;
    }

    // Reads one statement with its closing ";", which the last statement needs too. A lone ";" is
    // an empty statement.
    void statement()
    {
        if (isOp(";")) {
            next();
            return;
        }
        const Token &t = peek();
        if (t.kind == Tok::Ident && t.text == "variable") {
            next();
            std::string name = newName("variable");
            variableIndex_[name] = static_cast<int>(p_.variables.size());
            p_.variables.push_back(name);
        } else if (t.kind == Tok::Ident && t.text == "maximize") {
            next();
            int line = peek().line;
            if (p_.hasObjective) throw ProblemError(line, "a second objective");
            std::string name = newName("objective");
            expect("=");
            Affine obj = expression();
            if (!obj.isScalar()) throw ProblemError(line, "the objective is a " + dims(obj) + " matrix, not a scalar");
            p_.hasObjective = true;
            p_.objectiveName = name;
            p_.objective = obj;
        } else if (t.kind == Tok::Ident && kParameterNames.count(t.text) && isOp("=", 1)) {
            // This branch comes before the definition branch because both begin with a name and
            // "=", and newName would refuse a parameter name.
            std::string name = next().text;
            int line = peek().line;
            next();
            Affine v = expression();
            if (!v.isConstant() || !v.isScalar()) throw ProblemError(line, name + " must be a number");
            setParameter(name, v.constant(0, 0), line);
        } else if (t.kind == Tok::Ident && isOp("=", 1)) {
            std::string name = newName("definition");
            next();  // '='
            Affine v = expression();
            // Registered only after its expression was read, so "a = a + 1" fails with an unknown
            // name instead of referring to itself.
            definitionIndex_[name] = p_.definitions.size();
            p_.definitions.emplace_back(name, std::move(v));
        } else {
            // Whatever is left must be an inequality. "x >= 0" does not pass for a definition,
            // since ">=" is a single token and not "=".
            constraint();
        }
        expect(";");
    }

    void setParameter(const std::string &name, double v, int line)
    {
        Parameters &q = p_.parameters;
        if (name == "MAXITER") {
            // Checked before the cast to int, which is undefined for a value that does not fit. A
            // NaN is refused as well, as it differs from its own floor.
            if (v < 1 || v > 1e6 || v != std::floor(v))
                throw ProblemError(line, "MAXITER must be a whole number from 1 to 1000000");
            q.MAXITER = static_cast<int>(v);
            return;
        }
        // Written as !(v > 0.0) so that a NaN is refused too. NU and GAMMA may have either sign or
        // be zero.
        if (name != "NU" && name != "GAMMA" && !(v > 0.0))
            throw ProblemError(line, name + " must be positive");
        if (name == "NU") q.NU = v;
        else if (name == "GAMMA") q.GAMMA = v;
        else if (name == "ABSTOL") q.ABSTOL = v;
        else if (name == "RELTOL") q.RELTOL = v;
        else q.BIGM = v;
    }

    // Brings each inequality to the form "matrix greater than zero" by subtracting the smaller
    // side: "x < 3" is stored as 3 - x, with constant 3 and coefficient -1 for x.
    void constraint()
    {
        int line = peek().line;
        Affine lhs = expression();
        const Token &op = peek();
        if (op.kind != Tok::Op || (op.text != ">" && op.text != ">=" && op.text != "<" && op.text != "<="))
            fail("expected '>', '>=', '<' or '<='" + found());
        std::string rel = next().text;
        Affine rhs = expression();
        bool greater = rel[0] == '>';
        Affine &big = greater ? lhs : rhs;
        Affine &small = greater ? rhs : lhs;
        // A constant 0 on one side stands for the zero matrix of the other's size.
        if (small.isScalar() && small.terms.empty()) {
            // Changing the size is enough, as a zero has no coefficients to enlarge. Any other
            // scalar against a larger matrix ends in the dimension mismatch of addSub.
            small.rows = big.rows;
            small.cols = big.cols;
        } else if (big.isScalar() && big.terms.empty()) {
            big.rows = small.rows;
            big.cols = small.cols;
        }
        Constraint c;
        c.matrix = addSub(big, small, -1.0, line);
        // One character means ">" or "<", two mean ">=" or "<=".
        c.strict = rel.size() == 1;
        c.line = line;
        symmetrize(c.matrix, line);
        p_.constraints.push_back(std::move(c));
    }

    // Tests the coefficient matrix of each term on its own, so the sum is symmetric whatever
    // values the variables take. A scalar has no pairs to compare and passes.
    static void symmetrize(Affine &m, int line)
    {
        if (m.rows != m.cols) throw ProblemError(line, "matrix inequality of a non-square " + dims(m) + " matrix");
        const int n = m.rows;
        for (auto &[k, coef] : m.terms)
            for (int i = 0; i < n; ++i)
                for (int j = i + 1; j < n; ++j) {
                    double &a = coef[static_cast<std::size_t>(i) * n + j];
                    double &b = coef[static_cast<std::size_t>(j) * n + i];
                    // The tolerance is absolute for entries up to 1 and relative above: 1e-9 for
                    // small entries, 1e-3 for entries of 1e6.
                    double scale = std::max({1.0, std::fabs(a), std::fabs(b)});
                    if (std::fabs(a - b) > 1e-9 * scale)
                        throw ProblemError(line, "matrix inequality of a non-symmetric matrix");
                    // The mean removes the rounding difference that was tolerated, leaving both
                    // halves exactly equal.
                    a = b = 0.5 * (a + b);
                }
    }

    // Groups from the left: 5 - 2 - 1 is (5 - 2) - 1 = 2. Each step reports a size mismatch at the
    // line of its operator.
    Affine expression()
    {
        Affine a = term();
        while (isOp("+") || isOp("-")) {
            int line = peek().line;
            double sign = next().text == "+" ? 1.0 : -1.0;
            Affine b = term();
            a = addSub(a, b, sign, line);
        }
        return a;
    }

    Affine term()
    {
        Affine a = unary();
        while (isOp("*") || isOp("/")) {
            int line = peek().line;
            bool mul = next().text == "*";
            // The right operand is a unary, so a sign may follow the operator, as in 2 * -x.
            Affine b = unary();
            if (mul) {
                a = multiply(a, b, line);
            } else {
                // Only the divisor has to be a constant scalar; the dividend may be a matrix or
                // contain variables.
                if (!b.isConstant() || !b.isScalar()) throw ProblemError(line, "division by a non-constant");
                double d = b.constant(0, 0);
                if (d == 0.0) throw ProblemError(line, "division by zero");
                a = scale(a, 1.0 / d);
            }
        }
        return a;
    }

    // A sign binds tighter than "*" and "/", and signs may be repeated: - -x is x.
    Affine unary()
    {
        Nest nest(*this);
        if (isOp("-")) {
            next();
            return scale(unary(), -1.0);
        }
        if (isOp("+")) {
            next();
            return unary();
        }
        return primary();
    }

    // A size may be any expression with a constant scalar value, such as 2*3. Everything else is
    // mapped to -1, so the range test below refuses it with the same message; that test also has
    // to precede the cast to int.
    int dimension()
    {
        int line = peek().line;
        Affine v = expression();
        double d = v.isConstant() && v.isScalar() ? v.constant(0, 0) : -1.0;
        if (d < 1 || d > kMaxDimension || d != std::floor(d))
            throw ProblemError(line, "a matrix size must be a whole number from 1 to " + std::to_string(kMaxDimension));
        return static_cast<int>(d);
    }

    Affine primary()
    {
        const Token &t = peek();
        // Saved before any token is consumed, so that errors point to where the operand starts
        // even if it spans several lines.
        int line = t.line;
        if (t.kind == Tok::Number) {
            double v = next().value;
            return scalarConstant(v);
        }
        if (isOp("(")) {
            next();
            Affine a = expression();
            expect(")");
            return a;
        }
        if (isOp("[")) {
            next();
            Affine a = matrixLiteral(line);
            expect("]");
            return a;
        }
        if (t.kind != Tok::Ident) fail("expected an expression" + found());
        std::string name = next().text;
        if (name == "zeros" || name == "eye") {
            expect("(");
            int rows = dimension();
            int cols = rows;
            if (name == "zeros") {
                expect(",");
                cols = dimension();
            }
            expect(")");
            return constantMatrix(rows, cols, name == "eye" ? 1.0 : 0.0, line);
        }
        if (auto v = variableIndex_.find(name); v != variableIndex_.end()) {
            Affine a;
            // Every variable is a scalar; matrices of variables are put together from them in
            // brackets or by products with constant matrices.
            a.terms[v->second] = {1.0};
            return a;
        }
        // Returns a copy of the computed value, so a definition is already expanded into variables
        // wherever it is used.
        if (auto d = definitionIndex_.find(name); d != definitionIndex_.end()) return p_.definitions[d->second].second;
        throw ProblemError(line, "unknown name '" + name + "'");
    }

    // Rows of blocks: blocks of a row side by side, rows one below the other.
    Affine matrixLiteral(int line)
    {
        std::vector<Affine> rows;
        for (;;) {
            std::vector<Affine> blocks{expression()};
            while (isOp(",")) {
                next();
                blocks.push_back(expression());
            }
            rows.push_back(concatenate(blocks, true, line));
            // Inside brackets ";" separates rows; statement sees only the one after the closing
            // bracket. Another row must follow, so "[1; 2;]" is an error.
            if (!isOp(";")) break;
            next();
        }
        return concatenate(rows, false, line);
    }

    // Parts side by side (equal heights) or one below the other (equal widths).
    static Affine concatenate(const std::vector<Affine> &parts, bool sideBySide, int line)
    {
        // Needs at least one part, which matrixLiteral guarantees by reading an expression before
        // it looks for a separator.
        Affine r;
        long length = 0;  // the joined extent
        for (const Affine &b : parts) {
            if (sideBySide ? b.rows != parts[0].rows : b.cols != parts[0].cols)
                throw ProblemError(line, std::string(sideBySide ? "blocks of one row differ in height: "
                                                                : "rows of a matrix differ in width: ") +
                                             dims(parts[0]) + " and " + dims(b));
            length += sideBySide ? b.cols : b.rows;
        }
        const long other = sideBySide ? parts[0].rows : parts[0].cols;
        // Each part is within the limits but their sum may not be, so this is checked in long
        // before the sizes become int.
        if (length > kMaxDimension || length * other > kMaxElements) throw ProblemError(line, "matrix size out of range");
        r.rows = static_cast<int>(sideBySide ? other : length);
        r.cols = static_cast<int>(sideBySide ? length : other);
        long offset = 0;
        for (const Affine &b : parts) {
            // Place of the part's upper left corner. With a 2x2 and a 2x3 block side by side, the
            // second starts at column 2 of 5, and its element (1, 0) goes to 1 * 5 + 2 = 7.
            const long r0 = sideBySide ? 0 : offset, c0 = sideBySide ? offset : 0;
            for (const auto &[k, coef] : b.terms) {
                std::vector<double> &dst = r.terms[k];
                // Allocated in the full size at the first part that has this term; the areas of
                // parts without it stay zero.
                if (dst.empty()) dst.assign(static_cast<std::size_t>(r.rows) * r.cols, 0.0);
                for (int i = 0; i < b.rows; ++i)
                    for (int j = 0; j < b.cols; ++j)
                        dst[static_cast<std::size_t>((r0 + i) * r.cols + c0 + j)] =
                            coef[static_cast<std::size_t>(i) * b.cols + j];
            }
            offset += sideBySide ? b.cols : b.rows;
        }
        return r;
    }
};

}  // namespace

// No terms at all is the zero matrix and counts as constant. The answer depends on zero terms
// having been dropped.
bool Affine::isConstant() const
{
    return terms.empty() || (terms.size() == 1 && terms.begin()->first == -1);
}

// An absent constant term reads as 0. The indices are not checked and must lie within the matrix.
double Affine::constant(int row, int col) const
{
    auto c = terms.find(-1);
    return c == terms.end() ? 0.0 : c->second[static_cast<std::size_t>(row) * cols + col];
}

// The Parser constructor splits the whole text into tokens first, so a bad character near the end
// is reported ahead of a syntax error before it.
Problem parseProblem(const std::string &text) { return Parser(text).run(); }

}  // namespace sdpsol
