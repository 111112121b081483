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
    for (const FieldCase& c : cases) {
        char text[1024];
        std::snprintf(text, sizeof text, "%s", c.captured.c_str());
        std::size_t length = 0;
        QuotedField quoted;
        char* result = CsvField(text, quoted, length);
        EXPECT_EQ(std::string(result), c.field) << c.captured;
        EXPECT_EQ(length, c.field.size()) << c.captured;
        EXPECT_EQ(std::string(text), c.decoded) << c.captured;
        EXPECT_EQ(result == quoted.text, c.quoted) << c.captured;
        if (!c.quoted) {
            EXPECT_EQ(result, text) << c.captured;
        }
    }
}

// The content of a CDATA section, written so that decoding gives it back as it stands.
TEST(CsvField, LiteralTextComesBackFromTheDecoding) {
    struct Case {
        std::string literal;
        std::size_t room;
        std::string escaped;
    } cases[] = {
        {"no ampersand", 20, "no ampersand"},
        {"&amp; & &lt", 40, "&amp;amp; &amp; &amp;lt"},
        {"&&", 10, "&amp;&amp;"},
        {"ab&", 6, "ab&amp"},   // cut at the room, like any text
        {"ab&cd", 2, "ab"},
        {"&", 0, ""},
    };
    for (const Case& c : cases) {
        char text[64];
        std::memset(text, '#', sizeof text);
        std::memcpy(text, c.literal.data(), c.literal.size());
        const std::size_t length = EscapeLiteralText(text, c.literal.size(), c.room);
        EXPECT_EQ(std::string(text, length), c.escaped) << c.literal;
        EXPECT_EQ(text[std::max(c.room, c.literal.size())], '#') << c.literal << ": nothing written past the room";
        if (length == c.literal.size() + 4 * static_cast<std::size_t>(std::count(c.literal.begin(), c.literal.end(), '&'))) {
            text[length] = '\0';
            QuotedField quoted;
            EXPECT_EQ(std::string(CsvField(text, quoted)), c.literal) << c.literal;
        }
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
