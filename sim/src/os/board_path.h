#pragma once
// Which paths belong to the board. Nothing may reach the machine's own /dev, /sys
// or /proc, however the path is spelt.

#include <optional>
#include <string>
#include <string_view>

namespace sim {

// What a path names on the board: nullopt for an ordinary file of the machine,
// which passes through; otherwise the path as the board knows it (absolute, each
// "." and ".." and repeated slash resolved), to be answered by a simulated device
// or refused. A path whose existing part leads through symlinks under the board
// directories is the board's too, and no device answers it.
std::optional<std::string> board_path(std::string_view path);

}  // namespace sim
