// tests/unit/render_test.cpp: the notebook's renderings (kernel/render.cpp): the
// interpreter's bytes as UTF-8, results as HTML, and base64.
#include <algorithm>
#include <string>
#include "fixture.h"
#include "foreign/foreign.h"
#include "kernel/render.h"

namespace {

using zu::kernel::base64;
using zu::kernel::html_of;
using zu::kernel::unicode_text;

class RenderTest : public zu_test::CoreFixture {
protected:
    zu::Array* value(const char* sentence) { return zu::run_sentence(zu::c_string_noun(sentence)); }
};

TEST_F(RenderTest, BytesBecomeUtf8) {
    struct Case {
        std::string bytes, text;
    } cases[] = {
        {"plain 1 2", "plain 1 2"},
        {"\xDA\xC4\xBF", "┌─┐"},                      // a frame's top: ─┐ is not read as a two-byte sequence
        {"\xB3" "a" "\xB3", "│a│"},
        {"\xE2\x86\x92 \xF0\x9F\x99\x82", "→ 🙂"},  // text typed in UTF-8 stays
        {"\xE0\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong: each byte replaced
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"\xE2\x86", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // cut short
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(unicode_text(c.bytes), c.text) << c.text;
}

TEST_F(RenderTest, TablesAndBoxesAsHtml) {
    std::string table = html_of(value("2 3 $ _1 2.5 3 4 5 6"));
    EXPECT_EQ(table.find("<table"), 0u);
    EXPECT_NE(table.find(">_1<"), std::string::npos) << table;  // the language's notation
    EXPECT_NE(table.find(">2.5<"), std::string::npos) << table;
    EXPECT_EQ(std::count(table.begin(), table.end(), '<'), 2 + 2 * 2 + 6 * 2) << table;
    std::string boxes = html_of(value("(<'<a&b>') , < 2 2 $ 1 2 3 4"));
    EXPECT_NE(boxes.find("&lt;a&amp;b&gt;"), std::string::npos) << boxes;
    EXPECT_NE(boxes.find("<table", 1), std::string::npos) << "a nested table for the numeric table";
    // scalars and lists are shown as text only; so are verbs
    for (const char* sentence : {"5", "1 2 3", "'abc'", "i. 0 3"}) EXPECT_EQ(html_of(value(sentence)), "") << sentence;
    EXPECT_EQ(html_of(value("+/")), "");
}

TEST_F(RenderTest, TooDeepGivesNoHtmlAndNoError) {
    zu::Array* deep = value("<^:40 (1)");
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(html_of(deep), "");
    EXPECT_FALSE(zu::error_pending());
    EXPECT_TRUE(zu_test::output().empty()) << zu_test::output();
}

TEST_F(RenderTest, Base64) {
    struct Case {
        std::string bytes, text;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"\x89PNG", "iVBORw=="}};
    for (const Case& c : cases) EXPECT_EQ(base64(c.bytes), c.text) << c.text;
}

}  // namespace
