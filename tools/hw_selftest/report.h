#pragma once
// The lines that report each check of the self-test, written only in verbose mode.

#include <cstdio>
#include <string>

class Report {
 public:
  explicit Report(bool verbose) : verbose_(verbose) {}

  // Writes the line (in verbose mode only).
  void line(const std::string& text, std::FILE* stream = stdout) const;
  // Writes ok_line or fail_line as the check came out, and gives ok.
  bool check(bool ok, const std::string& ok_line, const std::string& fail_line, std::FILE* stream = stdout) const;
  // The common form: "<what> [OK]" or "<what> [FAIL]".
  bool check(bool ok, const std::string& what, std::FILE* stream = stdout) const;

 private:
  bool verbose_;
};

// printf-style text with one number, for the lines that name a value.
std::string with_number(const char* format, int value);
