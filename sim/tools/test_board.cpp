// A scripted test board for trying the tools by hand: it serves the simulated
// board's serial port from a pseudo-terminal and answers every command line with
// one fixed reply, or, with --loopback, sends back every byte it receives as a
// wire from the port's output to its input would.
//
//   test_board REPLY [SECONDS]
//   test_board --loopback [SECONDS]
//
// The board is the one HL_SIM_DIR (or the default directory) names. Once the port
// is up, its path goes to standard output. It stops on SIGTERM or SIGINT, or after
// SECONDS (30 unless given), and takes the port away again, so that no later run
// reaches a pseudo-terminal that may by then belong to someone else.
#include "sim/board.h"
#include "sim/serial_peer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <time.h>

int main(int argc, char** argv) {
  const long seconds = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 30;
  if (argc < 2 || argc > 3 || seconds <= 0) {
    std::fprintf(stderr, "usage: %s REPLY|--loopback [SECONDS]\n", argc > 0 ? argv[0] : "test_board");
    return 2;
  }
  const bool loopback = std::string(argv[1]) == "--loopback";
  const std::string reply = std::string(argv[1]) + "\r\n";

  // Blocked before the peer's thread starts, so that only the wait below takes them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  try {
    sim::Board board = sim::Board::attach();
    using Mode = sim::SerialPeer::Mode;
    sim::SerialPeer peer(board, loopback ? Mode::echo : Mode::scripted,
                         [&reply](const std::string&) { return reply; });
    std::printf("%s\n", peer.slave_path().c_str());
    std::fflush(stdout);
    const timespec limit{seconds, 0};
    sigtimedwait(&stop, nullptr, &limit);
    board.set_config("serial.pty", "");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "test_board: %s\n", e.what());
    return 1;
  }
  return 0;
}
