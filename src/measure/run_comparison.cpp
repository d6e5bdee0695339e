// The comparison's checks and its figures: the refusals go out through the command line's
// refusal, since each names an option's value that cannot be used.
#include "measure/run_comparison.h"

#include <cstdint>

#include "platform/platform.h"
#include "results/figures.h"

namespace {

// Why the saved run cannot be compared with the chosen sample, told before it is loaded; empty
// when it can, or when the sample's size cannot be asked (the loader then says why).
std::string MismatchBeforeLoading(const SavedRun& saved, const SampleChoice& sample) {
  // A cut's size is known once the sample is loaded and cut: CheckLoadedSample checks it.
  if (sample.cutTo != 0) return "";
  const std::optional<uint64_t> size = SampleSizeBeforeLoading(sample);
  if (!size) return "";
  // The bytes are read only for a sample of the saved size: another size is refused as it is.
  const std::optional<SampleFacts> facts =
      *size == saved.sampleSize ? SampleFactsBeforeLoading(sample) : std::nullopt;
  return SampleMismatch(saved, *size, facts ? &*facts : nullptr);
}

}  // namespace

int RunComparison::Check(const RunPlan& plan, const SampleChoice& sample,
                         const RunReaders& readers) {
  comparePath_ = plan.comparePath;
  againstPath_ = plan.againstPath;
  if (!comparePath_.empty()) {
    std::string reason;
    saved_ = readers.savedRun(comparePath_, reason);
    if (!saved_) return RefuseOption("--compare", comparePath_, reason);
    const std::string mismatch = MismatchBeforeLoading(*saved_, sample);
    if (!mismatch.empty()) return RefuseOption("--compare", comparePath_, mismatch);
  }
  if (!againstPath_.empty()) {
    std::string reason;
    if (ProbeBuild(againstPath_, plan.samplePath, readers.process, reason).empty())
      return RefuseOption("--against", againstPath_, reason);
  }
  return -1;
}

void RunComparison::CheckLoadedSample(const RunRecord& record) const {
  if (!saved_) return;
  const std::string mismatch = SampleMismatch(*saved_, record.sampleSize,
                                              record.sampleFacts ? &*record.sampleFacts : nullptr);
  if (!mismatch.empty()) platform::ExitProcess(RefuseOption("--compare", comparePath_, mismatch));
}

Comparisons RunComparison::Compare(const RunRecord& record) const {
  Comparisons c;
  if (saved_) {
    const SavedRun now = SavedRunOf(record);
    c = CompareRunsBySize(comparePath_, *saved_, record);
    if (!now.unseen.empty()) {
      c.back().unseen =
          std::make_shared<const Comparison>(CompareUnseenRuns(comparePath_, *saved_, now));
    }
  } else if (!againstPath_.empty()) {
    c = CompareAgainstBySize(againstPath_, record);
    if (HasUnseen(record)) {
      c.back().unseen =
          std::make_shared<const Comparison>(CompareUnseenAgainst(againstPath_, record));
    }
  }
  return c;
}
