/*
 * Plays the device at the far end of a board's serial port over a pseudo-terminal. The constructor
 * stores the slave's path in the board's configuration and starts a thread, in which run()
 * collects what the board writes and echoes it or hands it to the responder. Test and thread share
 * received_, stream_ and stop_ under mutex_, and arrived_ wakes wait_for().
 */
#include "sim/serial_peer.h"

#include "sim/board.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace sim {

SerialPeer::SerialPeer(Board& board, Mode mode, Responder responder, std::chrono::milliseconds delay)
    : mode_(mode), responder_(std::move(responder)), delay_(delay) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  const char* name = ::ptsname(master_);
  if (!name) throw std::runtime_error("no pseudo-terminal name");
  slave_path_ = name;
  // Raw from the start, so nothing the peer sends is echoed back before the board
  // has configured the port; this descriptor also keeps the line up between opens.
  slave_keep_ = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_keep_ >= 0) {
    termios raw{};
    if (::tcgetattr(slave_keep_, &raw) == 0) {
      ::cfmakeraw(&raw);
      ::tcsetattr(slave_keep_, TCSANOW, &raw);
    }
  }
  board.set_config("serial.pty", slave_path_);
  // The thread starts last because run() uses the members set above.
  thread_ = std::thread([this] { run(); });
}

SerialPeer::~SerialPeer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  // The thread must end before the descriptors it uses are closed.
  if (thread_.joinable()) thread_.join();
  if (master_ >= 0) ::close(master_);
  if (slave_keep_ >= 0) ::close(slave_keep_);
}

std::string SerialPeer::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

bool SerialPeer::wait_for(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The count covers everything since construction: after 3 earlier bytes, waiting for 5 needs
  // just 2 more.
  return arrived_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
}

// Takes mutex_ itself, so run() calls it with the lock released. After hang_up() the bytes are
// dropped.
void SerialPeer::send(const std::string& bytes) {
  std::lock_guard lock(mutex_);
  if (master_ >= 0) [[maybe_unused]] auto n = ::write(master_, bytes.data(), bytes.size());
}

// run() sends this text again on each pass, about every 10 ms on a quiet line, until an empty
// string replaces it.
void SerialPeer::stream(std::string bytes) {
  std::lock_guard lock(mutex_);
  stream_ = std::move(bytes);
}

void SerialPeer::hang_up() {
  std::lock_guard lock(mutex_);
  if (slave_keep_ >= 0) {
    ::close(slave_keep_);
    // The -1 keeps the destructor from closing the descriptor twice; on master_ it also ends
    // run().
    slave_keep_ = -1;
  }
  if (master_ >= 0) {
    ::close(master_);
    master_ = -1;
  }
}

void SerialPeer::run() {
  // Holds an unfinished line between reads: "ab" and then "c\n" give the scripted responder one
  // call with "abc\n".
  std::string line;
  for (;;) {
    int fd;
    std::string streamed;
    {
      std::lock_guard lock(mutex_);
      if (stop_ || master_ < 0) return;
      fd = master_;
      streamed = stream_;
    }
    if (!streamed.empty()) send(streamed);
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 10);
    if (ready <= 0 || !(p.revents & POLLIN)) continue;
    char buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) continue;
    const std::string chunk(buffer, static_cast<std::size_t>(n));
    {
      std::lock_guard lock(mutex_);
      received_ += chunk;
    }
    arrived_.notify_all();
    if (mode_ == Mode::echo) {
      send(chunk);
    } else if (mode_ == Mode::chunks && responder_) {
      if (const std::string answer = responder_(chunk); !answer.empty()) send(answer);
    } else if (mode_ == Mode::scripted && responder_) {
      for (char c : chunk) {
        line.push_back(c);
        if (c != '\n') continue;
        const std::string answer = responder_(line);
        line.clear();
        if (answer.empty()) continue;
        if (delay_.count() > 0) std::this_thread::sleep_for(delay_);
        send(answer);
      }
    }
  }
}

}  // namespace sim
