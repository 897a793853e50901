/*
 * Serves board paths from files of the state directory: open() maps the path through state_file()
 * and hands the descriptor to adopt(), and read() passes the bytes on unless a fault alters them.
 */
#include "state_file_device.h"

#include "state/state.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace sim {

StateFileDevice::StateFileDevice(const char* name, std::string board_path, std::string state_path, bool prefix)
    : name_(name), board_path_(std::move(board_path)), state_path_(std::move(state_path)), prefix_(prefix) {}

bool StateFileDevice::handles(std::string_view path) const {
  return prefix_ ? path.starts_with(board_path_) && path.size() > board_path_.size() : path == board_path_;
}

std::string StateFileDevice::state_file(std::string_view path) const {
  std::string relative = state_path_;
  // With "/a/" mapped to "s/", the path "/a/b" becomes "s/b".
  if (prefix_) relative += std::string(path.substr(board_path_.size()));
  return State::get().path(relative);
}

int StateFileDevice::open(std::string_view path, int flags) {
  // A ".." in the part after the prefix could climb out of the mapped folder.
  if (prefix_ && path.find("..") != std::string_view::npos) {
    errno = ENOENT;
    return -1;
  }
  // Board files exist or not; opening never creates one.
  const int fd = ::open(state_file(path).c_str(), (flags & ~O_CREAT) | O_CLOEXEC);
  return adopt(fd, *this, path, flags);
}

ssize_t StateFileDevice::read(OpenFile& file, void* buffer, std::size_t count) {
  const ssize_t n = ::read(file.fd, buffer, limited(name_, "read", count));
  if (n > 0) {
    // Only the n bytes delivered are overwritten, so end of file and errors stay as they are.
    if (const auto value = replacement(name_, "read")) {
      std::memset(buffer, static_cast<int>(*value & 0xFF), static_cast<std::size_t>(n));
    }
  }
  return n;
}

}  // namespace sim
