#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ProcessContext/Redaction.h"
#include "ProcessContext/RedactionPatterns.h"
#include "ProcessContext/UTF8Text.h"

namespace quorvane {
namespace {

const std::string R(kRedactedText);
const std::string kToken20 = "aaaaaaaaaaaaaaaaaaaa";

struct TextCase {
  std::string name;
  std::string input;
  std::string expected;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class Redact : public ::testing::TestWithParam<TextCase> {};

TEST_P(Redact, ReplacesExactlyTheSecrets) {
  EXPECT_EQ(redact(GetParam().input), GetParam().expected);
  // The fast patterns and the patterns as written agree.
  EXPECT_EQ(applyRedactionPatterns(repairUTF8(GetParam().input), literalRedactionPatterns()),
            GetParam().expected);
}

// Non-ASCII cases pin down where ICU, whose patterns these are, differs from PCRE2's defaults:
// white space (U+0085), full case folding (ß), simple folding (K, ſ, not İ), and \b, which skips
// combining marks and never holds before one or before a format character.
INSTANTIATE_TEST_SUITE_P(
    Cases, Redact,
    ::testing::Values(
        TextCase{"UrlCredentials", "ssh://user:pw@host/repo", "ssh://" + R + "@host/repo"},
        TextCase{"UrlSchemeAfterDigits", "1git+ssh://me@h", "1git+ssh://" + R + "@h"},
        TextCase{"UrlSchemeCaseKept", "HTTPS://u@h", "HTTPS://" + R + "@h"},
        TextCase{"UrlNoBreakSpaceEndsUser", "ssh://us\u00A0er@host", "ssh://us\u00A0er@host"},
        TextCase{"UrlSlashBeforeAt", "https://example.com/a@b", "https://example.com/a@b"},
        TextCase{"FlagAssignment", "--api-key=abc123", "--api-key=" + R},
        TextCase{"EnvironmentAssignment", "API_TOKEN=xyz", "API_TOKEN=" + R},
        TextCase{"WholeNameKept", "my-secret-name=v w", "my-secret-name=" + R + " w"},
        TextCase{"EmptyValueLeft", "password= x", "password= x"},
        TextCase{"KelvinSignFoldsToK", "to\u212Aen=v", "to\u212Aen=" + R},
        TextCase{"LongSFoldsToS", "\u017Fecret=v", "\u017Fecret=" + R},
        TextCase{"SharpSSpellsSs", "pa\u00DFword=hunter2", "pa\u00DFword=" + R},
        TextCase{"CapitalSharpSSpellsSs", "X_PA\u1E9EWD=1", "X_PA\u1E9EWD=" + R},
        TextCase{"SharpSOutsideKeyword", "token\u00DF=v", "token\u00DF=v"},
        TextCase{"DottedCapitalIIsNotI", "ap\u0130key=v", "ap\u0130key=v"},
        TextCase{"NextLineEndsValue", "token=abc\u0085def", "token=" + R + "\u0085def"},
        TextCase{"AuthorizationHeader", "Authorization: Bearer abc.def",
                 "Authorization: Bearer " + R},
        TextCase{"AuthorizationNextLine", "authorization:\u0085basic\u0085abc",
                 "authorization:\u0085basic\u0085" + R},
        TextCase{"GitHubToken", "x ghp_" + kToken20 + " y", "x " + R + " y"},
        TextCase{"TokenGluedToLetter", "xghp_" + kToken20, "xghp_" + kToken20},
        TextCase{"MarkAfterSpaceIsNoWord", " \u0301ghp_" + kToken20, " \u0301" + R},
        TextCase{"MarkAfterLetterIsWord", "\u00E9\u0301ghp_" + kToken20,
                 "\u00E9\u0301ghp_" + kToken20},
        TextCase{"NoBoundaryBeforeMark", "ghp_" + kToken20 + "a\u0301",
                 "ghp_" + kToken20 + "a\u0301"},
        TextCase{"NoBoundaryBeforeFormat", "ghp_" + kToken20 + "\u00AD",
                 "ghp_" + kToken20 + "\u00AD"},
        TextCase{"BacktracksToBoundary", "glpat-" + kToken20 + "-\u00E9", R + "\u00E9"},
        TextCase{"AwsKeyId", "AKIAABCDEFGHIJKLMNOP", R},
        TextCase{"AwsKeyIdTooLong", "AKIAABCDEFGHIJKLMNOPQ", "AKIAABCDEFGHIJKLMNOPQ"},
        TextCase{"Blob40", std::string(40, 'A') + "==", R},
        TextCase{"Blob40ThirdPadding", std::string(40, 'A') + "===", R + "="},
        TextCase{"Blob39", std::string(39, 'A'), std::string(39, 'A')},
        TextCase{"UrlBeforeAssignment", "https://u:token=abc@host", "https://" + R + "@host"},
        TextCase{"NotUTF8", "\xFFtoken=a", "\uFFFDtoken=" + R}));

struct ArgumentsCase {
  std::string name;
  std::vector<std::string> input;
  std::vector<std::string> expected;
};

void PrintTo(const ArgumentsCase& c, std::ostream* out) { *out << c.name; }

std::vector<std::string> numbered(int count) {
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back("a" + std::to_string(i));
  return arguments;
}

std::vector<std::string> plus(std::vector<std::string> list, std::string last) {
  list.push_back(std::move(last));
  return list;
}

std::string repeated(std::string_view unit, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += unit;
  return text;
}

class RedactArgumentList : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(RedactArgumentList, BoundsAndRedacts) {
  EXPECT_EQ(redactArguments(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RedactArgumentList,
    ::testing::Values(
        ArgumentsCase{"ValueAfterFlag", {"git", "--token", "abc"}, {"git", "--token", R}},
        ArgumentsCase{"HeaderAfterH", {"curl", "-H", "X-Note: hello"}, {"curl", "-H", R}},
        ArgumentsCase{"FlagAsValueOfFlag", {"--token", "--password", "x"}, {"--token", R, "x"}},
        ArgumentsCase{"FinalFlagStays", {"a", "--token"}, {"a", "--token"}},
        ArgumentsCase{"FlagIsExact", {"--tokens", "abc"}, {"--tokens", "abc"}},
        ArgumentsCase{"EachArgumentRedacted",
                      {"ssh://u:p@h", "API_TOKEN=1"},
                      {"ssh://" + R + "@h", "API_TOKEN=" + R}},
        ArgumentsCase{"TwentyFour", numbered(24), numbered(24)},
        ArgumentsCase{"TwentyFive", numbered(25), plus(numbered(24), "\u2026 (+1)")},
        ArgumentsCase{"Thirty", numbered(30), plus(numbered(24), "\u2026 (+6)")},
        ArgumentsCase{
            "CutAt200Characters", {repeated("word ", 60)}, {repeated("word ", 40) + "\u2026"}},
        ArgumentsCase{
            "CutCountsCodePoints", {repeated("\u00E9", 300)}, {repeated("\u00E9", 200) + "\u2026"}},
        ArgumentsCase{"Exactly200Kept", {repeated("ab ", 66) + "ab"}, {repeated("ab ", 66) + "ab"}},
        ArgumentsCase{"RedactedBeforeCut", {std::string(300, 'A')}, {R}}));

// The fast patterns against the patterns as written, over texts made of the fragments that the
// patterns turn on; a fixed seed keeps the cases the same on every run.
TEST(RedactionPatterns, FastFormsAgreeWithPatternsAsWritten) {
  const std::vector<std::string> fragments = {"a",      "Z",
                                              "0",      "_",
                                              "-",      "+",
                                              ".",      "=",
                                              "==",     "://",
                                              "@",      "/",
                                              " ",      "\u00A0",
                                              "\u0085", "token",
                                              "pa",     "ss",
                                              "\u00DF", "\u1E9E",
                                              "word",   "wd",
                                              "api",    "key",
                                              "auth",   "authorization:",
                                              "bearer", "ghp_",
                                              "sk-",    "\u0301",
                                              "\u00E9", "\u212A",
                                              "\u017F", "AAAAAAAAAAAAAAAAAAAA",
                                              "\u00AD"};
  std::mt19937 random(20240611);
  for (int sample = 0; sample < 4000; ++sample) {
    std::string text;
    int length = 1 + static_cast<int>(random() % 24);
    for (int i = 0; i < length; ++i) text += fragments[random() % fragments.size()];
    ASSERT_EQ(applyRedactionPatterns(text, redactionPatterns()),
              applyRedactionPatterns(text, literalRedactionPatterns()))
        << "text: " << text;
  }
}

struct RepairCase {
  std::string name;
  std::string bytes;
  std::string expected;
};

void PrintTo(const RepairCase& c, std::ostream* out) { *out << c.name; }

class RepairUTF8 : public ::testing::TestWithParam<RepairCase> {};

TEST_P(RepairUTF8, ReplacesEachMaximalSubpart) {
  EXPECT_EQ(repairUTF8(GetParam().bytes), GetParam().expected);
  EXPECT_EQ(isValidUTF8(GetParam().bytes), GetParam().bytes == GetParam().expected);
}

const std::string F = "\uFFFD";

INSTANTIATE_TEST_SUITE_P(Cases, RepairUTF8,
                         ::testing::Values(RepairCase{"WellFormed", "a\u00E9\u20AC\U0001F600",
                                                      "a\u00E9\u20AC\U0001F600"},
                                           RepairCase{"LoneContinuation", "\x80x", F + "x"},
                                           RepairCase{"TruncatedThreeByte", "\xE2\x82x", F + "x"},
                                           RepairCase{"TruncatedFourByteAtEnd", "\xF0\x9F\x98", F},
                                           RepairCase{"Overlong", "\xC0\xAF", F + F},
                                           RepairCase{"Surrogate", "\xED\xA0\x80", F + F + F},
                                           RepairCase{"PastMaximum", "\xF4\x90\x80\x80",
                                                      F + F + F + F},
                                           RepairCase{"InvalidLead", "\xFF\xFE", F + F}));

}  // namespace
}  // namespace quorvane
