/*
 * Runs code in processes of its own and reports how each ended and what it printed, with helpers
 * for scratch directories, log text and fuzz seeds. A body runs in a plain fork, a program is
 * started through exec, and a registered body runs in a fresh start of the test program itself,
 * which an environment variable tells what to do. Output goes to unlinked temporary files that the
 * parent reads in full once the child has been waited for. Bodies for a fresh start must be
 * registered before the test framework sets up its environments, since the lookup happens there.
 */
#include "hltest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <ftw.h>
#include <map>
#include <regex>
#include <signal.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace hltest {

namespace {

// An unset and an empty TMPDIR both fall back to /tmp, so "hltest-dir" gives
// "/tmp/hltest-dir-XXXXXX". The caller needs its own copy, as mkstemp and mkdtemp write the final
// name over the X's.
std::string temp_pattern(const char* stem) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + stem + "-XXXXXX";
}

// The name is removed at once and the file lives on through its descriptor, so nothing is left
// behind however the test ends. Unlike a pipe, a file never fills up and blocks a child while the
// parent is only waiting for it.
int temp_file() {
  std::string pattern = temp_pattern("hltest-out");
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::unlink(pattern.c_str());
  return fd;
}

// Takes the descriptor over and closes it. The rewind is needed because a child's writes move the
// offset it shares with the parent, which would otherwise start reading at the end. A read error
// ends the text like the end of the file.
std::string slurp(int fd) {
  std::string text;
  ::lseek(fd, 0, SEEK_SET);
  char buffer[8192];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

// The status is an exit code or a signal number, depending on exited: 9 with exited set is
// exit(9), without it a death by SIGKILL.
void decode(int raw, Outcome& outcome) {
  if (WIFEXITED(raw)) {
    outcome.exited = true;
    outcome.status = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    outcome.status = WTERMSIG(raw);
  }
}

// A write may take only part: if 4 of 10 bytes go out, the next round sends the other 6. An
// interrupted call is repeated; any other failure drops the rest without a report.
void write_all(int fd, std::string_view rest) {
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

// A program's standard input: the end it reads and the end the test writes.
struct Input {
  int child = -1;
  int test = -1;
};

Input open_input(bool terminal) {
  if (!terminal) {
    int ends[2];
    if (::pipe(ends) != 0) throw std::runtime_error("pipe failed");
    return {ends[0], ends[1]};
  }
  // O_NOCTTY keeps the terminal from becoming the test's own controlling one. O_CLOEXEC keeps both
  // ends out of the started program, whose standard input is a dup2 copy without that flag.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // The other side can be opened only after it has been granted and unlocked.
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) throw std::runtime_error("no pseudo-terminal");
  const char* name = ::ptsname(master);
  const int slave = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  if (slave < 0) throw std::runtime_error("cannot open the pseudo-terminal");
  return {slave, master};
}

// A result other than 0 stops the walk, so the first entry that cannot be removed ends the
// clean-up.
int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// What a fresh start of the program is asked to run, and with what.
constexpr const char* kFreshName = "HLTEST_FRESH";
constexpr const char* kFreshArg = "HLTEST_FRESH_ARG";
// Ends what the test framework prints on start-up; the body's output follows.
constexpr std::string_view kFreshMarker = "\x01hltest: fresh process\n";

// The map is built on first use, because FreshProcess objects in other source files may register
// before this file's globals are initialised.
std::map<std::string, FreshProcess::Body>& fresh_bodies() {
  static std::map<std::string, FreshProcess::Body> bodies;
  return bodies;
}

// Text without a marker is kept whole, so messages from a start that never got as far as the body
// stay visible.
std::string after_marker(std::string text) {
  const auto at = text.find(kFreshMarker);
  return at == std::string::npos ? text : text.substr(at + kFreshMarker.size());
}

// In a fresh start, runs the body asked for before the first test and ends the
// process with its result.
class FreshBodyRunner : public testing::Environment {
 public:
  void SetUp() override {
    const char* name = std::getenv(kFreshName);
    if (!name) return;
    // Pushes out what the framework has buffered so far, so that it lands before the marker and is
    // cut off. Both streams get a marker because they are captured separately.
    std::fflush(nullptr);
    std::fwrite(kFreshMarker.data(), 1, kFreshMarker.size(), stdout);
    std::fwrite(kFreshMarker.data(), 1, kFreshMarker.size(), stderr);
    std::fflush(nullptr);
    // 126 means that no body has the name, 125 that an exception escaped; a body returning these
    // itself looks the same.
    int status = 126;
    const auto body = fresh_bodies().find(name);
    if (body == fresh_bodies().end()) {
      std::fprintf(stderr, "hltest: no fresh-process body named %s\n", name);
    } else {
      const char* arg = std::getenv(kFreshArg);
      try {
        status = body->second(arg ? arg : "");
      } catch (...) {
        std::fputs("hltest: exception escaped the fresh-process body\n", stderr);
        status = 125;
      }
    }
    // _exit does not flush the stdio buffers, so the body's last output would be lost without
    // this.
    std::fflush(nullptr);
    ::_exit(status);
  }
};

[[maybe_unused]] testing::Environment* const kFreshBodyRunner =
    testing::AddGlobalTestEnvironment(new FreshBodyRunner);

}  // namespace

void Terminal::type(std::string_view keys) const { write_all(master_, keys); }

// Reads from the start at explicit offsets and returns everything printed so far. The running
// program writes through the same file offset, so a seek or plain read here would move the place
// of its next output.
std::string Terminal::output() const {
  std::string text;
  char buffer[8192];
  ssize_t n;
  while ((n = ::pread(out_, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

FreshProcess::FreshProcess(std::string name, Body body) : name_(std::move(name)) {
  // A name that is already taken keeps its first body.
  fresh_bodies().emplace(name_, std::move(body));
}

Outcome FreshProcess::run(const std::string& arg) const {
  // The variable is still set inside a fresh process, so another start from there would be
  // directed to a body again instead of its tests.
  if (std::getenv(kFreshName)) throw std::logic_error("a fresh process starts no other");
  char self[PATH_MAX];
  // readlink adds no terminating zero, so one byte is kept free for it.
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) throw std::runtime_error("cannot find the test program");
  self[length] = '\0';
  // The environment runs only when some test is selected: the current one, which
  // the body's start ends before it begins.
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter =
      "--gtest_filter=" + (test ? std::string(test->test_suite_name()) + "." + test->name() : std::string("*"));
  RunOptions options;
  options.env = {std::string(kFreshName) + "=" + name_, std::string(kFreshArg) + "=" + arg};
  Outcome outcome = hltest::run({self, filter}, options);
  outcome.out = after_marker(std::move(outcome.out));
  outcome.err = after_marker(std::move(outcome.err));
  return outcome;
}

// The body sees a copy of the test's memory and its changes stay in the child. There is no time
// limit: the call returns when the body's process ends. Only the low 8 bits of the result survive,
// so 256 arrives as 0.
Outcome in_child(const std::function<int()>& body) {
  const int out = temp_file();
  const int err = temp_file();
  // Text still buffered at the fork would exist twice, and the child would flush its copy into the
  // captured output.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    int status = 125;
    try {
      status = body();
    } catch (...) {
      std::fputs("hltest: exception escaped the child body\n", stderr);
    }
    std::fflush(nullptr);
    ::_exit(status);
  }
  Outcome outcome;
  int raw = 0;
  while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  decode(raw, outcome);
  outcome.out = slurp(out);
  outcome.err = slurp(err);
  return outcome;
}

Outcome run(const std::vector<std::string>& argv, const RunOptions& options) {
  std::vector<std::string> full;
#ifdef HL_TEST_EMULATOR
  {
    const std::string emulator = HL_TEST_EMULATOR;
    std::size_t start = 0;
    // Splits at each bar and skips empty pieces: "emu|-x||y" gives emu, -x and y. The last piece
    // sets start to one past the size, which ends the loop.
    while (start <= emulator.size()) {
      auto end = emulator.find('|', start);
      if (end == std::string::npos) end = emulator.size();
      if (end > start) full.push_back(emulator.substr(start, end - start));
      start = end + 1;
    }
  }
#endif
  full.insert(full.end(), argv.begin(), argv.end());
  // These pointers refer into the strings of full, which must not change from here until exec.
  std::vector<char*> args;
  for (auto& a : full) args.push_back(a.data());
  args.push_back(nullptr);

  std::vector<std::string> env_copy = options.env;
  std::vector<char*> env_add;
  for (auto& e : env_copy) env_add.push_back(e.data());

  const int out = temp_file();
  const int err = temp_file();
  const Input input = open_input(options.terminal);
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // A session of its own, so that the terminal becomes the controlling one and
    // no terminal of the test's is reachable.
    if (options.terminal) ::setsid();
    ::dup2(input.child, STDIN_FILENO);
    // Only a session leader without a terminal can take one, so this has to follow setsid.
    if (options.terminal) ::ioctl(STDIN_FILENO, TIOCSCTTY, 0);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::close(input.child);
    ::close(input.test);
    // putenv keeps the pointer instead of copying, so env_copy must live until exec. Only the
    // child's environment changes.
    for (char* e : env_add) ::putenv(e);
    ::execvp(args[0], args.data());
    std::fprintf(stderr, "hltest: cannot run %s: %s\n", args[0], std::strerror(errno));
    ::_exit(127);
  }
  ::close(input.child);
  // All input is written before the wait begins. The program's output goes to files, so it cannot
  // stall on output while this is still writing.
  if (options.input) write_all(input.test, *options.input);
  // A pipe is closed at once so that the program sees its end; a terminal stays
  // open until the program has ended, as closing it would hang the line up.
  if (!options.terminal) ::close(input.test);
  std::atomic<bool> ended = false;
  std::thread typist;
  if (options.terminal && options.on_terminal) {
    // The join below waits for this callback, so it has to return once the program has ended.
    typist = std::thread([&] { options.on_terminal(Terminal(input.test, out, ended)); });
  }

  Outcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  int raw = 0;
  for (;;) {
    // Polls every 2 ms instead of blocking, so that the deadline can be noticed. The blocking wait
    // after the kill reaps the process, and the outcome then normally shows SIGKILL along with
    // timed_out.
    const pid_t done = ::waitpid(pid, &raw, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &raw, 0);
      outcome.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Set before the join, as a callback may be waiting for it. The thread uses the terminal and the
  // output file, so both are closed only after it has finished.
  ended = true;
  if (typist.joinable()) typist.join();
  if (options.terminal) ::close(input.test);
  decode(raw, outcome);
  outcome.out = slurp(out);
  outcome.err = slurp(err);
  return outcome;
}

std::string mask_log(std::string_view text) {
  static const std::regex tagged(R"(^\[([EW])\] \{[^:{}]*:(.*)\}\(\d+\) )");
  static const std::regex fatal(R"(^Fatal error at line \d+, file [^:]*:)");
  std::string result;
  for (const auto& line : lines(text)) {
    std::string masked = std::regex_replace(line, tagged, "[$1] {*:$2}(*) ", std::regex_constants::format_first_only);
    masked = std::regex_replace(masked, fatal, "Fatal error at line *, file *:", std::regex_constants::format_first_only);
    result += masked;
    result += '\n';
  }
  // The loop ends every line with a newline; the last one goes again if the text had none.
  if (!text.empty() && text.back() != '\n' && !result.empty()) result.pop_back();
  return result;
}

// A final newline starts no extra line, but empty lines inside count: "a\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> result;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    result.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

std::vector<std::string> starting_with(const std::vector<std::string>& lines, std::string_view prefix) {
  std::vector<std::string> found;
  for (const auto& line : lines) {
    if (line.starts_with(prefix)) found.push_back(line);
  }
  return found;
}

TempDir::TempDir() {
  std::string pattern = temp_pattern("hltest-dir");
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

// FTW_DEPTH visits a directory after its contents, as only an empty one can be removed. FTW_PHYS
// removes a symbolic link itself and does not follow it to its target.
TempDir::~TempDir() { ::nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

void TempDir::write(std::string_view name, std::string_view content) const {
  FILE* f = std::fopen(file(name).c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write test file");
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
}

// The count includes ".", ".." and the descriptor opendir uses, so 3 open descriptors give 6. Only
// the difference between two calls is meaningful.
int open_descriptors() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (::readdir(dir)) ++count;
    ::closedir(dir);
  }
  return count;
}

// A file that cannot be opened reads as empty, so the caller cannot tell the two apart.
std::string read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  return slurp(fd);
}

std::vector<std::string> fuzz_seeds(const std::string& corpus) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) files.push_back(entry.path().string());
  // Directory order is unspecified; sorting makes the seeds replay in the same order each time.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::uint8_t> file_bytes(const std::string& path) {
  const std::string text = read_file(path);
  return {text.begin(), text.end()};
}

Outcome replay_fuzz_seeds(const std::string& corpus, const std::function<void()>& initialise,
                          int (*one_input)(const std::uint8_t* data, std::size_t size)) {
  const auto files = fuzz_seeds(corpus);
  // The child ends without running destructors, so nothing the target keeps
  // removes itself: the scratch directory takes it.
  const TempDir scratch;
  // All seeds share one child, so a seed that ends the process also ends the replay. TMPDIR is set
  // in the child alone, and the parent's scratch object removes the directory after the child has
  // gone.
  return in_child([&] {
    ::setenv("TMPDIR", scratch.path().c_str(), 1);
    if (initialise) initialise();
    for (const auto& file : files) {
      const auto bytes = file_bytes(file);
      one_input(bytes.data(), bytes.size());
    }
    return 0;
  });
}

}  // namespace hltest
