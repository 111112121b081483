// Decoding and quoting of one field, as a table of captured text and CSV field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "csv_field.h"

namespace wayfold {
namespace {

struct FieldCase {
    std::string captured;
    std::string field;    // what CsvField returns
    std::string decoded;  // what the argument buffer holds afterwards
    bool quoted;
};

// CsvField on the case's captured text, as a text of `kind`: the field, its length, what the
// buffer holds afterwards, and the buffer itself returned when the field is not quoted.
void ExpectField(const FieldCase& c, FieldText kind) {
    char text[1024];
    std::snprintf(text, sizeof text, "%s", c.captured.c_str());
    std::size_t length = 0;
    QuotedField quoted;
    char* result = CsvField(text, quoted, length, kind);
    EXPECT_EQ(std::string(result), c.field) << c.captured;
    EXPECT_EQ(length, c.field.size()) << c.captured;
    EXPECT_EQ(std::string(text), c.decoded) << c.captured;
    EXPECT_EQ(result == quoted.text, c.quoted) << c.captured;
    if (!c.quoted) {
        EXPECT_EQ(result, text) << c.captured;
    }
}

TEST(CsvField, DecodesOnceAndQuotesCommasLineBreaksAndALeadingDoubleQuote) {
    const FieldCase cases[] = {
        {"Plain name", "Plain name", "Plain name", false},
        {"", "", "", false},
        {"Fish &amp; Chips", "Fish & Chips", "Fish & Chips", false},
        {"&apos;&quot;&lt;&gt;&amp;", "'\"<>&", "'\"<>&", false},
        {"&lt;&lt;&lt;", "<<<", "<<<", false},
        {"&amp;lt;", "&lt;", "&lt;", false},
        {"&amp;amp;", "&amp;", "&amp;", false},
        {"&AMP; &#44; &#x2C; &lt &", "&AMP; &#44; &#x2C; &lt &", "&AMP; &#44; &#x2C; &lt &", false},
        {"a & b &amp c", "a & b &amp c", "a & b &amp c", false},
        {"trailing &", "trailing &", "trailing &", false},
        {"&&amp;", "&&", "&&", false},
        {"He said \"hi\"", "He said \"hi\"", "He said \"hi\"", false},
        {"\"Adler Hut", "\"'Adler Hut\"", "'Adler Hut", true},
        {"&quot;Adler&quot; Hut", "\"'Adler' Hut\"", "'Adler' Hut", true},
        {"\"", "\"'\"", "'", true},
        {" \"Hut\"", " \"Hut\"", " \"Hut\"", false},
        {"&amp;quot;Hut", "&quot;Hut", "&quot;Hut", false},
        {"semi; colon  ", "semi; colon  ", "semi; colon  ", false},
        {"A, B", "\"A, B\"", "A, B", true},
        {"A, \"B\"", "\"A, 'B'\"", "A, 'B'", true},
        {"&quot;Anvil&quot;, top", "\"'Anvil', top\"", "'Anvil', top", true},
        {"one\ntwo", "\"one\ntwo\"", "one\ntwo", true},
        {"say \"x\"\nnext", "\"say 'x'\nnext\"", "say 'x'\nnext", true},
    };
    for (const FieldCase& c : cases) ExpectField(c, FieldText::kAsInTheFile);
}

// A text held decoded already (a CDATA section joined it) is only quoted: its "&" are characters.
TEST(CsvField, DecodedTextIsOnlyQuoted) {
    const FieldCase cases[] = {
        {"Fish & Chips", "Fish & Chips", "Fish & Chips", false},
        {"&amp; &lt;", "&amp; &lt;", "&amp; &lt;", false},
        {"A, &quot;B\"", "\"A, &quot;B'\"", "A, &quot;B'", true},
        {"\"&amp;", "\"'&amp;\"", "'&amp;", true},
    };
    for (const FieldCase& c : cases) ExpectField(c, FieldText::kDecoded);
}

// Where a cut text ends inside an entity text: the "&" of a beginning that only an entity
// text's rest can finish.
TEST(Entities, OpenEntityStartIsTheLastAmpersandThatBeginsAnEntityText) {
    const struct {
        std::string text;
        std::size_t start;
    } cases[] = {
        {"abc&", 3},     {"abc&am", 3},  {"x&amp", 1},   {"&apos", 0},  {"&quo", 0},     {"a&l", 1},
        {"a&gt", 1},     {"&&", 1},      {"&amp;&a", 5}, {"", 0},       {"abc", 3},      {"abc&amp;", 8},
        {"a&lt;", 5},    {"&x", 2},      {"&am;", 4},    {"&AMP", 4},   {"&#38", 4},     {"&amp;", 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OpenEntityStart(c.text.data(), c.text.size()), c.start) << c.text;
    }
}

TEST(CsvField, LongestFieldFitsTheQuotedBuffer) {
    char text[kTextCapacity];
    std::memset(text, 'x', kTextLimit);
    text[500] = ',';
    text[kTextLimit] = '\0';
    QuotedField quoted;
    const char* result = CsvField(text, quoted);
    ASSERT_EQ(result, quoted.text);
    EXPECT_EQ(std::strlen(result), kTextLimit + 2);
    EXPECT_EQ(result[0], '"');
    EXPECT_EQ(result[kTextLimit + 1], '"');
}

TEST(CsvField, EachQuotedResultStaysInItsCallersBuffer) {
    char first[] = "a,b";
    char second[] = "c,d";
    QuotedField firstQuoted;
    QuotedField secondQuoted;
    const char* firstResult = CsvField(first, firstQuoted);
    const char* secondResult = CsvField(second, secondQuoted);
    EXPECT_STREQ(firstResult, "\"a,b\"");
    EXPECT_STREQ(secondResult, "\"c,d\"");
}

}  // namespace
}  // namespace wayfold
