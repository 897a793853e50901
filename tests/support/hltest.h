#pragma once
// Helpers for tests: run code in a fresh child process, run a built program, and
// compare log lines without the file-name and line-number fields.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hltest {

struct Outcome {
  bool exited = false;  // false when a signal ended it (then status is the signal)
  int status = -1;
  bool timed_out = false;
  std::string out;
  std::string err;
};

// Runs body in a forked child with standard output and error captured; the child
// exits with body's result. Process-wide state (detected profile, loaded
// calibration, fatal exits) stays in the child. Start no threads before calling it.
Outcome in_child(const std::function<int()>& body);

// A body that needs a process in which no other test of this program has run.
// Some library state is kept for the life of a process and cannot be undone (a
// selected device, a socket once made, a choice made once), and a forked child
// inherits it; so the body runs in a fresh start of this test program, which
// runs it before any test and ends with its result. It works on the board that
// HL_SIM_DIR names when it is started. Define each at namespace scope, under a
// name of its own in the program.
class FreshProcess {
 public:
  using Body = std::function<int(const std::string& arg)>;
  FreshProcess(std::string name, Body body);
  // Runs the body with arg; standard output and error are the body's alone.
  Outcome run(const std::string& arg = "") const;

 private:
  std::string name_;
};

// The pseudo-terminal a program reads as its standard input, seen from the test.
class Terminal {
 public:
  Terminal(int master, int out, const std::atomic<bool>& ended) : master_(master), out_(out), ended_(ended) {}
  // Bytes typed on the terminal, as a keyboard sends them.
  void type(std::string_view keys) const;
  // False once the program has ended.
  bool running() const { return !ended_; }
  // What the program has written to its standard output so far.
  std::string output() const;

 private:
  int master_;
  int out_;
  const std::atomic<bool>& ended_;
};

struct RunOptions {
  std::vector<std::string> env;          // "NAME=value" added to the environment
  std::optional<std::string> input;      // bytes on standard input (else /dev/null-like empty pipe)
  std::chrono::milliseconds timeout{60000};
  // Standard input is a pseudo-terminal of its own, the controlling terminal of a
  // new session, instead of a pipe: `input` is typed on it at once, and
  // `on_terminal` runs in a thread of the test while the program runs.
  bool terminal = false;
  std::function<void(const Terminal&)> on_terminal;
};

// Runs a built program (under the cross emulator when the suite runs under one).
Outcome run(const std::vector<std::string>& argv, const RunOptions& options = {});

// Same text with "{file:" and "}(line)" of "[E]"/"[W]" lines, and the line and file
// of "Fatal error" lines, replaced by "*".
std::string mask_log(std::string_view text);

std::vector<std::string> lines(std::string_view text);
// The lines (of a traffic log, say) that begin with prefix, in order.
std::vector<std::string> starting_with(const std::vector<std::string>& lines, std::string_view prefix);

// A scratch directory removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
  void write(std::string_view name, std::string_view content) const;

 private:
  std::string path_;
};

std::string read_file(const std::string& path);

// The seed files of a fuzz target's corpus, in name order, and the bytes of one.
std::vector<std::string> fuzz_seeds(const std::string& corpus);
std::vector<std::uint8_t> file_bytes(const std::string& path);

// Runs every seed of a corpus through a fuzz target's entry point, after its
// initialisation when it has one, in a child: a check of the target that fails
// ends the child. What the target makes in the temporary directory (a simulated
// board it keeps for the life of the process) goes into a scratch directory
// removed afterwards.
Outcome replay_fuzz_seeds(const std::string& corpus, const std::function<void()>& initialise,
                          int (*one_input)(const std::uint8_t* data, std::size_t size));

// Descriptors this process holds now (leak checks).
int open_descriptors();

}  // namespace hltest
