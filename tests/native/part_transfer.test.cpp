/*
 * Checks the bookkeeping that brings a request body in, and sends an answer out, in numbered
 * parts. On the way in, arrive announces a part and take then hands over its bytes; the call from
 * part 0 is kept and comes back with the joined bytes once the last part is taken. On the way out,
 * hold returns a token and part cuts slices from the held body under it. The counts from uploads()
 * and downloads() show whether a finished or dropped transfer left anything behind.
 */
#include "lib/part_transfer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "lib/request_body.h"
#include "test_support.h"

namespace quillet {
namespace {

using test_support::spin_until;

RawBody bytes_of(const std::string& text) { return RawBody(text.begin(), text.end()); }

// The index counts from 0 and must stay below the count, so "24/25" is the last of 25 parts while
// "3/3" is refused, and "0/0" has no index that could fit. The long count is about 10^20, more
// than 64 bits hold, and has to be refused instead of wrapping to a small number.
TEST(PartNumber, ReadsOnlyAPlainIndexBelowItsCount) {
  struct Case {
    const char* text;
    std::optional<std::pair<std::size_t, std::size_t>> expected;
  };
  const Case cases[] = {
      {"0/1", std::pair<std::size_t, std::size_t>{0, 1}},
      {"24/25", std::pair<std::size_t, std::size_t>{24, 25}},
      {"3/3", std::nullopt},
      {"0/0", std::nullopt},
      {"-1/3", std::nullopt},
      {"+1/3", std::nullopt},
      {" 1/3", std::nullopt},
      {"1/3 ", std::nullopt},
      {"1/3/4", std::nullopt},
      {"1/", std::nullopt},
      {"/3", std::nullopt},
      {"13", std::nullopt},
      {"1/99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto part = parse_part_number(c.text);
    // Stops the test on a mismatch, so the dereference of c.expected below is reached only when
    // both sides hold a value.
    ASSERT_EQ(part.has_value(), c.expected.has_value()) << c.text;
    if (part) {
      EXPECT_EQ(std::make_pair(part->index, part->count), *c.expected) << c.text;
    }
  }
  // An empty body still travels as one part. A body of exactly one part's size is not followed by
  // an empty second part; one byte more opens it.
  EXPECT_EQ(part_count(0), 1u);
  EXPECT_EQ(part_count(kTransferPartBytes), 1u);
  EXPECT_EQ(part_count(kTransferPartBytes + 1), 2u);
}

TEST(PartTransfers, AnUploadEndsWithTheWholeBodyAndTheFirstPartsCall) {
  PartTransfers parts;
  CommandRequest first{"write_file_at", {}, {{"x-path", "%2Fd%2Fa.diary"}}};
  ASSERT_TRUE(parts.arrive("u", {0, 3}, first, {}));
  // Later parts carry only what names them.
  ASSERT_TRUE(parts.arrive("u", {1, 3}, CommandRequest{"write_file_at", {}, {}}, {}));
  ASSERT_TRUE(parts.arrive("u", {2, 3}, CommandRequest{"write_file_at", {}, {}}, {}));
  // The three parts have arrived before the first bytes are taken, so arrivals and bytes advance
  // separately, each in its own order.
  EXPECT_FALSE(parts.take("u", {0, 3}, bytes_of("ab"), 100).finished);
  EXPECT_FALSE(parts.take("u", {1, 3}, bytes_of("cd"), 100).finished);
  auto taken = parts.take("u", {2, 3}, bytes_of("e"), 100);
  ASSERT_TRUE(taken.finished);
  EXPECT_FALSE(taken.error);
  EXPECT_EQ(taken.finished->bytes, bytes_of("abcde"));
  // Only part 0 carried this header, so finding it shows whose call was kept. The value is still
  // percent-encoded, just as it arrived.
  EXPECT_EQ(taken.finished->call.header("x-path"), "%2Fd%2Fa.diary");
  EXPECT_EQ(parts.uploads(), 0u);
}

TEST(PartTransfers, APartOutOfTurnOrPastTheLimitDropsTheUpload) {
  {
    PartTransfers parts;  // a part skipped on its way in
    ASSERT_TRUE(parts.arrive("u", {0, 3}, {}, {}));
    // Part 1 is due, so part 2 is refused and the whole upload goes with it. The bytes of part 0,
    // which had been let in, then find no upload and get the broken-transfer text.
    EXPECT_FALSE(parts.arrive("u", {2, 3}, {}, {}));
    EXPECT_EQ(parts.uploads(), 0u);
    EXPECT_EQ(parts.take("u", {0, 3}, bytes_of("a"), 100).error, kTransferBrokenText);
  }
  {
    PartTransfers parts;  // a count that changes
    ASSERT_TRUE(parts.arrive("u", {0, 3}, {}, {}));
    EXPECT_FALSE(parts.arrive("u", {1, 4}, {}, {}));
    EXPECT_EQ(parts.uploads(), 0u);
  }
  {
    PartTransfers parts;  // a second start under a name in use
    ASSERT_TRUE(parts.arrive("u", {0, 2}, {}, {}));
    EXPECT_FALSE(parts.arrive("u", {0, 2}, {}, {}));
    // The refused second start takes the first upload down too, rather than leaving it to go on.
    EXPECT_EQ(parts.uploads(), 0u);
  }
  {
    PartTransfers parts;  // an unknown upload
    EXPECT_FALSE(parts.arrive("nobody", {1, 2}, {}, {}));
    EXPECT_EQ(parts.take("nobody", {1, 2}, bytes_of("a"), 100).error, kTransferBrokenText);
  }
  {
    PartTransfers parts;  // more than the limit in all
    ASSERT_TRUE(parts.arrive("u", {0, 2}, {}, {}));
    ASSERT_TRUE(parts.arrive("u", {1, 2}, {}, {}));
    EXPECT_FALSE(parts.take("u", {0, 2}, bytes_of("abc"), 5).error);
    // The limit holds for the sum of the parts: 3 bytes fit into 5, but 3 + 3 = 6 do not, although
    // neither part is too long by itself.
    EXPECT_EQ(parts.take("u", {1, 2}, bytes_of("def"), 5).error, kBodyTooLargeText);
    EXPECT_EQ(parts.uploads(), 0u);
  }
}

// An upload holds its place in the command order from its first part; one
// that is given up lets the calls behind it run.
TEST(PartTransfers, AnUploadThatGoesGivesUpItsPlace) {
  for (bool cleared : {false, true}) {
    CommandRunner runner;
    PartTransfers parts;
    // The place under "k" is taken before the next call is queued under the same key, so that call
    // has to wait for the upload.
    ASSERT_TRUE(parts.arrive("u", {0, 2}, {}, runner.take_place(std::string("k"))));
    std::optional<CommandAnswer> behind;
    runner.run_blocking(
        "k", [] { return CommandAnswer::success("behind"); }, [&](CommandAnswer a) { behind = std::move(a); });
    // A call that keeps no order runs meanwhile; the held one does not.
    bool free = false;
    runner.run_blocking(
        "", [] { return CommandAnswer::success(nullptr); }, [&](CommandAnswer) { free = true; });
    // Waiting for the unordered call gives the runner time to work, so an empty `behind`
    // afterwards means held back and not merely too early to tell.
    ASSERT_TRUE(spin_until([&] { return free; }));
    EXPECT_FALSE(behind.has_value());
    if (cleared) parts.clear();
    else parts.drop("u");
    ASSERT_TRUE(spin_until([&] { return behind.has_value(); }));
    EXPECT_EQ(behind->value, "behind");
  }
}

TEST(PartTransfers, AHeldAnswerIsHandedOutPartByPartAndThenLetGo) {
  PartTransfers parts;
  // Two full parts and a tail of 7 bytes make three parts, at offsets 0, one part and two parts.
  auto body = std::make_shared<const std::string>(2 * kTransferPartBytes + 7, 'x');
  const std::string token = parts.hold(Download{body, 200, "text/plain; charset=utf-8", 3});
  // Holding the same body again gives a second token. That one is never read to its end, so it is
  // the one download still counted further down.
  EXPECT_NE(parts.hold(Download{body, 200, "text/plain", 3}), token);
  EXPECT_FALSE(parts.part(token, 3));
  EXPECT_FALSE(parts.part("d999", 1));
  // Part 1 is asked for first and part 0 never is: parts may be fetched in any order, and it is
  // handing out the last one that lets the answer go.
  const auto second = parts.part(token, 1);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->offset, kTransferPartBytes);
  EXPECT_EQ(second->length, kTransferPartBytes);
  EXPECT_EQ(second->download.type, "text/plain; charset=utf-8");
  const auto last = parts.part(token, 2);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->offset, 2 * kTransferPartBytes);
  EXPECT_EQ(last->length, 7u);
  EXPECT_FALSE(parts.part(token, 1));  // gone with its last part
  EXPECT_EQ(parts.downloads(), 1u);
  parts.clear();
  EXPECT_EQ(parts.downloads(), 0u);
}

}  // namespace
}  // namespace quillet
