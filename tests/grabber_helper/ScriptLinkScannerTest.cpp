// tests/grabber_helper/ScriptLinkScannerTest.cpp
#include "grabber_helper/ScriptLinkScanner.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(ScriptLinkScanner, FindsQuotedAddressesAndArgumentsOnly)
{
    struct Case {
        const char* why;
        std::string code;
        std::vector<std::string> found;
    } cases[] = {
        {"window.open with an absolute address", "window.open('http://h/a.html', 'w');", {"http://h/a.html"}},
        {"window.open with a relative name takes it unchanged", "window.open(\"pop.html\")", {"pop.html"}},
        {"window.navigate, blanks before the bracket and the quote", "window.navigate  ( 'nav.htm' )", {"nav.htm"}},
        {"location.href and .src take any value", "location.href = 'next.php'; img.src=\"i.gif\";",
         {"next.php", "i.gif"}},
        {"a relative name elsewhere in the code adds nothing", "var x = 'page.html';", {}},
        {"an absolute address elsewhere in the code is added", "var x = \"HTTPS://h/p\"; y='ftp://f/z'",
         {"HTTPS://h/p", "ftp://f/z"}},
        {"a value followed by + adds nothing", "location.href = 'http://h/?q=' + q;", {}},
        {"a text followed by + adds nothing", "var u = \"http://h/a\" + b;", {}},
        {"line comments and block comments hide addresses",
         "// window.open('http://h/c1')\nx=1; /* 'http://h/c2' */ y='http://h/ok'", {"http://h/ok"}},
        {"a comment between the call and its argument", "window.open( /* why */ 'http://h/after')",
         {"http://h/after"}},
        {"window.open counts only at the start of a word", "mywindow.open('rel.html')", {}},
        {"an inner quotation inside a text", "s = \"<a href='http://h/in'>x</a>\";", {"http://h/in"}},
        {"escaped quotes inside a text lose their backslash", "s = \"<a href=\\\"http://h/esc\\\">\";",
         {"http://h/esc"}},
        {"an escaped quote does not end a value", "location.href = 'a\\'b.html'", {"a\\'b.html"}},
        {"a value at the very end of the text", "location.href='last.html'", {"last.html"}},
        {"an unterminated text ends the scan", "x = 'http://h/open", {}},
        {"the case of the words matters", "Window.Open('w.html')", {}},
        {"no address at all", "if (a < b) { c = d / e; }", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ScriptLinkScanner scanner;
        scanner.ScanScriptForLinks(c.code.data(), static_cast<__int64>(c.code.size()));
        std::vector<std::string> found;
        for (const CString& link : scanner.ScriptLinkList)
            found.push_back(static_cast<const char*>(link));
        EXPECT_EQ(c.found, found);
    }
}

TEST(ScriptLinkScanner, EachCallAppendsToTheList)
{
    ScriptLinkScanner scanner;
    const std::string first = "window.open('a.html')", second = "x='http://h/b'";
    scanner.ScanScriptForLinks(first.data(), static_cast<__int64>(first.size()));
    scanner.ScanScriptForLinks(second.data(), static_cast<__int64>(second.size()));
    ASSERT_EQ(2u, scanner.ScriptLinkList.size());
    EXPECT_STREQ("a.html", scanner.ScriptLinkList[0]);
    EXPECT_STREQ("http://h/b", scanner.ScriptLinkList[1]);
}

} // namespace
