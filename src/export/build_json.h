// The "build" object of a linebench-run-2 document read back, for the two readers of that schema
// (a saved run for --compare, a child process's record): both keep the same four facts.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

// Fills facts.version, commit, compiler and counterFlags from document's "build"; throws
// nlohmann::json::exception when they are missing or not text, as the readers' other keys do.
template <typename Facts>
void ReadBuildFacts(const nlohmann::json& document, Facts& facts) {
  const nlohmann::json& build = document.at("build");
  facts.version = build.at("version").get<std::string>();
  facts.commit = build.at("commit").get<std::string>();
  facts.compiler = build.at("compiler").get<std::string>();
  facts.counterFlags = build.at("counterFlags").get<std::string>();
}
