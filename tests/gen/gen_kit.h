#pragma once
// What the generator tests share: a body run in a fresh child process on a
// simulated board, and readers of the generator block as the board holds it.

#include "hl_api.h"
#include "hltest.h"
#include "sim/board.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace genkit {

inline constexpr int kMap = 2;
inline constexpr std::uint32_t kTable[2] = {0x10000, 0x20000};
inline constexpr int kN = 16384;

// Runs body in a child process (the detected model, the channel state and the
// mapping are process-wide); expectations that fail there fail the test here.
// The child's standard error comes back for log checks.
inline hltest::Outcome in_child(const std::function<void()>& body) {
  auto child = hltest::in_child([&body] {
    body();
    return ::testing::Test::HasFailure() ? 1 : 0;
  });
  EXPECT_EQ(child.status, 0) << child.out << child.err;
  return child;
}

inline std::uint32_t table_word(const sim::Board& board, int ch, int position) {
  return board.reg(kMap, kTable[ch] + 4u * static_cast<std::uint32_t>(position));
}

inline std::vector<std::uint32_t> table(const sim::Board& board, int ch) {
  std::vector<std::uint32_t> words(kN);
  for (int i = 0; i < kN; ++i) words[static_cast<std::size_t>(i)] = table_word(board, ch, i);
  return words;
}

// A 14-bit two's complement code as a signed number.
inline int code_value(std::uint32_t code) {
  const int v = static_cast<int>(code & 0x3FFF);
  return v >= 0x2000 ? v - 0x4000 : v;
}

// The code of a table sample, relative to 1.0.
inline int expected_code(double sample) {
  const double scaled = std::nearbyint(sample * 8192.0);
  return static_cast<int>(std::clamp(scaled, -8192.0, 8191.0));
}

// Every register word of the block (the tables aside), to show that nothing changed.
inline std::vector<std::uint32_t> registers(const sim::Board& board) {
  std::vector<std::uint32_t> words;
  for (std::uint32_t offset = 0; offset < 0x138; offset += 4) words.push_back(board.reg(kMap, offset));
  return words;
}

// A getter of the cache or the registers with its value as a double, so that
// settings of every type fit in one table.
template <typename T, int (*Get)(hl_channel_t, T*)>
int read(hl_channel_t ch, double* value) {
  T got{};
  const int status = Get(ch, &got);
  *value = static_cast<double>(got);
  return status;
}

// From here on the process's standard error goes into the board's log of
// `channel`, so that log lines and the traffic recorded there read in the order
// they happened. Clear that log first: the simulator reopens it by name.
inline void stderr_into_log(const sim::Board& board, const std::string& channel) {
  const std::string path = board.dir() + "/log/" + channel + ".log";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::dup2(fd, STDERR_FILENO), STDERR_FILENO);
  ::close(fd);
}

// The masked log lines the generator wrote, without those of the calibration load.
inline std::string generator_lines(const std::string& err) {
  std::string kept;
  for (const auto& line : hltest::lines(hltest::mask_log(err))) {
    if (line.find(" gen_") != std::string::npos || line.find(" generate_") != std::string::npos ||
        line.find(" synthes") != std::string::npos) {
      kept += line + "\n";
    }
  }
  return kept;
}

}  // namespace genkit
