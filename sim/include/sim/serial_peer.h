#pragma once
// The far end of the board's serial port: a pseudo-terminal master served by a
// thread of the test. The board's "/dev/ttyPS1" opens the slave side.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace sim {

class Board;

class SerialPeer {
 public:
  enum class Mode { echo, silent, scripted, chunks };
  // scripted: answers one complete line (received bytes up to and including '\n')
  // with the bytes to send back; chunks: answers each read of received bytes as it
  // arrived, line ends or not. An empty answer sends nothing.
  using Responder = std::function<std::string(const std::string& received)>;

  SerialPeer(Board& board, Mode mode, Responder responder = {},
             std::chrono::milliseconds delay = std::chrono::milliseconds(0));
  SerialPeer(const SerialPeer&) = delete;
  SerialPeer& operator=(const SerialPeer&) = delete;
  ~SerialPeer();

  const std::string& slave_path() const { return slave_path_; }
  // Every byte the board sent so far.
  std::string received() const;
  // Waits until at least `count` bytes have arrived or the time is up.
  bool wait_for(std::size_t count, std::chrono::milliseconds timeout) const;
  // Sends bytes to the board now.
  void send(const std::string& bytes);
  // From now on also sends these bytes every 10 ms, whatever the board does; an
  // empty text stops it.
  void stream(std::string bytes);
  // Closes the master side: the board's reads see a hang-up.
  void hang_up();

 private:
  void run();

  Mode mode_;
  Responder responder_;
  std::chrono::milliseconds delay_;
  int master_ = -1;
  int slave_keep_ = -1;
  std::string slave_path_;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::string received_;
  std::string stream_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace sim
