/*
 * Filters each line by the verbose flag in one place, while the checks hand their verdict back
 * unchanged, so callers can branch on it in silent mode too.
 */
#include "report.h"

void Report::line(const std::string& text, std::FILE* stream) const {
  if (verbose_) std::fputs(text.c_str(), stream);
}

bool Report::check(bool ok, const std::string& ok_line, const std::string& fail_line, std::FILE* stream) const {
  line(ok ? ok_line : fail_line, stream);
  return ok;
}

bool Report::check(bool ok, const std::string& what, std::FILE* stream) const {
  return check(ok, what + " [OK]\n", what + " [FAIL]\n", stream);
}

std::string with_number(const char* format, int value) {
  char text[160];
  std::snprintf(text, sizeof text, format, value);
  return text;
}
