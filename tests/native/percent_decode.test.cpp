/*
 * Pins down how percent-encoded text becomes valid UTF-8 and how raw bytes are judged and
 * repaired. Escapes turn into bytes first, and bytes that form no character come out as U+FFFD,
 * one for each maximal bad subpart. The later tests hold utf8_lossy and is_utf8 to the same rule
 * and to each other: is_utf8 must say yes exactly where utf8_lossy changes nothing.
 */
#include <gtest/gtest.h>

#include <string>

#include "lib/utf8_check.h"
#include "lib/percent_decode.h"

namespace quillet {
namespace {

const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD

// The label also becomes the test's name, so two labels must still differ once their spaces and
// signs have turned into underscores. The texts are std::string so that a NUL byte counts as
// content.
struct DecodeCase {
  const char* label;
  std::string encoded;
  std::string decoded;
};

// GoogleTest finds this by argument lookup and prints the label instead of dumping the struct's
// raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.label; }

class UrlencodingDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(UrlencodingDecode, DecodesAsTheHeaderRuleSays) {
  EXPECT_EQ(urlencoding_decode(GetParam().encoded), GetParam().decoded) << GetParam().label;
}

// A malformed escape is no error: its percent sign stays and reading goes on right behind it, so
// "%%41" gives "%" and then "A". For replacements, E2 82 is a good start cut short and gives one
// mark, while in E0 80 AF the 80 may not follow E0, so the three bytes give one mark each.
INSTANTIATE_TEST_SUITE_P(
    Cases, UrlencodingDecode,
    ::testing::Values(
        DecodeCase{"both digit cases", "%2Fa%2fb", "/a/b"}, DecodeCase{"lone percent at the end", "100%", "100%"},
        DecodeCase{"one digit at the end", "ab%4", "ab%4"}, DecodeCase{"percent before an escape", "%%41", "%A"},
        DecodeCase{"sign after percent", "%+F", "%+F"}, DecodeCase{"bad first digit", "%G1", "%G1"},
        DecodeCase{"bad second digit", "%4G", "%4G"}, DecodeCase{"plus stays plus", "a+b", "a+b"},
        DecodeCase{"two-byte letter", "%C3%A9", "\xC3\xA9"}, DecodeCase{"euro sign", "%E2%82%AC", "\xE2\x82\xAC"},
        DecodeCase{"four-byte emoji", "%F0%9F%98%80", "\xF0\x9F\x98\x80"},
        DecodeCase{"NUL byte", "%00", std::string(1, '\0')}, DecodeCase{"empty", "", ""},
        DecodeCase{"truncated two-byte", "%C3", kBad},
        DecodeCase{"truncated three-byte is one subpart", "%E2%82", kBad},
        DecodeCase{"truncated four-byte is one subpart", "x%F0%9F%98y", "x" + kBad + "y"},
        DecodeCase{"lead then ASCII", "%E2%28%A1", kBad + "(" + kBad},
        DecodeCase{"overlong two-byte", "%C0%AF", kBad + kBad},
        DecodeCase{"overlong three-byte", "%E0%80%AF", kBad + kBad + kBad},
        DecodeCase{"surrogate", "%ED%A0%80", kBad + kBad + kBad},
        DecodeCase{"above U+10FFFF", "%F4%90%80%80", kBad + kBad + kBad + kBad},
        DecodeCase{"FF byte", "%FF.pdf", kBad + ".pdf"}, DecodeCase{"lone continuation", "%80%80", kBad + kBad},
        DecodeCase{"raw non-ASCII passes through", "\xC3\xA9", "\xC3\xA9"}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores. The cast matters because isalnum
      // is undefined for negative char values, which bytes above 7F can be.
      std::string name;
      for (const char c : std::string(info.param.label)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(Utf8Lossy, KeepsValidTextAndReplacesEachMaximalBadSubpart) {
  EXPECT_EQ(utf8_lossy("Tagebuch \xC3\xBC ok"), "Tagebuch \xC3\xBC ok");
  // F1 80 80 is a valid prefix cut short by "A"; E1 80 is cut short by the end.
  EXPECT_EQ(utf8_lossy("\xF1\x80\x80"
                       "A\xE1\x80"),
            kBad + "A" + kBad);
  // F5 can start no character, so it is replaced alone, and the 80 behind it is then a stray
  // continuation byte with a mark of its own.
  EXPECT_EQ(utf8_lossy("\xF5\x80"), kBad + kBad);
}

TEST(IsUtf8, AcceptsExactlyWhatUtf8LossyLeavesAlone) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {std::string("a\0b", 3), true},
      {"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
      {"\xED\x9F\xBF\xF4\x8F\xBF\xBF", true},  // last before the surrogates; U+10FFFF
      {"ok\xC3", false},                       // cut short by the end
      {"\xF1\x80\x80"
       "A",
       false},              // cut short by ASCII
      {"\xC0\xAF", false},  // overlong
      {"\xE0\x80\xAF", false},
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\x80", false},
      {"\xFF", false},
  };
  for (const auto& [bytes, valid] : cases) {
    EXPECT_EQ(is_utf8(bytes), valid) << bytes;
    EXPECT_EQ(utf8_lossy(bytes) == bytes, valid) << bytes;
  }
}

// ASCII runs are read eight bytes at a time: a character anywhere across
// or after such a block is still judged as it is.
TEST(IsUtf8, JudgesACharacterWhereverItSitsInALongAsciiRun) {
  const std::pair<std::string, bool> inserts[] = {
      {"\xC3\xA9", true}, {"\xE2\x82\xAC", true}, {"\xF0\x9F\x98\x80", true},
      {"\xC3", false},    {"\x80", false},        {"\xE2\x82", false},
  };
  // Up to 17 leading letters move the insert through every offset of an 8-byte block and past two
  // whole blocks. With 7 in front, the euro sign fills bytes 7 to 9 and straddles the first
  // boundary. With 0 behind it the insert ends the text; 7 and 9 lie on either side of a full
  // block.
  for (std::size_t before = 0; before <= 17; ++before) {
    for (const std::size_t after : {0, 1, 7, 9}) {
      for (const auto& [insert, valid] : inserts) {
        const std::string text = std::string(before, 'a') + insert + std::string(after, 'b');
        EXPECT_EQ(is_utf8(text), valid) << before << " + " << insert.size() << " + " << after;
      }
    }
  }
}

}  // namespace
}  // namespace quillet
