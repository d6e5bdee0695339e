// --markdown: the run's table as GitHub-flavoured Markdown, to paste into an issue or a forum post:
// the processor line, the sample, and one row per routine (or, for a sweep, one row per fit).
#pragma once

#include <string>

#include "record/run_record.h"
#include "results/comparison.h"

// text as it reads in Markdown inline text and in a table cell: the characters that would start
// markup or end a cell ( \ ` * _ [ ] < > | ~ & ) escaped with a backslash, control characters as
// blanks, and bytes that are not UTF-8 as U+FFFD (by ValidUtf8).
std::string MarkdownText(const std::string& text);

// The whole document, with LF line ends as Markdown files have.
// With a comparison (--compare, --against), a section of its table and sentences at the end.
// At a cache edge, the note and the section of the comparison inside the level below come first.
std::string RunRecordMarkdown(const RunRecord& record, const Comparison* comparison = nullptr,
                              const Comparison* inLevel = nullptr);
