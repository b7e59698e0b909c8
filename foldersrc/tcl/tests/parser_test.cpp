// The declaration head of Tcl unit scripts on a real Tcl interpreter (no Tk):
// entries and variables, syntax errors and their texts, method headers, the
// split of the body, the tokenizer, and command libraries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "vok_tcl_prog_aux.h"

namespace {

// Collects what the error handler receives. Texts are appended, so a test that checks a later call
// clears it first.
std::string g_messages;
void record(const char *text) { g_messages += text ? text : ""; }

// Holds copies of a parse result, so it stays valid after the parser's buffers are freed.
struct Parsed {
    bool ok = false;
    std::string perExec, runOnce, error;
};

// Builds by hand the record that the parser fills. CompInterfaceDef gets no record as an argument;
// it works through the globals gpVar and gpCurrentMethod, which SetUp points at rec. Tests that
// parse several scripts call TearDown and SetUp in between, to start again with an empty method
// table and a new interpreter.
class TclHead : public ::testing::Test {
protected:
    // Zeroed once per test. A repeated SetUp renews the interpreter, the method table and the
    // count, and leaves other fields as they are.
    tcl_prog_t rec{};

    void SetUp() override
    {
        vok_init();
        vok_set_batchmode(1);
        set_vok_errorhandler(record, nullptr);
        g_messages.clear();
        rec.interp = Tcl_CreateInterp();
        // The table starts as null pointers with one method in slot 0. That method must exist
        // before parsing, because declarations without a method header go to it.
        rec.apMethods = static_cast<tcl_method_t **>(std::calloc(TCL_PROG_MAX_METHODS, sizeof(tcl_method_t *)));
        rec.apMethods[0] = new_method(nullptr);
        rec.nMethods = 1;
        gpVar = &rec;
        gpCurrentMethod = rec.apMethods[0];
        giVerbose = 0;
    }
    void TearDown() override
    {
        // Frees as many methods as the record counts, including those the parser added, before the
        // table itself goes.
        for (int i = 0; i < rec.nMethods; ++i) free_tcl_method_t(rec.apMethods[i]);
        std::free(rec.apMethods);
        Tcl_DeleteInterp(rec.interp);
        // The globals would otherwise still point at freed methods and at a record that ends with
        // the test.
        gpVar = nullptr;
        gpCurrentMethod = nullptr;
        set_vok_errorhandler(nullptr, nullptr);
    }
    // Parses a writable copy of the script. The returned body is copied while that buffer is still
    // alive and is not freed here, whereas the run-once text and the error text belong to the
    // caller and are freed.
    Parsed Parse(const std::string &script)
    {
        std::string text = script;
        char *once = nullptr, *error = nullptr;
        char *body = CompInterfaceDef(text.data(), &once, &error);
        Parsed p;
        p.ok = body != nullptr;
        if (body) p.perExec = body;
        if (once) p.runOnce = once;
        if (error) p.error = error;
        std::free(once);
        std::free(error);
        // Checked on every parse: there is either a body or an error text, never both and never
        // neither.
        EXPECT_TRUE(p.ok == (p.error.empty())) << script;
        return p;
    }
    // Reads a global variable, or an array element when an index is given. Null means that it does
    // not exist in that form.
    const char *Var(const char *name, const char *index = nullptr)
    {
        return Tcl_GetVar2(rec.interp, name, index, TCL_GLOBAL_ONLY);
    }
    // Lists the type descriptions of a method's inputs or outputs. The array may be null when
    // there are no entries, which the loop condition covers; the texts are copied before the array
    // is freed.
    std::vector<std::string> Desc(bool out, int method)
    {
        int n = out ? num_tcl_outputs_of(method, &rec) : num_tcl_inputs_of(method, &rec);
        char **d = out ? vok_tcl_outdesc_of(method, &rec) : vok_tcl_inpdesc_of(method, &rec);
        std::vector<std::string> v;
        for (int k = 0; d && k < n; ++k) v.emplace_back(d[k]);
        vok_tcl_free_desc(n, d);
        return v;
    }
    // Lists the variable names joined in one entry. Method and entry are used as indexes
    // unchecked, so both must exist.
    std::vector<std::string> Names(bool out, int method, int entry)
    {
        tcl_method_t *m = rec.apMethods[method];
        std::vector<std::string> v;
        int n = (out ? m->aiOutNames : m->aiInpNames)[entry];
        for (int j = 0; j < n; ++j) v.emplace_back((out ? m->appcOutNames : m->appcInpNames)[entry][j]);
        return v;
    }
};

TEST_F(TclHead, EntriesAndVariablesOfTheDeclarations)
{
    Parsed p = Parse("INP scalar a,b; OUT float c(5); OUT d;\nputs $a\n");
    ASSERT_TRUE(p.ok) << p.error;
    // The line break after the last declaration is not part of the body.
    EXPECT_EQ(p.perExec, "puts $a\n");
    EXPECT_EQ(p.runOnce, "");
    ASSERT_EQ(num_tcl_methods_of(&rec), 1);
    EXPECT_STREQ(name_of_tcl_method(0, &rec), "main");
    EXPECT_EQ(Desc(false, 0), (std::vector<std::string>{"s2"}));
    // An output without a type counts as a text, described as t20.
    EXPECT_EQ(Desc(true, 0), (std::vector<std::string>{"f5", "t20"}));
    EXPECT_EQ(Names(false, 0, 0), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Names(true, 0, 0), (std::vector<std::string>{"c"}));
    EXPECT_STREQ(Var("a"), "0");
    EXPECT_STREQ(Var("b"), "0");
    for (const char *i : {"0", "1", "2", "3", "4"}) EXPECT_STREQ(Var("c", i), "0") << i;
    // A dimension of 5 creates the elements 0 to 4 only.
    EXPECT_EQ(Var("c", "5"), nullptr);
    EXPECT_STREQ(Var("d"), "");

    // Single scalars side by side join; a dimensioned one stands alone; a
    // float without dimension is the element 0; texts of a dimension are
    // arrays of texts.
    TearDown();
    // Method 0 still holds the entries of the first script, so the next parse needs a new record
    // and interpreter.
    SetUp();
    p = Parse("INP scalar e, f(3), g, h; INP float x; OUT string t(2), u; OUT s;\nset y 1");
    ASSERT_TRUE(p.ok) << p.error;
    // f(3) breaks the row of single scalars: e stays alone as s1, f is s3, and g and h after it
    // join to s2.
    EXPECT_EQ(Desc(false, 0), (std::vector<std::string>{"s1", "s3", "s2", "f1"}));
    EXPECT_EQ(Names(false, 0, 2), (std::vector<std::string>{"g", "h"}));
    // Texts do not join as scalars do: u follows t(2) in the same declaration and still gets an
    // entry of its own.
    EXPECT_EQ(Desc(true, 0), (std::vector<std::string>{"t20t20", "t20", "t20"}));
    EXPECT_STREQ(Var("f", "2"), "0");
    EXPECT_STREQ(Var("x", "0"), "0");
    // x is an array with the element 0, so reading it without an index finds nothing.
    EXPECT_EQ(Var("x"), nullptr);
    EXPECT_STREQ(Var("t", "1"), "");
    EXPECT_STREQ(Var("u"), "");

    // No declarations: no entries, the whole text runs at every execution.
    TearDown();
    SetUp();
    p = Parse("set x 1\nputs $x\n");
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.perExec, "set x 1\nputs $x\n");
    // With no entries the description is a null pointer, not an empty array.
    EXPECT_EQ(vok_tcl_inpdesc_of(0, &rec), nullptr);
    EXPECT_EQ(vok_tcl_outdesc_of(0, &rec), nullptr);
}

TEST_F(TclHead, SyntaxErrorsAndTheirTexts)
{
    struct Case {
        const char *script, *message;
    };
    // In "information" and "nan1" the name ends after the leading inf or nan, so the rest stands
    // where ';' is expected. The variable tcl_version is one that Tcl itself sets in a new
    // interpreter, so declaring it counts as a redeclaration.
    const Case cases[] = {
        {"INP scalar a,b; OUT float c[5]; OUT d;\nputs x\n", "';' expected!"},
        {"INP scalar a,b;", "unexpected end"},
        {"INP scalar a;\nputs", "unexpected end"},
        {"", "unexpected end"},
        {"INP scalar information;\nputs x", "';' expected!"},
        {"INP scalar nan1;\nputs x", "';' expected!"},
        {"INP scalar a; INP scalar a;\nputs x", "illegal redeclaration of input variable!"},
        {"OUT b; OUT b;\nputs x", "illegal redeclaration of output variable!"},
        {"INP tcl_version;\nputs x", "illegal redeclaration of input variable!"},
        {"INP float v(3); INP scalar v(2);\nputs x", "illegal redeclaration of input variable!"},
        {"INP float v(0);\nputs x", "dimension expected!"},
        {"INP float v(2;\nputs x", "')' expected!"},
        {"INP float ;\nputs x", "definition of float variable expected!"},
        {"INP string 5;\nputs x", "definition of string variable expected!"},
        {"INP 5;\nputs x", "type specifier 'float' or 'scalar' expected!"},
        {"INP scalar a, ;\nputs x", "variable name expected!"},
        {"#loadlib 5\nputs x", "name of shared library expected!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        TearDown();
        SetUp();
        Parsed p = Parse(c.script);
        ASSERT_FALSE(p.ok);
        const std::string tail = std::string("<<<<< syntax error!\n") + c.message + "\n";
        // Guards the subtraction below: the sizes are unsigned, and a shorter error text would
        // wrap around to a huge start position.
        ASSERT_GE(p.error.size(), tail.size()) << p.error;
        EXPECT_EQ(p.error.substr(p.error.size() - tail.size()), tail) << p.error;
    }
    // The text consumed up to the error comes first.
    TearDown();
    SetUp();
    EXPECT_EQ(Parse("INP scalar a,b; OUT float c[5]; OUT d;\nputs x\n").error,
              "INP scalar a,b; OUT float c<<<<< syntax error!\n';' expected!\n");
    // inf and infinity are read whole as names.
    TearDown();
    SetUp();
    Parsed p = Parse("INP scalar inf, infinity;\nputs $inf");
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(Names(false, 0, 0), (std::vector<std::string>{"inf", "infinity"}));
}

TEST_F(TclHead, MethodHeaders)
{
    // Covers a header with a blank before its colon, a return to main after another method, and a
    // procedure named like a method.
    Parsed p = Parse("INP scalar a;\nstep :\nINP float s; OUT t;\nmain: OUT scalar r;\nproc step {} { set t $s(0) }\n");
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(num_tcl_methods_of(&rec), 2);
    EXPECT_STREQ(name_of_tcl_method(1, &rec), "step");
    EXPECT_EQ(Desc(false, 1), (std::vector<std::string>{"f1"}));
    EXPECT_EQ(Desc(true, 1), (std::vector<std::string>{"t20"}));
    // "main:" goes back to method 0.
    EXPECT_EQ(Desc(true, 0), (std::vector<std::string>{"s1"}));
    // The run-once part ends at the closing brace; the line break behind it is all that is left
    // for each execution.
    EXPECT_EQ(p.runOnce, "proc step {} { set t $s(0) }");
    EXPECT_EQ(p.perExec, "\n");

    // 25 methods at most: a refused header alone is reported and passed
    // over; declarations after it fail the parse.
    for (bool declare : {false, true}) {
        SCOPED_TRACE(declare);
        TearDown();
        SetUp();
        std::string script;
        // Together with main in slot 0 these 24 headers fill the table, so m25 would be the 26th
        // method.
        for (int i = 1; i <= 24; ++i) script += "m" + std::to_string(i) + ": INP scalar v" + std::to_string(i) + ";\n";
        script += declare ? "m25: INP scalar w;\n" : "m25:\n";
        script += "puts x\n";
        // This refusal is written to stderr and not passed to the error handler, so it has to be
        // captured there.
        testing::internal::CaptureStderr();
        p = Parse(script);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("cannot allocate further method \"m25\"!\n"), std::string::npos) << err;
        EXPECT_EQ(num_tcl_methods_of(&rec), 25);
        EXPECT_EQ(p.ok, !declare) << p.error;
    }
}

TEST_F(TclHead, BodySplitsAfterTheLastProc)
{
    struct Case {
        const char *script, *runOnce, *perExec;
    };
    // In the cases with a procedure, the per-execution part begins directly behind the last
    // closing brace, with the line break included. Joining both parts gives the whole body again.
    const Case cases[] = {
        // Two procedures, then commands: the commands run at every execution.
        {"INP scalar a;\nproc f {} { puts \"f\" }\nproc g {} {\n  return 2\n}\nset a [g]\nputs \"a=$a\"\n",
         "proc f {} { puts \"f\" }\nproc g {} {\n  return 2\n}", "\nset a [g]\nputs \"a=$a\"\n"},
        // proc in a comment, and after a tab, opens no procedure.
        {"INP scalar a;\nset a 1\n# proc f {} {\nset b 2\n", "", "set a 1\n# proc f {} {\nset b 2\n"},
        {"INP scalar a;\nproc\tf {} {}\nset a 1\n", "", "proc\tf {} {}\nset a 1\n"},
        // A string with a blank inside a procedure.
        {"INP scalar a;\nproc f {} {\n  puts \"a b\"\n}\nf\n", "proc f {} {\n  puts \"a b\"\n}", "\nf\n"},
        // A procedure that ends the text.
        {"INP scalar a;\nproc f {} {}", "proc f {} {}", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        TearDown();
        SetUp();
        Parsed p = Parse(c.script);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.runOnce, c.runOnce);
        EXPECT_EQ(p.perExec, c.perExec);
    }

    // exec_opnds marks the method whose procedure uses it, or the main
    // method when the per-execution script does.
    TearDown();
    SetUp();
    // The procedures carry the names of the methods: exec_opnds stands in "it", which marks method
    // 1, while "plain" and main stay unmarked.
    Parsed p = Parse("INP scalar a;\nit: INP scalar b;\nplain: INP scalar c;\nproc it {} { exec_opnds }\nproc plain {} {}\n");
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(rec.apMethods[0]->iIterator, 0);
    EXPECT_EQ(rec.apMethods[1]->iIterator, 1);
    EXPECT_EQ(rec.apMethods[2]->iIterator, 0);
    TearDown();
    SetUp();
    // Without a procedure the whole body runs at each execution, so the mark goes to method 0.
    p = Parse("INP scalar a;\nexec_opnds\nset a 1\n");
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(rec.apMethods[0]->iIterator, 1);
}

TEST_F(TclHead, Tokenizer)
{
    struct Case {
        const char *text;
        std::vector<std::string> tokens;
    };
    // Quotes stay part of their token, and a number ends where its digits do, so 1.5e3x gives two
    // tokens. A string left open gives no token at all. A comment is skipped up to the line end,
    // but #loadlib is a token.
    const Case cases[] = {
        {"a+b 'x' '\\n' \"s t\" 1.5e3x", {"a", "+", "b", "'x'", "'\\n'", "\"s t\"", "1.5e3", "x"}},
        // A character quote at the end reads no further than the text.
        {"x '", {"x", "'"}},
        {"'a", {"'a"}},
        {"\"open", {}},
        {"# comment line\nword #loadlib", {"word", "#loadlib"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // A call with a text starts reading it and returns null; each call with null then returns
        // the next token, and an empty token marks the end. A call with an empty text returns what
        // has been consumed so far and does not start over.
        EXPECT_EQ(gettok(c.text), nullptr);
        std::vector<std::string> got;
        for (const char *t = gettok(nullptr); *t; t = gettok(nullptr)) got.emplace_back(t);
        EXPECT_EQ(got, c.tokens);
    }
    // Two undos come back in reading order; a third is refused.
    gettok("one two three");
    gettok(nullptr);
    gettok(nullptr);
    ungettok();
    ungettok();
    testing::internal::CaptureStderr();
    ungettok();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "warning: no more than two undo's for gettok!\n");
    // Both tokens have been handed back, so nothing counts as consumed.
    EXPECT_STREQ(gettok(""), "");
    EXPECT_STREQ(gettok(nullptr), "one");
    // The blank behind a token is consumed along with it.
    EXPECT_STREQ(gettok(""), "one ");
    EXPECT_STREQ(gettok(nullptr), "two");
    EXPECT_STREQ(gettok(nullptr), "three");
    EXPECT_STREQ(gettok(""), "one two three");
    // A long token lives outside the slots.
    const std::string longWord(150, 'w');
    // The 150 characters must come back uncut, and the token after them must still be found.
    gettok(("a " + longWord + " b").c_str());
    gettok(nullptr);
    EXPECT_EQ(gettok(nullptr), longWord);
    EXPECT_STREQ(gettok(nullptr), "b");
}

TEST_F(TclHead, CommandLibraries)
{
    const std::string lib = TCL_CMDLIB;
    // Splits the path behind its last slash, for example "/x/lib.so" into "/x/" and "lib.so". The
    // script passes both as separate strings, and the message checked below shows them joined
    // again.
    const std::string dir = lib.substr(0, lib.rfind('/') + 1);
    const std::string base = lib.substr(lib.rfind('/') + 1);
    testing::internal::CaptureStderr();
    Parsed p = Parse("#verbose #loadlib \"" + dir + "\" \"" + base + "\"\nINP scalar a;\nputs [hello]\n");
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_NE(err.find("From library \"" + lib + "\":\n"), std::string::npos) << err;
    EXPECT_NE(err.find("added function hello"), std::string::npos) << err;
    // Refused names arrive through the error handler, unlike the verbose report above, which goes
    // to stderr. A refused name does not fail the parse.
    EXPECT_NE(g_messages.find("unable to load command \"set\": this name is already in use!\n"), std::string::npos)
        << g_messages;
    EXPECT_NE(g_messages.find(" Unable to find function definition for \"zt_missing\" [ignored] \n"), std::string::npos)
        << g_messages;
    // The table's first entry "zt_:" gives the prefix, so the command hello runs the C function
    // zt_hello.
    ASSERT_EQ(Tcl_Eval(rec.interp, "hello"), TCL_OK);
    EXPECT_STREQ(Tcl_GetStringResult(rec.interp), "hello");
    // Only the first word of the entry "add two numbers" is the command name; the call sums its
    // arguments, 2 + 40 = 42.
    ASSERT_EQ(Tcl_Eval(rec.interp, "add 2 40"), TCL_OK);
    EXPECT_STREQ(Tcl_GetStringResult(rec.interp), "42");
    // The Tcl command set stays Tcl's.
    ASSERT_EQ(Tcl_Eval(rec.interp, "set q 7"), TCL_OK);
    // The library's own zt_set returns an error, so a result of 7 proves that Tcl's set was not
    // replaced.
    EXPECT_STREQ(Tcl_GetStringResult(rec.interp), "7");
    // Switches off what #verbose in the script switched on, before the direct calls below.
    giVerbose = 0;

    // Registered again: every name is in use now.
    g_messages.clear();
    // The interpreter is still the same one, so hello is now taken by the first registration.
    EXPECT_EQ(LoadSharedLibrary(lib.c_str()), 0);
    EXPECT_NE(g_messages.find("unable to load command \"hello\": this name is already in use!\n"), std::string::npos);

    // A library that is not there, and one without a table.
    g_messages.clear();
    EXPECT_EQ(LoadSharedLibrary("/nonexistent/zt_none.so"), 0);
    EXPECT_NE(g_messages.find("When trying to access shared library \"zt_none.so\":\n"), std::string::npos)
        << g_messages;
    g_messages.clear();
    // The math library can be opened but has no TCL_COMMANDS table, so this reaches the message
    // about missing definitions and not the one about access.
    EXPECT_EQ(LoadSharedLibrary("libm.so.6"), 0);
    EXPECT_NE(g_messages.find(" Unable to find function definitions for \"libm.so.6\" \n"), std::string::npos)
        << g_messages;
}

TEST_F(TclHead, StyleFileThatIsMissing)
{
    // Points $ZELHOME at a directory that does not exist, so the result does not depend on an
    // installed style file.
    vok_define_filename_substitution("$ZELHOME", "/nonexistent");
    Parsed p = Parse("#vokstyle\nINP scalar a;\nputs x");
    // A missing style file is only reported; the declarations after #vokstyle are still parsed.
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_NE(g_messages.find("could not process vok style file \"$ZELHOME/foldersrc/vokstyle.tcl\"\n"),
              std::string::npos)
        << g_messages;
    // The style variable stays unset, so a script cannot rely on it when the file was not found.
    EXPECT_EQ(Var("VokWdwCol"), nullptr);
}

}  // namespace
