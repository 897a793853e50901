#include "board_path.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <vector>

namespace sim {

namespace {

constexpr std::array<std::string_view, 3> kBoardDirs{"/dev", "/sys", "/proc"};

bool under_board_dirs(std::string_view path) {
  for (const auto dir : kBoardDirs) {
    if (path.starts_with(dir) && (path.size() == dir.size() || path[dir.size()] == '/')) return true;
  }
  return false;
}

std::optional<std::string> absolute(std::string_view path) {
  if (path.starts_with('/')) return std::string(path);
  std::array<char, PATH_MAX> cwd;
  if (!::getcwd(cwd.data(), cwd.size())) return std::nullopt;
  return std::string(cwd.data()) + "/" + std::string(path);
}

// Resolves "." and ".." and repeated slashes by the letters alone, as if no
// component were a symlink. A trailing slash stays: it names a directory, which
// no device is.
std::string normalised(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t begin = 0;
  while (begin < path.size()) {
    const std::size_t end = std::min(path.find('/', begin), path.size());
    const auto part = path.substr(begin, end - begin);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    begin = end + 1;
  }
  std::string out;
  for (const auto part : parts) out.append("/").append(part);
  if (out.empty() || path.ends_with('/')) out += '/';
  return out;
}

// Where the longest existing leading part of the path really is, symlinks followed.
// A symlink whose target does not exist counts by its target: an open that
// creates makes the file there.
std::string resolved_existing_part(std::string path) {
  for (int links = 0;;) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (real) return real.get();
    std::array<char, PATH_MAX> target;
    const ssize_t n = links < 40 ? ::readlink(path.c_str(), target.data(), target.size()) : -1;
    if (n > 0 && static_cast<std::size_t>(n) < target.size()) {
      ++links;
      const std::string_view to(target.data(), static_cast<std::size_t>(n));
      path = to.starts_with('/') ? std::string(to) : path.substr(0, path.find_last_of('/') + 1) + std::string(to);
      continue;
    }
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    path.resize(slash);
  }
}

}  // namespace

std::optional<std::string> board_path(std::string_view path) {
  const auto full = absolute(path);
  // Without a working directory a relative path cannot be placed: refuse it.
  if (!full) return std::string(path);
  std::string lexical = normalised(*full);
  if (under_board_dirs(lexical) || under_board_dirs(resolved_existing_part(*full))) return lexical;
  return std::nullopt;
}

}  // namespace sim
