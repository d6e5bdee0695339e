// The verdict on a change between two sets of measurements, in four words, from the change's 95%
// interval and an equivalence threshold: the one rule that --against, --compare, the summary and
// every output file use, with the sentence that states the change's direction the same way
// everywhere. Pure functions; the intervals come from stats/ (paired_rounds.h between pairs of
// live builds, between_processes.h between sets of processes).
#pragma once

#include <optional>
#include <string>

#include "stats/statistics.h"

// faster / slower: the change is real and matters; no change: it is shown to be smaller than the
// threshold (an equivalence test); can't tell: the interval allows both a change that matters
// and none, or there is no interval at all.
enum class Verdict { kFaster, kSlower, kNoChange, kCantTell };

// The equivalence threshold, in percent of the time per call: a change within it either way is no
// change, since a build's layout alone moves figures that much.
constexpr double kEquivalencePercent = 2;

// The verdict on a change in time per call (lower is better), T = thresholdPercent:
//   slower      the interval excludes zero (low > 0) and the change is beyond T (percent > T);
//   faster      the same on the other side (high < 0 and percent < -T);
//   no change   the whole interval lies within [-T, T], its ends included: a change that is
//               certainly there but certainly smaller than T is no change too;
//   can't tell  anything else (an interval that holds zero and reaches past T, or one that
//               excludes zero while the change lies within T but the interval does not), and
//               no interval.
// The four cases do not overlap: slower needs percent > T, no change high <= T, and
// percent <= high.
Verdict DecideVerdict(const std::optional<ShiftEstimate>& change,
                      double thresholdPercent = kEquivalencePercent);

// "faster", "slower", "no change", "can't tell": the same words on the console and in the files.
const char* VerdictWord(Verdict verdict);

// For a change that can't be told from `units` units of replication (pairs or processes per
// side): about how many more would decide it, if the interval's half-widths shrink as
// 1/sqrt(units) around the same change. With the change beyond T, the side of the interval
// towards zero must pass zero; within T, both sides must come inside T. None when the change sits
// exactly on T (no number of units decides it) or units is 0.
std::optional<unsigned> MoreUnitsToDecide(const ShiftEstimate& change, unsigned units,
                                          double thresholdPercent = kEquivalencePercent);

// The change as a sentence, one wording of direction everywhere: "getlines in OTHER is 6.1%
// slower than in this build (95% 3.0 to 9.3%)". changedName is the side whose change is told
// (the new run, the other build), baseName the side it is told against; percentages are of the
// time per call, and an interval that holds zero reads "(95% 1.5% faster to 3.9% slower)". A
// change that prints as 0.0 reads "is within 0.05% of its time in this build", its interval's
// ends each with its direction.
std::string ChangeSentence(const std::string& routine, const std::string& changedName,
                           const std::string& baseName, const ShiftEstimate& change);
