// The output files a plan names: each checked writable before the run, so that a bad FILE is a
// usage error that leaves nothing behind, and each written after it, to its file or to standard
// output for "-". What a document holds is the writer's business (export/); this is where it goes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/options.h"

// The usage error's message for the first output whose FILE cannot be written (made empty, as a
// check that it can be); empty when every one can. Standard output ("-") is always writable.
std::string UnwritableOutput(const std::vector<OutputFile>& outputs);

// The document one output holds, made by the writer of its format.
using RenderOutput = std::function<std::string(const OutputFile& output)>;

// Writes each output with the document render makes for it, in order. A failure is named on
// standard error ("linebench: OPTION FILE: reason") and the rest are still written; returns
// false if any failed.
bool WriteOutputs(const std::vector<OutputFile>& outputs, const RenderOutput& render);
