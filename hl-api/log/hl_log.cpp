/*
 * Writes the finished log lines to standard error. The variadic helpers in the header format their
 * arguments into a buffer and hand over final text; here the source path is cut to its base name
 * and the line is printed.
 */
#include "hl_log.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace hl_log {

const char* base_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Parameters go first, since they can hold spaces and "::" of their own: "int* ns::f(std::string)"
// becomes "int* ns::f", then "ns::f", then "f".
std::string_view bare_name(const char* signature) {
  std::string_view text(signature);
  const auto paren = text.find('(');
  if (paren != std::string_view::npos) text = text.substr(0, paren);
  const auto space = text.find_last_of(" *&");
  if (space != std::string_view::npos) text = text.substr(space + 1);
  const auto scope = text.rfind("::");
  if (scope != std::string_view::npos) text = text.substr(scope + 2);
  return text;
}

void emit(Level level, Name name, const std::source_location& where, const char* message) {
  const std::string_view function =
      name == Name::bare ? bare_name(where.function_name()) : std::string_view(where.function_name());
  // A bare name has no NUL at its end, so its length is passed along.
  std::fprintf(stderr, "[%c] {%s:%.*s}(%d) %s\n", static_cast<char>(level), base_name(where.file_name()),
               static_cast<int>(function.size()), function.data(), static_cast<int>(where.line()), message);
}

void emit_fatal(const std::source_location& where, const char* message) {
  std::fprintf(stderr, "Fatal error at line %d, file %s:%s %s\n", static_cast<int>(where.line()),
               base_name(where.file_name()), where.function_name(), message);
  std::fflush(stdout);
  std::exit(1);
}

}  // namespace hl_log
