/*
 * Holds one State per process, built by the first State::get() from the directory that
 * current_dir() names. The constructor makes sure a board exists, opens the directory and parses
 * the configuration and fault rules; later edits of those two files go unseen until reattach()
 * drops the State and the next get() builds another. Files asked for through read_file() are
 * fetched afresh on each call. The fault counters live in memory, so they start at zero in each
 * process and after each reattach().
 */
#include "state.h"

#include "board_files.h"
#include "text.h"

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace sim {

namespace {

// Never destroyed: the library's own statics (the reserved-memory holder) still
// reach the board while the process exits.
std::unique_ptr<State>& instance() {
  static auto* state = new std::unique_ptr<State>;
  return *state;
}

std::mutex& instance_mutex() {
  static auto* m = new std::mutex;
  return *m;
}

// The attached state without the lock: every register access asks for it.
std::atomic<State*>& attached() {
  static std::atomic<State*> state{nullptr};
  return state;
}

std::atomic<std::uint64_t>& attachments() {
  static std::atomic<std::uint64_t> count{0};
  return count;
}

}  // namespace

std::string default_dir() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/hl-sim-" + std::to_string(::getuid());
}

std::string current_dir() {
  const char* env = std::getenv("HL_SIM_DIR");
  return env && *env ? env : default_dir();
}

std::optional<Fault> parse_fault(std::string_view line) {
  Fault fault;
  const auto words = split_words(line, " \t\r");
  // Blank lines, comments and lines without an op carry no rule; split_words() yields no empty
  // word, so front() is valid.
  if (words.size() < 2 || words[0].front() == '#') return std::nullopt;
  fault.device = words[0];
  fault.op = words[1];
  for (std::size_t i = 2; i < words.size(); ++i) {
    const auto eq = words[i].find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const auto key = words[i].substr(0, eq);
    const auto number = parse_number(words[i].substr(eq + 1));
    if (!number) return std::nullopt;
    // "uio read errno=5 skip=2 map=1" gives error 5, skip 2 and the match pair map = 1.
    if (key == "errno") fault.error = static_cast<int>(*number);
    else if (key == "limit") fault.limit = *number;
    else if (key == "value") fault.value = *number;
    else if (key == "skip") fault.skip = *number;
    else if (key == "times") fault.times = *number;
    else fault.match.emplace_back(std::string(key), *number);
  }
  return fault;
}

State& State::get() {
  // Acquire pairs with the release store below, so a thread that sees the pointer also sees the
  // loaded State.
  if (State* state = attached().load(std::memory_order_acquire)) return *state;
  std::lock_guard lock(instance_mutex());
  auto& state = instance();
  if (!state) {
    state.reset(new State(current_dir()));
    attached().store(state.get(), std::memory_order_release);
  }
  return *state;
}

void State::reattach() {
  std::lock_guard lock(instance_mutex());
  // Cleared before the State is deleted, so that later get() calls take the lock and build a new
  // one; references from earlier get() calls dangle after the reset.
  attached().store(nullptr, std::memory_order_release);
  instance().reset();
  attachments().fetch_add(1, std::memory_order_acq_rel);
}

std::uint64_t State::generation() { return attachments().load(std::memory_order_acquire); }

State::State(std::string dir) : dir_(std::move(dir)) {
  try {
    files::ensure_board(dir_);
  } catch (const std::exception&) {
    // Left without a board: every device then answers as absent.
  }
  dir_fd_ = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  load();
}

State::~State() {
  if (dir_fd_ >= 0) ::close(dir_fd_);
}

void State::load() {
  // The lines are views into this string, so it has to outlive the loop.
  const std::string config = read_file(files::kConfig);
  for (auto line : split_lines(config)) {
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    // Split at the first '=', so a value may hold more of them; a repeated key keeps its last
    // value.
    config_[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
  }
  if (const auto maps = State::config(files::kRegLogMaps)) {
    for (const auto word : split_words(*maps, " ,\t")) {
      const auto map = parse_number(word);
      // "0 4" sets bits 0 and 4 (0x11); the range check keeps the shift inside 64 bits.
      if (map && *map >= 0 && *map < 64) reg_log_maps_ |= std::uint64_t{1} << *map;
    }
  }
  const std::string faults = read_file(files::kFaults);
  for (auto line : split_lines(faults)) {
    if (auto fault = parse_fault(line)) faults_.push_back(std::move(*fault));
  }
}

std::string State::path(std::string_view relative) const {
  return dir_ + "/" + std::string(relative);
}

std::string State::read_file(std::string_view relative) const {
  return files::read_file(path(relative)).value_or("");
}

void State::keep_file(std::string_view relative, const void* data, std::size_t size) const {
  try {
    files::put_file(dir_, std::string(relative), data, size);
  } catch (const std::exception&) {
    // Forgotten: the board goes on with what it had.
  }
}

std::optional<std::string> State::config(std::string_view key) const {
  const auto it = config_.find(key);
  if (it == config_.end()) return std::nullopt;
  return it->second;
}

long long State::config_number(std::string_view key, long long fallback) const {
  const auto text = config(key);
  if (!text) return fallback;
  return parse_number(*text).value_or(fallback);
}

std::optional<Fault> State::fault(std::string_view device, std::string_view op, FaultArgs args,
                                  FaultKind kind) {
  std::lock_guard lock(mutex_);
  for (auto& fault : faults_) {
    if (fault.device != device || fault.op != op) continue;
    if (kind && !kind(fault)) continue;
    bool matches = true;
    // Every pair must hold; a key the call does not pass counts as a mismatch.
    for (const auto& [key, wanted] : fault.match) {
      bool found = false;
      for (const auto& [name, actual] : args) {
        if (name == key) {
          found = actual == wanted;
          break;
        }
      }
      if (!found) {
        matches = false;
        break;
      }
    }
    if (!matches) continue;
    // With skip=2 and times=1 the first two matching calls pass, the third fires and later ones
    // pass. A rule that is still skipping or used up does not end the search: the next rule gets
    // its chance.
    if (fault.seen++ < fault.skip) continue;
    if (fault.times >= 0 && fault.fired >= fault.times) continue;
    ++fault.fired;
    return fault;
  }
  return std::nullopt;
}

void State::log(std::string_view channel, std::string_view line) {
  // The log folder is not created here; if the open fails, the line is dropped.
  const std::string file = path("log/" + std::string(channel) + ".log");
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::string text(line);
  text.push_back('\n');
  // One write per line keeps lines of concurrent processes whole.
  [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
  ::close(fd);
}

}  // namespace sim
