#pragma once
// Process-wide view of the simulated board: its state directory, configuration,
// injected faults, traffic logs and the descriptors and mappings handed out.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

// One injected fault: "<device> <op> [key=value]...". errno, limit, value are
// effects; skip and times control how often it fires; every other key must match
// an argument of the call.
struct Fault {
  std::string device;
  std::string op;
  std::vector<std::pair<std::string, long long>> match;
  int error = 0;                    // errno to fail with; 0 = the call succeeds but is altered
  std::optional<long long> limit;   // e.g. bytes a read may deliver
  std::optional<long long> value;   // device-specific replacement value
  long long skip = 0;               // matching calls let through before it fires
  long long times = -1;             // how often it fires; -1 = every time
  long long seen = 0;
  long long fired = 0;
};

using FaultArgs = std::initializer_list<std::pair<std::string_view, long long>>;

class State {
 public:
  static State& get();
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  // Drops what this process has cached (configuration, faults, counters) so the next
  // call reads the state directory named by HL_SIM_DIR again.
  static void reattach();
  // Counts the re-attachments, so that what was built for one board (the FPGA's
  // models and views) is built again for the next.
  static std::uint64_t generation();

  const std::string& dir() const { return dir_; }
  std::string path(std::string_view relative) const;
  int dir_fd() const { return dir_fd_; }

  // A file of the state directory (a device's own state: chip registers, settings),
  // so that it outlives the process; empty while there is none.
  std::string read_file(std::string_view relative) const;
  // Replaces one, creating its folder. A directory that cannot take it forgets the
  // change, as a chip that lost power would.
  void keep_file(std::string_view relative, const void* data, std::size_t size) const;

  std::optional<std::string> config(std::string_view key) const;
  long long config_number(std::string_view key, long long fallback) const;

  // Whether the register-access log records accesses to UIO map `map`.
  bool logs_registers(int map) const { return map >= 0 && map < 64 && ((reg_log_maps_ >> map) & 1); }

  // The first matching fault that fires for this call, if any. `kind` picks the
  // rules a caller can act on (an errno, a limit, ...); others are not counted.
  using FaultKind = bool (*)(const Fault&);
  std::optional<Fault> fault(std::string_view device, std::string_view op, FaultArgs args = {},
                             FaultKind kind = nullptr);

  // Appends one line to log/<channel>.log in the state directory.
  void log(std::string_view channel, std::string_view line);

  std::mutex& mutex() { return mutex_; }

 private:
  explicit State(std::string dir);
  void load();

  std::string dir_;
  int dir_fd_ = -1;
  std::map<std::string, std::string, std::less<>> config_;
  std::vector<Fault> faults_;
  std::uint64_t reg_log_maps_ = 0;
  std::mutex mutex_;
};

// Parses one fault rule; nullopt for a malformed line.
std::optional<Fault> parse_fault(std::string_view line);

// The state directory to use when HL_SIM_DIR is not set: one per user.
std::string default_dir();
// The state directory of this process: HL_SIM_DIR, else default_dir().
std::string current_dir();

}  // namespace sim
