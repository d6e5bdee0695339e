// The four verdict words against intervals, the edges of the equivalence threshold included, the
// units that would decide a change that can't be told, and the sentence that words a change.
#include "results/verdict.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(DecideVerdict, GivesTheFourWordsFromTheIntervalAndTheThreshold) {
  const struct {
    const char* what;
    std::optional<ShiftEstimate> change;
    double threshold;
    Verdict verdict;
  } cases[] = {
      {"no interval", std::nullopt, 2, Verdict::kCantTell},
      {"clearly slower", ShiftEstimate{6.1, 3.0, 9.3}, 2, Verdict::kSlower},
      {"clearly faster", ShiftEstimate{-6.1, -9.3, -3.0}, 2, Verdict::kFaster},
      {"slower, the interval just above zero", ShiftEstimate{5, 0.01, 10}, 2, Verdict::kSlower},
      {"the interval touching zero is not slower", ShiftEstimate{5, 0, 10}, 2, Verdict::kCantTell},
      {"a wide interval across zero", ShiftEstimate{29.4, -14.1, 94.9}, 2, Verdict::kCantTell},
      {"the whole interval within 2%", ShiftEstimate{0.3, -1.1, 1.5}, 2, Verdict::kNoChange},
      {"the interval's ends on the threshold", ShiftEstimate{0, -2, 2}, 2, Verdict::kNoChange},
      {"one end past the threshold", ShiftEstimate{0, -1, 2.01}, 2, Verdict::kCantTell},
      {"the other end past it", ShiftEstimate{0, -2.01, 1}, 2, Verdict::kCantTell},
      // A real change too small to matter: no change, as the equivalence test says.
      {"excludes zero, all within 2%", ShiftEstimate{1, 0.5, 1.5}, 2, Verdict::kNoChange},
      {"excludes zero, within 2%, reaching past", ShiftEstimate{1.5, 0.5, 3}, 2,
       Verdict::kCantTell},
      // Beyond the threshold needs the change itself past it, not just the interval's end.
      {"excludes zero, the change on the threshold", ShiftEstimate{2, 0.5, 3.5}, 2,
       Verdict::kCantTell},
      {"excludes zero, the change just past it", ShiftEstimate{2.01, 0.5, 3.5}, 2,
       Verdict::kSlower},
      {"a tighter threshold turns no change into can't tell", ShiftEstimate{0.3, -1.1, 1.5}, 1,
       Verdict::kCantTell},
      {"a looser one turns can't tell into no change", ShiftEstimate{0, -1, 2.5}, 3,
       Verdict::kNoChange},
  };
  for (const auto& c : cases) EXPECT_EQ(DecideVerdict(c.change, c.threshold), c.verdict) << c.what;
  EXPECT_STREQ(VerdictWord(Verdict::kFaster), "faster");
  EXPECT_STREQ(VerdictWord(Verdict::kSlower), "slower");
  EXPECT_STREQ(VerdictWord(Verdict::kNoChange), "no change");
  EXPECT_STREQ(VerdictWord(Verdict::kCantTell), "can't tell");
}

TEST(MoreUnitsToDecide, ScalesTheHalfWidthAsOneOverTheRootOfTheUnits) {
  const struct {
    const char* what;
    ShiftEstimate change;
    unsigned units;
    std::optional<unsigned> more;
  } cases[] = {
      // +6% with its low end at -6%: the lower half-width (12) must shrink to 6, a factor of 2,
      // so 4 times the units: 20 in all, 15 more.
      {"a change past the threshold", {6, -6, 18}, 5, 15},
      {"the same on the faster side", {-6, -18, 6}, 5, 15},
      // 0% in -4 to +4: both sides must come inside 2%, half the width, 4 times the units.
      {"no change to show", {0, -4, 4}, 5, 15},
      // The wider side decides: -2 to +8 around +1; the upper side (7) must come to 1.
      {"the wider side decides", {1, -2, 8}, 5, 240},
      {"a change right on the threshold", {2, -1, 5}, 5, std::nullopt},
      {"no units", {6, -6, 18}, 0, std::nullopt},
      {"nearly decided: at least one more", {6, -0.1, 12}, 5, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(MoreUnitsToDecide(c.change, c.units), c.more) << c.what;
}

TEST(ChangeSentence, WordsTheDirectionTheSameWayEverywhere) {
  const struct {
    ShiftEstimate change;
    const char* sentence;
  } cases[] = {
      {{6.1, 3.0, 9.3}, "getlines in OTHER is 6.1% slower than in this build (95% 3.0 to 9.3%)"},
      {{-6.1, -9.3, -3.0}, "getlines in OTHER is 6.1% faster than in this build (95% 3.0 to 9.3%)"},
      {{1.2, -1.5, 3.9},
       "getlines in OTHER is 1.2% slower than in this build (95% 1.5% faster to 3.9% slower)"},
      // A change that prints as 0.0 has no direction: the sentence says how close it is, and each
      // end of the interval says its own.
      {{-0.04, -1.5, 1.4},
       "getlines in OTHER is within 0.05% of its time in this build (95% 1.5% faster to 1.4% "
       "slower)"},
      {{0.03, 0.01, 0.6},
       "getlines in OTHER is within 0.05% of its time in this build (95% 0.0% to 0.6% slower)"},
      // An end that prints as 0.0 counts on the side the sentence names, without a sign of its own.
      {{2.5, -0.04, 5.1}, "getlines in OTHER is 2.5% slower than in this build (95% 0.0 to 5.1%)"},
      {{-2.5, -5.1, 0.02}, "getlines in OTHER is 2.5% faster than in this build (95% 0.0 to 5.1%)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChangeSentence("getlines", "OTHER", "this build", c.change), c.sentence);
}

}  // namespace
