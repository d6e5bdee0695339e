// --gbench-json against the keys and types of Google Benchmark's JSON output, which the tools that
// read it (its compare script among them) index without checking: every entry of every kind of
// run, with the figures a known record gives.
#include "export/gbench_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;

RoutineRecord Timed(const char* name, std::vector<int64_t> ticks) {
  RoutineRecord r;
  r.routine = name;
  r.label = name;
  r.contestant = true;
  r.unit = "lines";
  r.callsPerMeasurement = 2000;
  r.cyclesPerCall = ticks;
  // The division drops the remainder, so 2000 ticks are recorded as 1 kilocycle and 4000 as 3.
  for (const int64_t t : ticks) r.kilocycles.push_back(static_cast<int32_t>(t / 1024));
  r.migrated.assign(ticks.size(), false);
  return r;
}

// A run on a 1000-byte sample at 2 GHz: getlines at 2000, 3000 and 4000 ticks per call, so 1000,
// 1500 and 2000 ns; a peer that did not run here.
RunRecord KnownRecord(std::vector<int64_t> ticks, bool rate) {
  RunRecord record;
  record.cpuLine = "Test CPU (SSE4)";
  record.samplePath = "sample.txt";
  record.sampleSize = 1000;
  // The round count comes from the ticks passed in, so it cannot disagree with the lists that
  // Timed fills.
  record.repeat = static_cast<uint32_t>(ticks.size());
  // Without a rate the field keeps its default, which is how a caller asks for a run whose ticks
  // cannot be turned into nanoseconds.
  if (rate) record.tscTicksPerSecond = 2e9;
  record.caches = {{1, "data", 49152, 64, 2}, {3, "unified", 33554432, 64, 16}};
  record.contestants.push_back(Timed("getlines", ticks));
  RoutineRecord peer;
  peer.routine = "Avx512bwLf";
  peer.skipped = "the processor has no AVX-512BW";
  // The skipped peer is the last routine of the record, and the test of every kind of run relies
  // on finding it as the last entry.
  record.peers.push_back(peer);
  return record;
}

// The keys every entry has, and their types, as the library writes them.
void ExpectEntryShape(const json& e) {
  // The trace adds the whole entry to each failure below. A missing key makes at() throw, which
  // also fails the test.
  SCOPED_TRACE(e.dump());
  for (const char* key : {"name", "run_name", "run_type", "time_unit"})
    EXPECT_TRUE(e.at(key).is_string()) << key;
  for (const char* key :
       {"family_index", "per_family_instance_index", "repetitions", "threads", "iterations"})
    EXPECT_TRUE(e.at(key).is_number_integer()) << key;
  for (const char* key : {"real_time", "cpu_time", "bytes_per_second"})
    EXPECT_TRUE(e.at(key).is_number()) << key;
  EXPECT_EQ(e.at("time_unit"), "ns");
  const std::string type = e.at("run_type");
  // A fatal failure here leaves only this helper; the caller carries on with its next entry.
  ASSERT_TRUE(type == "iteration" || type == "aggregate") << type;
  if (type == "iteration") {
    EXPECT_TRUE(e.at("repetition_index").is_number_integer());
  } else {
    EXPECT_TRUE(e.at("aggregate_name").is_string());
    EXPECT_TRUE(e.at("aggregate_unit").is_string());
    // An aggregate's name is its run's name, an underscore and the aggregate's name, as in
    // getlines_mean.
    EXPECT_EQ(e.at("name"), e.at("run_name").get<std::string>() + "_" +
                                e.at("aggregate_name").get<std::string>());
  }
  if (e.contains("error_occurred")) {
    EXPECT_TRUE(e.at("error_message").is_string());
  }
}

TEST(GbenchJson, HasTheLibrarysKeysAndTypesForEveryKindOfRun) {
  struct Case {
    const char* what;
    std::vector<int64_t> ticks;
    bool rate;
    std::vector<std::string> getlinesEntries;  // run_type or aggregate_name, in order
  };
  // Three rounds must give three iteration entries and then four aggregates, seven in all. Without
  // a rate, two rounds collapse into a single error entry, with neither repetitions nor
  // aggregates.
  const Case cases[] = {
      {"the designed run: one repetition, no aggregates", {3000}, true, {"iteration"}},
      {"rounds: a repetition each, then the aggregates",
       {2000, 4000, 3000},
       true,
       {"iteration", "iteration", "iteration", "mean", "median", "stddev", "cv"}},
      {"the counter's rate unknown: an error entry", {3000, 3000}, false, {"error"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const json doc =
        json::parse(RunRecordGbenchJson(KnownRecord(c.ticks, c.rate), "2026-05-01T09:30:00+00:00"));
    const json& context = doc.at("context");
    EXPECT_EQ(context.at("date"), "2026-05-01T09:30:00+00:00");
    EXPECT_EQ(context.at("processor"), "Test CPU (SSE4)");
    ASSERT_TRUE(context.at("caches").is_array());
    ASSERT_EQ(context.at("caches").size(), 2u);
    for (const json& cache : context.at("caches")) {
      EXPECT_TRUE(cache.at("type").is_string());
      for (const char* key : {"level", "size", "num_sharing"})
        EXPECT_TRUE(cache.at(key).is_number_integer()) << key;
    }
    // The record spells the type "unified" in lower case, and the output must capitalise it. Index
    // 1 is the level 3 cache, so the order of the record is checked as well.
    EXPECT_EQ(context.at("caches")[1].at("type"), "Unified");
    EXPECT_EQ(context.at("caches")[1].at("size"), 33554432);
    // The clock figure must be left out altogether when the rate is unknown, not written as zero.
    EXPECT_EQ(context.contains("mhz_per_cpu"), c.rate);

    std::vector<std::string> kinds;
    for (const json& e : doc.at("benchmarks")) {
      ExpectEntryShape(e);
      // The peer's entry has its shape checked first and is then passed over, so that kinds lists
      // getlines alone.
      if (e.at("run_name") != "getlines") continue;
      // The error test has to come first, because an error entry also carries a run_type and would
      // otherwise be counted as an iteration or an aggregate.
      kinds.push_back(e.contains("error_occurred") ? "error"
                      : e.at("run_type") == "iteration"
                          ? "iteration"
                          : e.at("aggregate_name").get<std::string>());
    }
    EXPECT_EQ(kinds, c.getlinesEntries);
    const json& skipped = doc.at("benchmarks").back();
    EXPECT_EQ(skipped.at("name"), "Avx512bwLf");
    EXPECT_EQ(skipped.at("error_occurred"), true);
    // The record's reason follows the prefix "not run: ", which sets a skipped routine apart from
    // one that ran.
    EXPECT_EQ(skipped.at("error_message"), "not run: the processor has no AVX-512BW");
  }
}

TEST(GbenchJson, GivesNanosecondsPerCallAndTheAggregatesOfTheRepetitions) {
  const json doc = json::parse(
      RunRecordGbenchJson(KnownRecord({2000, 4000, 3000}, true), "2026-05-01T09:30:00+00:00"));
  // The indexes below rest on the order of the entries: 0 to 2 are the repetitions in the order
  // they were run, 3 the mean, 4 the median, 5 the standard deviation and 6 the coefficient of
  // variation.
  const json& b = doc.at("benchmarks");
  EXPECT_DOUBLE_EQ(b[0].at("real_time").get<double>(), 1000);  // 2000 ticks at 2 GHz
  EXPECT_DOUBLE_EQ(b[0].at("cpu_time").get<double>(), 1000);
  EXPECT_DOUBLE_EQ(b[0].at("bytes_per_second").get<double>(), 1e9);  // 1000 bytes in 1 us
  EXPECT_EQ(b[0].at("iterations"), 2000);
  EXPECT_EQ(b[1].at("repetition_index"), 1);
  EXPECT_DOUBLE_EQ(b[3].at("real_time").get<double>(), 1500);  // mean
  EXPECT_DOUBLE_EQ(b[4].at("real_time").get<double>(), 1500);  // median
  // The times are 1000, 2000 and 1500 ns, so the deviations from 1500 are -500, 500 and 0. Their
  // squares add up to 500000; divided by 3 - 1 that is 250000, whose root is 500.
  EXPECT_DOUBLE_EQ(b[5].at("real_time").get<double>(), 500);   // sample standard deviation
  // This one is a plain ratio, about 0.333, and neither nanoseconds nor a figure already
  // multiplied by 100, although its unit reads percentage.
  EXPECT_DOUBLE_EQ(b[6].at("real_time").get<double>(), 500.0 / 1500);
  EXPECT_EQ(b[6].at("aggregate_unit"), "percentage");
  EXPECT_EQ(b[3].at("iterations"), 3);  // an aggregate's iterations are its repetitions
}

TEST(GbenchDateNow, IsAnIso8601TimeInUtc) {
  // "2026-05-01T09:30:00+00:00": digits where the pattern has 9, the rest as it stands.
  const std::string pattern = "9999-99-99T99:99:99+00:00", date = GbenchDateNow();
  // The sizes must match before the loop, which indexes date by the pattern's length.
  ASSERT_EQ(date.size(), pattern.size()) << date;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '9') {
      EXPECT_TRUE(date[i] >= '0' && date[i] <= '9') << date;
    } else {
      EXPECT_EQ(date[i], pattern[i]) << date;
    }
  }
  // The pattern accepts any digits, so this also rules out a year such as 1970; it holds for the
  // years 2000 to 2099.
  EXPECT_EQ(date.substr(0, 2), "20") << date;
}

}  // namespace
