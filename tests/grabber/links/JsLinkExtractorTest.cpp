// tests/grabber/links/JsLinkExtractorTest.cpp
// The addresses a script builds: arguments of window.open, window.navigate, location and .src,
// absolute literals, strings of markup or code inside strings, comments skipped.
#include "grabber/links/JsLinkExtractor.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>

namespace {

typedef std::vector<std::string> Strings;

Strings Found(const std::string& script)
{
    JsLinkExtractor extractor;
    extractor.ScanText(script.data(), script.size());
    Strings out;
    for (int i = 0; i < extractor.links.GetCount(); ++i)
        out.push_back(extractor.links.GetAt(i));
    return out;
}

// A script string literal in the quote given, its backslashes and quotes of that kind escaped.
std::string Quoted(const std::string& text, char quote)
{
    std::string out(1, quote);
    for (char c : text) {
        if (c == '\\' || c == quote)
            out += '\\';
        out += c;
    }
    return out + quote;
}

TEST(JsLinkExtractorTest, ScriptsGiveTheAddressesTheyBuild)
{
    const struct {
        const char* name;
        std::string script;
        Strings found;
    } cases[] = {
        {"window.open with a relative address", "window.open('popup.html', 'w');", {"popup.html"}},
        {"window.navigate", "window.navigate(\"http://a.example/b\")", {"http://a.example/b"}},
        {"blanks and comments before the argument", "window.open /* why */ ( // here\n 'c.html' )", {"c.html"}},
        {"location.href with an absolute address", "location.href = \"http://x.example/y.html\";",
         {"http://x.example/y.html"}},
        {"an address that is only part of an expression", "location.href = \"http://x.example/y.html\" + q;", {}},
        {"location with a blank or an '='", "location = 'rel.html'; location='r2.html'", {"rel.html", "r2.html"}},
        {"a .src property", "img.src = \"pic.gif\"; s.src=x;", {"pic.gif"}},
        {"a variable is no address", "window.open(url); location.href = page;", {}},
        {"a relative literal is no address", "var a = \"rel/only.html\"; var b = 'x.gif';", {}},
        {"absolute literals in any case", "var a = \"HTTPS://Abs.Example/x\", f = 'ftp://f.example/x', m = \"mms://m/s\";",
         {"HTTPS://Abs.Example/x", "ftp://f.example/x", "mms://m/s"}},
        {"a literal joined to more is none", "var u = 'http://a.example/' + path;", {}},
        {"addresses in comments", "// window.open('no1.html') 'http://no2.example/'\r\n"
                                  "/* location.href=\"http://no3.example/\" */ window.open('yes.html')",
         {"yes.html"}},
        {"a line comment ends at its own line end", "// 'http://no.example/'\nwindow.open('y.html') \r", {"y.html"}},
        {"an anchor written by document.write", "document.write(\"<a href='http://doc.example/w.html'>x</a>\");",
         {"http://doc.example/w.html"}},
        {"escaped quotes inside a string", "document.write(\"<a href=\\\"http://esc.example/e.html\\\">\");",
         {"http://esc.example/e.html"}},
        {"a relative address in written markup", "document.write(\"<a href='rel.html'>\")", {}},
        {"code inside a string", "x = \"<a onclick='window.open(\\\"p.html\\\")'>\";", {"p.html"}},
        {"an argument that ends the text", "window.open('end.html')", {"end.html"}},
        {"an argument whose quote never closes", "window.open('unterminated", {}},
        {"an absolute literal cut by the end", "var u = \"http://cut.example/x", {"http://cut.example/x"}},
        {"an escaped quote in an argument", "window.open('it\\'s.html')", {"it\\'s.html"}},
        {"words that only end like a call", "mywindow.open('no.html'); xlocation = 'no2.html';", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.found, Found(c.script));
    }
}

TEST(JsLinkExtractorTest, StringsInsideStringsAreReadToABoundedDepth)
{
    // Each level a string literal of the next, the innermost an absolute address.
    std::string literal = "'http://deep.example/x'";
    for (int levels = 1; levels <= 5; ++levels) {
        literal = Quoted("<b>" + literal + "</b>", levels % 2 ? '"' : '\'');
        SCOPED_TRACE(levels);
        EXPECT_EQ(levels < JsLinkExtractor::kMaxDepth ? Strings{"http://deep.example/x"} : Strings{},
                  Found("document.write(" + literal + ");"));
    }
}

TEST(JsLinkExtractorTest, FilesAreReadWhole)
{
    orxtest::ScratchFolder folder("js");
    ASSERT_TRUE(orxtest::WriteWholeFile(folder.File("a.js"), "location.href='http://f.example/a'"));
    ASSERT_TRUE(orxtest::WriteWholeFile(folder.File("empty.js"), ""));
    JsLinkExtractor extractor;
    EXPECT_EQ(0, extractor.ScanFile(folder.File("empty.js").c_str()));
    EXPECT_EQ(0, extractor.ScanFile(folder.File("missing.js").c_str()));
    EXPECT_EQ(0, extractor.links.GetCount());
    EXPECT_EQ(1, extractor.ScanFile(folder.File("a.js").c_str()));
    ASSERT_EQ(1, extractor.links.GetCount());
    EXPECT_STREQ("http://f.example/a", extractor.links.GetAt(0));
}

} // namespace
