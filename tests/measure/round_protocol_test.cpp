// The lines of paired rounds as the parent and the child read them: every message that is not
// exactly one of the protocol is refused with its reason, and what is written reads back.
#include "measure/round_protocol.h"

#include <gtest/gtest.h>

namespace {

TEST(RoundProtocol, HelloReadsBackAndRefusesOtherLines) {
  std::vector<ServedRoutine> routines;
  std::string reason;
  // What HelloLine writes must come back through ParseHello in the same order, each name with its
  // own calls per round trip of the text.
  ASSERT_TRUE(ParseHello(HelloLine({{"getlines", 2000}, {"ByteLoopCrLf", 100}}), routines, reason));
  ASSERT_EQ(routines.size(), 2u);
  EXPECT_EQ(routines[1].name, "ByteLoopCrLf");
  EXPECT_EQ(routines[1].calls, 100u);
  // The reason tells how far a line got. A wrong first word fails as no hello, a 2 after it as
  // another version, and the rest in the list: two routines announced but one given, none at all,
  // zero calls, an empty name between two spaces, or a space left at the end.
  const struct {
    const char* line;
    const char* reason;
  } cases[] = {
      {"", "its first line is not a paired-rounds hello"},
      {"linebench 1.1.0", "its first line is not a paired-rounds hello"},
      {"linebench-rounds 2 1 getlines 2000", "it speaks another version of paired rounds"},
      {"linebench-rounds 1 2 getlines 2000", "its hello does not list its routines"},
      {"linebench-rounds 1 0", "its hello does not list its routines"},
      {"linebench-rounds 1 1 getlines 0", "its hello does not list its routines"},
      {"linebench-rounds 1 1  2000", "its hello does not list its routines"},
      {"linebench-rounds 1 1 getlines 2000 ", "its hello does not list its routines"},
  };
  // The vector and the reason are reused from the parse that succeeded, so each refusal has to
  // write its own reason over the last one.
  for (const auto& c : cases) {
    EXPECT_FALSE(ParseHello(c.line, routines, reason)) << c.line;
    EXPECT_EQ(reason, c.reason) << c.line;
  }
}

TEST(RoundProtocol, RequestIsAPermutationOfTheRoutines) {
  RoundRequest request;
  std::string reason;
  // The 3 is the number of routines, so the order must hold each of the indexes 0, 1 and 2 once.
  ASSERT_TRUE(ParseRequest(RequestLine({77, {2, 0, 1}}), 3, request, reason));
  EXPECT_EQ(request.seed, 77u);
  EXPECT_EQ(request.order, (std::vector<uint32_t>{2, 0, 1}));
  // The last line's seed is 2 to the 32nd, one past the largest 32-bit value: it must be refused,
  // not wrapped to 0.
  const char* refused[] = {
      "round 77 2 0",      // too few
      "round 77 2 0 1 0",  // too many
      "round 77 2 0 0",    // one twice
      "round 77 2 0 3",    // out of range
      "round -1 2 0 1",    // a sign
      "round 77 02 0 1",   // a leading zero
      "figures 77 2 0 1",  // another message
      "round 4294967296 2 0 1",
  };
  for (const char* line : refused) EXPECT_FALSE(ParseRequest(line, 3, request, reason)) << line;
}

TEST(RoundProtocol, AnswerMustBeTheFiguresOfTheRoundAsked) {
  std::vector<RoutineFigure> figures;
  std::string reason;
  // The 9 ties the answer to its round and the 2 is the number of routines expected, each giving
  // three fields: cycles, a migrated flag and a count.
  ASSERT_TRUE(ParseAnswer(AnswerLine(9, {{30200, false, 9980}, {615000, true, 9980}}), 9, 2,
                          figures, reason));
  EXPECT_EQ(figures[0].cyclesPerCall, 30200);
  EXPECT_TRUE(figures[1].migrated);
  EXPECT_EQ(figures[1].count, 9980u);
  // Fields are held to their exact form: a flag of 2 is neither 0 nor 1, and 6.5e5 is refused
  // although it is a whole number.
  const struct {
    const char* line;
    const char* reason;
  } cases[] = {
      {"\x01garbage", "not a round's figures"},
      {"figures", "not a round's figures"},
      {"figures 8 30200 0 9980 615000 1 9980",
       "the figures of another round than the one asked for"},
      {"figures 9 30200 0 9980", "the figures of another number of routines"},
      {"figures 9 30200 2 9980 615000 1 9980", "figures that are not numbers"},
      {"figures 9 30200 0 9980 6.5e5 1 9980", "figures that are not numbers"},
      {"figures 9 30200 0 9980 615000 1 -1", "figures that are not numbers"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(ParseAnswer(c.line, 9, 2, figures, reason)) << c.line;
    EXPECT_EQ(reason, c.reason) << c.line;
  }
}

}  // namespace
