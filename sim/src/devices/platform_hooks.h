#pragma once
// Platform calls that are not on a board path: sockets, commands and sleeps.

#include <cstdio>
#include <functional>

namespace sim {

// The datagram socket through which MII requests reach the simulated PHY.
int open_socket(int domain, int type, int protocol);

// Commands of the board that the simulator answers through a read pipe.
FILE* run_command(const char* command, const char* mode);

// A test's hook run inside every recorded sleep.
void run_sleep_hook(unsigned microseconds);
void set_sleep_hook(std::function<void(unsigned)> hook);

}  // namespace sim
