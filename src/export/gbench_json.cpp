// The Google Benchmark shape of a run. The times are the time-stamp counter's ticks per call at
// its measured rate, in nanoseconds; real_time and cpu_time are the same figure, since a call is
// timed by the counter alone on a pinned thread that does nothing else. A routine without a time
// (not run here, or the counter's rate unknown) is an entry with error_occurred, as the library
// writes a benchmark that was skipped.
#include "export/gbench_json.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <numeric>
#include <vector>

#include "build_facts.h"  // generated at configure time
#include "export/utf8_text.h"
#include "stats/statistics.h"

namespace {

using json = nlohmann::ordered_json;  // keys in the order the library writes them

// The processor and run facts: the library's keys, then linebench's own as custom context
// (strings, as the library's AddCustomContext gives them).
json Context(const RunRecord& record, const std::string& date) {
  json context = {{"date", date}, {"executable", "linebench"}};
  if (record.tscTicksPerSecond) {
    context["mhz_per_cpu"] = static_cast<int64_t>(std::lround(*record.tscTicksPerSecond / 1e6));
  }
  json caches = json::array();
  for (const CacheRecord& c : record.caches) {
    caches.push_back({{"type", c.type == "data" ? "Data" : "Unified"},
                      {"level", c.level},
                      {"size", c.bytes},
                      {"num_sharing", c.sharedBy}});
  }
  context["caches"] = caches;
  // The build of the timed code, which is linebench's own: the library's key, in its words.
  context["library_build_type"] =
      std::string(build_facts::kBuildType) == "Debug" ? "debug" : "release";
  context["processor"] = ValidUtf8(record.cpuLine);
  context["sample"] = ValidUtf8(record.builtinSample ? "built-in sample" : record.samplePath);
  context["sample_bytes"] = std::to_string(record.sampleSize);
  context["time_source"] = "time-stamp counter, ticks per call at its measured rate";
  return context;
}

// The fields every entry of one routine shares, in the library's order; an aggregate's run_name
// is then set to its routine's.
json Entry(const std::string& name, uint32_t family, const char* runType, uint32_t repetitions) {
  return {{"name", name},     {"family_index", family}, {"per_family_instance_index", 0},
          {"run_name", name}, {"run_type", runType},    {"repetitions", repetitions},
          {"threads", 1}};
}

// The timing fields of an entry: nanoseconds per call, and the sample's bytes per second.
void SetTimes(json& entry, uint64_t iterations, double nanoseconds, double bytesPerSecond) {
  entry["iterations"] = iterations;
  entry["real_time"] = nanoseconds;
  entry["cpu_time"] = nanoseconds;
  entry["time_unit"] = "ns";
  entry["bytes_per_second"] = bytesPerSecond;
}

// The mean, median, sample standard deviation and coefficient of variation of values (2 or more).
struct Aggregates {
  double mean, median, stddev, cv;
};
Aggregates Aggregate(const std::vector<double>& values) {
  const double n = static_cast<double>(values.size());
  const double mean = std::accumulate(values.begin(), values.end(), 0.0) / n;
  double squares = 0;
  for (const double v : values) squares += (v - mean) * (v - mean);
  const double stddev = std::sqrt(squares / (n - 1));
  return {mean, Median(values), stddev, mean != 0 ? stddev / mean : 0};
}

// One routine's entries: a repetition per measurement, then, with 2 or more, the aggregates.
void AppendRoutine(const RunRecord& record, const RoutineRecord& r, uint32_t family, json& out) {
  const uint32_t repetitions = static_cast<uint32_t>(r.cyclesPerCall.size());
  const double rate = record.tscTicksPerSecond.value_or(0);
  if (!r.RunsHere() || repetitions == 0 || !(rate > 0)) {
    json entry = Entry(r.routine, family, "iteration", 1);
    entry["repetition_index"] = 0;
    SetTimes(entry, 0, 0, 0);
    entry["error_occurred"] = true;
    entry["error_message"] = ValidUtf8(
        !r.RunsHere()      ? "not run: " + r.skipped
        : repetitions == 0 ? std::string("not timed")
                           : std::string("the time-stamp counter's rate was not measured"));
    out.push_back(entry);
    return;
  }
  std::vector<double> nanoseconds, bytesPerSecond;
  for (uint32_t i = 0; i < repetitions; ++i) {
    const double ns = std::max<double>(static_cast<double>(r.cyclesPerCall[i]), 0) * 1e9 / rate;
    nanoseconds.push_back(ns);
    bytesPerSecond.push_back(ns > 0 ? record.sampleSize * 1e9 / ns : 0);
    json entry = Entry(r.routine, family, "iteration", repetitions);
    entry["repetition_index"] = i;
    SetTimes(entry, r.callsPerMeasurement, ns, bytesPerSecond.back());
    entry["ticks_per_call"] = r.cyclesPerCall[i];
    out.push_back(entry);
  }
  if (repetitions < 2) return;
  const Aggregates time = Aggregate(nanoseconds), bytes = Aggregate(bytesPerSecond);
  const std::pair<const char*, double Aggregates::*> kinds[] = {{"mean", &Aggregates::mean},
                                                                {"median", &Aggregates::median},
                                                                {"stddev", &Aggregates::stddev},
                                                                {"cv", &Aggregates::cv}};
  for (const auto& [kind, field] : kinds) {
    json entry = Entry(r.routine + "_" + kind, family, "aggregate", repetitions);
    entry["run_name"] = r.routine;
    entry["aggregate_name"] = kind;
    entry["aggregate_unit"] = field == &Aggregates::cv ? "percentage" : "time";
    SetTimes(entry, repetitions, time.*field, bytes.*field);
    out.push_back(entry);
  }
}

}  // namespace

std::string RunRecordGbenchJson(const RunRecord& record, const std::string& date) {
  json benchmarks = json::array();
  uint32_t family = 0;
  if (record.sampleError.empty()) {
    for (const RoutineRecord* r : record.Routines())
      AppendRoutine(record, *r, family++, benchmarks);
  }
  json context = Context(record, date);
  if (!record.sampleError.empty()) context["sample_error"] = ValidUtf8(record.sampleError);
  const json document = {{"context", context}, {"benchmarks", benchmarks}};
  return document.dump(2) + "\n";
}

std::string GbenchDateNow() {
  using namespace std::chrono;
  const sys_seconds now = floor<seconds>(system_clock::now());
  const sys_days day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss<seconds> time{now - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ld+00:00",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<long>(time.hours().count()),
                static_cast<long>(time.minutes().count()),
                static_cast<long>(time.seconds().count()));
  return text;
}
