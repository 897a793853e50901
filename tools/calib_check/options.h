#pragma once
// Command-line option helpers shared by the tools that take options.
//
// An option is a whole argument compared exactly (same length, same bytes, case
// included); there is no option grammar. The tools pass their whole argument
// vector, program path included, as the range [begin, end).

#include <string>

// True when some element of [begin, end) equals option.
bool cmdOptionExists(char** begin, char** end, const std::string& option);

// The element skip + 1 places after the first element equal to option (right after
// it for a skip of 0 or less); null when option is absent or that place is at or
// past end. The elements stepped over are not looked at.
char* getCmdOption(char** begin, char** end, const std::string& option, int skip);

// 0 for a non-null value; otherwise "Missing parameters: <name>" and a line end on
// standard output, flushed, and 1.
int CheckMissing(const char* value, const char* name);
