// rovexctl's linear JSON reader against nlohmann's ordered parse: the same document, or none.
#include "ctljson.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Json = nlohmann::ordered_json;

struct JsonCase {
    const char* name;
    std::string text;
};

// No expected result is stored: the reference parse decides, and the words "no JSON" in a name are
// checked by nothing.
const JsonCase kCases[] = {
    {"members keep the document's order", R"({"z": 1, "a": 2, "m": {"y": 3, "b": 4}})"},
    {"a repeated key keeps its first place, with the later value", R"({"a": 1, "b": 2, "a": 3})"},
    {"a repeated object replaces the first one whole",
     R"({"data": {"x": 1, "y": 2}, "k": 0, "data": {"z": 3}})"},
    {"a repeated key in a nested object", R"({"o": {"p": [1], "q": 2, "p": {"r": null}}})"},
    {"arrays of every kind of value",
     R"([1, -2, 3.5e2, 18446744073709551615, true, false, null, "s\u0000\u00e9", [], {}, [[{"a": [{}]}]]])"},
    {"a scalar document", R"("text")"},
    {"an empty object", "{}"},
    {"blanks around everything", " \t\r\n{ \"a\" : [ 1 , 2 ] }\n"},
    {"no JSON: cut short", R"({"a": [1, 2)"},
    {"no JSON: a trailing comma", R"({"a": 1,})"},
    {"no JSON: two documents", "{} {}"},
    {"no JSON: a comment", "{} // x"},
    {"no JSON: bytes that are not UTF-8", "{\"a\": \"\xb0\xa1\"}"},
    {"no JSON: empty", ""},
};

void PrintTo(const JsonCase& c, std::ostream* out) {
    *out << c.name;
}

class LinearJsonTest : public ::testing::TestWithParam<JsonCase> {};

TEST_P(LinearJsonTest, SameDocumentAsTheOrderedParse) {
    const JsonCase& c = GetParam();
    // With false as the third argument, invalid text gives a discarded value instead of an
    // exception.
    const Json expected = Json::parse(c.text, nullptr, false);
    // A marker value that no case's text contains, to show whether a failed parse wrote to its
    // output.
    Json got = Json::array({"untouched"});
    const bool parsed = parseOrderedJson(c.text, got);
    EXPECT_EQ(parsed, !expected.is_discarded());
    if (!parsed) {
        // On failure the reader must leave the caller's document as it was, with no half-read
        // members in it.
        EXPECT_EQ(got, Json::array({"untouched"}));
        return;
    }
    EXPECT_EQ(got, expected);
    // Equal ordered documents may still differ in order: compare the text too.
    EXPECT_EQ(got.dump(), expected.dump());
}

INSTANTIATE_TEST_SUITE_P(Cases, LinearJsonTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<JsonCase>& param) {
                             return "case" + std::to_string(param.index);
                         });

// Many members, half of them given twice: the document of the ordered parse.
TEST(LinearJson, ManyMembersGivenTwice) {
    std::string text = "{";
    // The keys run from k0 to k1499 twice. For example, k0 is given 0 and later 1500, so it must
    // stay first and hold 1500.
    for (int i = 0; i < 3000; ++i)
        text += std::string(i ? ", " : "") + "\"k" + std::to_string(i % 1500) +
                "\": " + std::to_string(i);
    text += "}";
    Json got;
    ASSERT_TRUE(parseOrderedJson(text, got));
    EXPECT_EQ(got.size(), 1500u);
    // Comparing the text checks the order of the members as well as their values.
    EXPECT_EQ(got.dump(), Json::parse(text).dump());
}

} // namespace
