// The four rows of the contestant list, and each row's routine at every placement. A routine that
// takes no length counts the loaded sample and so never runs on the built-in texts; getlines needs
// an aligned start and so skips text A.
#include "harness/contestants.h"

#include "code_sizes.h"  // generated from the compiled counters
#include "counters/counters.h"
#include "counters/placements.h"

const Contestant kContestants[] = {
    {"orenv_CountFileLines", nullptr, orenv_CountFileLines, "Oren Vastik=", false, false,
     "Oren Vastik =       ", code_size::orenv_CountFileLines,
     "orenv_CountFileLines (Oren Vastik):"},
    {"getlinesQX", getlinesQX, nullptr, "qx1994=      ", true, true,
     "getlinesQX =         ", code_size::getlinesQX, "getlinesQX: (qx1994)"},
    {"getlines", getlines, nullptr, "Ravik=      ", false, true,
     "getlines Ravik =", code_size::getlines, "getlines (Ravik):"},
    {"CompteurLignes", CompteurLignes, nullptr, "RienDeNeuf=", true, true,
     "CompteurLignes =", code_size::CompteurLignes, "CompteurLignes: (RienDeNeuf)"},
};

const size_t kContestantCount = sizeof kContestants / sizeof kContestants[0];

// A row of placements: the routine itself, then its copies 1 to 3.
#define LINEBENCH_WITH_LENGTH(name)                                \
  {                                                                \
    {name, nullptr}, {name##_p1, nullptr}, {name##_p2, nullptr}, { \
      name##_p3, nullptr                                           \
    }                                                              \
  }
#define LINEBENCH_OF_SAMPLE(name)                                  \
  {                                                                \
    {nullptr, name}, {nullptr, name##_p1}, {nullptr, name##_p2}, { \
      nullptr, name##_p3                                           \
    }                                                              \
  }
static_assert(kPlacements == 4, "a row names the routine and its three copies");

const PlacedContestant kContestantPlacements[][kPlacements] = {
    LINEBENCH_OF_SAMPLE(orenv_CountFileLines),
    LINEBENCH_WITH_LENGTH(getlinesQX),
    LINEBENCH_WITH_LENGTH(getlines),
    LINEBENCH_WITH_LENGTH(CompteurLignes),
};
