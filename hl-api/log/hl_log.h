#pragma once
// Log lines of the libraries, all on standard error:
//   "[E] {file:function}(line) message"   errors
//   "[W] {file:function}(line) message"   register traces and warnings
//   "Fatal error at line %d, file %s:%s %s" followed by exit status 1
// The function field is the full signature as g++ spells it, or the bare function
// name for the peripheral library. Messages are formatted into 1024 bytes first.

#include <cstdio>
#include <source_location>
#include <string_view>

namespace hl_log {

inline constexpr std::size_t kMessageSize = 1024;

// A format text together with the place it is written at.
struct Site {
  const char* format;
  std::source_location where;
  // NOLINTNEXTLINE(google-explicit-constructor): lets callers pass a plain format text.
  constexpr Site(const char* text, std::source_location loc = std::source_location::current())
      : format(text), where(loc) {}
};

enum class Level : char { error = 'E', warning = 'W' };
enum class Name { signature, bare };

// Writes one line; `message` is final text, never a format.
void emit(Level level, Name name, const std::source_location& where, const char* message);
[[noreturn]] void emit_fatal(const std::source_location& where, const char* message);

// Formats at most kMessageSize - 1 characters; with no arguments the text is
// copied, never used as a format.
template <typename... Args>
void format_into(char (&buffer)[kMessageSize], const char* format, Args... args) {
  if constexpr (sizeof...(Args) == 0) {
    std::snprintf(buffer, kMessageSize, "%s", format);
  } else {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    std::snprintf(buffer, kMessageSize, format, args...);
#pragma GCC diagnostic pop
  }
}

// The base name of a source path.
const char* base_name(const char* path);
// "int f(int)" -> "f"; also strips a class or namespace qualification.
std::string_view bare_name(const char* signature);

template <typename... Args>
void error(Site site, Args... args) {
  char message[kMessageSize];
  format_into(message, site.format, args...);
  emit(Level::error, Name::signature, site.where, message);
}

template <typename... Args>
void warning(Site site, Args... args) {
  char message[kMessageSize];
  format_into(message, site.format, args...);
  emit(Level::warning, Name::signature, site.where, message);
}

// The peripheral library names the bare function.
template <typename... Args>
void error_bare(Site site, Args... args) {
  char message[kMessageSize];
  format_into(message, site.format, args...);
  emit(Level::error, Name::bare, site.where, message);
}

template <typename... Args>
[[noreturn]] void fatal(Site site, Args... args) {
  char message[kMessageSize];
  format_into(message, site.format, args...);
  emit_fatal(site.where, message);
}

}  // namespace hl_log
