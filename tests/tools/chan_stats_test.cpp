// chan_stats run as a program on sample files.
#include "hltest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs the tool on small sample files, and once on a named pipe fed by a thread, and compares its
// single result line as text. The expected figures follow one rule: a period runs from one rising
// crossing of a column to the next, and the extremes of the complete periods are averaged, each
// column by itself. Samples before the first crossing and after the last one do not count. The
// pipe test uses the same rule on an input too large to keep, and bounds the tool's memory.
const std::string kTool = HL_TOOL_chan_stats;

hltest::Outcome run(std::vector<std::string> args) {
  args.insert(args.begin(), kTool);
  return hltest::run(args);
}

// Both maxima come before both minima, in the order they are printed. The figures are passed as
// text so that the six decimals are compared too.
std::string result(const char* ch1max, const char* ch2max, const char* ch1min, const char* ch2min) {
  return std::string("CH1Max=") + ch1max + " CH2Max=" + ch2max + " CH1Min=" + ch1min + " CH2Min=" + ch2min + "\n";
}

// The samples -1, 1, 2, -1, 3, -2, 1 in both columns.
const std::string kExample = "-1 -1\n1 1\n2 2\n-1 -1\n3 3\n-2 -2\n1 1\n";
// The rises are -1 to 1, -1 to 3 and -2 to 1, which enclose the periods 1, 2, -1 and 3, -2. The
// maxima average (2 + 3) / 2 = 2.5 and the minima (-1 - 2) / 2 = -1.5.
const std::string kExampleResult = result("2.500000", "2.500000", "-1.500000", "-1.500000");
const std::string kZeros = result("0.000000", "0.000000", "0.000000", "0.000000");

struct FileCase {
  const char* what;
  std::string content;
  std::string out;
};

TEST(ChanStats, PrintsTheAveragedPerPeriodExtremesOfBothColumns) {
  // Fewer than two rising crossings enclose no period, and the expected result is then all zeros.
  // In the NaN case three periods give (1 + 2 + 3) / 3 = 2 and (1 - 1 - 2) / 3 = -0.666667.
  const std::vector<FileCase> cases = {
      {"the example signal", kExample, kExampleResult},
      {"no rising crossing", "1 1\n2 -2\n3 -3\n", kZeros},
      {"a single rising crossing", "-1 -1\n1 1\n2 2\n-1 -1\n", kZeros},
      // 0 -> 1, 0 -> 2 and 0 -> 3 rise: the periods are 1, 0 and 2, 0.
      {"zero counts as negative", "0 0\n1 1\n0 0\n2 2\n0 0\n3 3\n", result("1.500000", "1.500000", "0.000000", "0.000000")},
      // Column 2 is column 1 doubled, written three numbers a line.
      {"a third number starts the next pair", "-1 -2 1\n2 2 4\n-1 -2 3\n6 -2 -4\n1 2\n",
       result("2.500000", "5.000000", "-1.500000", "-3.000000")},
      // Read as a pair, the lone 5 would close the open period 1, -1.
      {"a partial trailing pair is not used", kExample + "-1 -1\n5", kExampleResult},
      // Read on, the samples after the word would close the period 3, -2.
      {"reading stops at a word", "-1 -1\n1 1\n2 2\n-1 -1\n3 3\nend\n-2 -2\n1 1\n",
       result("2.000000", "2.000000", "-1.000000", "-1.000000")},
      {"CRLF lines", "-1 -1\r\n1 1\r\n2 2\r\n-1 -1\r\n3 3\r\n-2 -2\r\n1 1\r\n", kExampleResult},
      {"the example in the library's other notations",
       "\t-0x1p0 -1\v\n+1 1e0\f\n2e 0x2p0\n-1-1\n0x1.8p1 3.\n-2 -2E0\n1 1\n", kExampleResult},
      // NaN counts as negative, so NaN -> 2 rises, and it is never an extreme: the
      // periods are 1, NaN; 2, -1 and 3, -2.
      {"NaN samples", "-1 -1\n1 1\nnan NAN\n2 2\n-1 -1\n3 3\n-2 -2\n1 1\n",
       result("2.000000", "2.000000", "-0.666667", "-0.666667")},
      {"an empty file", "", kZeros},
  };
  hltest::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("samples.txt", c.content);
    const auto outcome = run({"-f", dir.file("samples.txt")});
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, "");
  }
}

TEST(ChanStats, TakesTheFileAfterTheFirstFOptionAndIgnoresOtherArguments) {
  hltest::TempDir dir;
  dir.write("samples.txt", kExample);
  dir.write("other.txt", "");
  // The second file is empty and would give all zeros, so the result tells which file was read.
  const auto outcome = run({"-x", "-f", dir.file("samples.txt"), "-f", dir.file("other.txt"), "extra"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, kExampleResult);
}

TEST(ChanStats, RefusesAMissingOrUnopenableFile) {
  hltest::TempDir dir;
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"a file that does not exist", {"-f", dir.file("absent.txt")}},
      {"-f as the last argument", {"-f"}},
      {"-f as the last argument after others", {"-x", "-f"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto outcome = run(c.args);
    ASSERT_TRUE(outcome.exited) << "no crash";
    EXPECT_EQ(outcome.status, 1);
    // The message is expected on standard output and without a line end.
    EXPECT_EQ(outcome.out, "We can't open the file.");
  }
}

TEST(ChanStats, ShowsItsUsageWithoutTheFOption) {
  // The first element spells out its type, from which the type of the whole braced list is
  // deduced; the bare braces after it could not supply it.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"samples.txt"}, {"-F", "samples.txt"}, {"--f", "samples.txt"}, {"-f=samples.txt"}}) {
    const auto outcome = run(args);
    EXPECT_EQ(outcome.status, 255);
    EXPECT_EQ(outcome.out, "Usage with file: " + kTool + " -f FILE_NAME\n");
  }
}

// A pipe that a thread fills with many copies of one period, so the file never
// has to exist on disk.
class PeriodicFifo {
 public:
  PeriodicFifo(const std::string& path, std::string period, std::size_t copies)
      : path_(path), period_(std::move(period)), copies_(copies) {
    // Throws before the thread is started, so a failed construction leaves no thread to join.
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    writer_ = std::thread([this] { feed(); });
  }
  ~PeriodicFifo() {
    // Both the wait for a reader and the write loops look at this flag, so the join is held up by
    // little more than one 100 ms poll.
    stop_ = true;
    writer_.join();
  }
  bool completed() const { return completed_; }

 private:
  void feed() {
    // Opened without blocking so that a reader that never comes cannot hang the test.
    int fd = -1;
    for (int i = 0; i < 60000 && fd < 0 && !stop_; ++i) {
      // Opening a pipe for writing without blocking fails until a reader has it open, hence the
      // retries, one a millisecond for about a minute.
      fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (fd < 0) return;
    std::string block;
    while (block.size() < (1u << 16)) block += period_;
    // The block holds whole periods only, so this division is exact. A period of 380 bytes gives
    // 173 copies in 65740 bytes.
    const std::size_t per_block = block.size() / period_.size();
    std::size_t sent = 0;
    bool failed = false;
    while (sent < copies_ && !failed && !stop_) {
      // The last block is cut to the copies still owed: after 8670 blocks of 173, 90 of the
      // 1500000 remain.
      const std::size_t n = std::min(per_block, copies_ - sent);
      std::string_view rest(block.data(), n * period_.size());
      while (!rest.empty() && !stop_) {
        pollfd p{fd, POLLOUT, 0};
        // A timeout or an interrupted poll goes back to the loop condition, where a stop request
        // is seen.
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t w = ::write(fd, rest.data(), rest.size());
        if (w < 0 && errno == EAGAIN) continue;
        if (w <= 0) {
          failed = true;
          break;
        }
        // A write may take only part of what is offered; the remainder is offered again.
        rest.remove_prefix(static_cast<std::size_t>(w));
      }
      sent += n;
    }
    // Set before the close: the reader meets the end of the file only after it, so a test may ask
    // completed() as soon as the tool has ended.
    completed_ = !failed && !stop_;
    ::close(fd);
  }

  std::string path_;
  std::string period_;
  std::size_t copies_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> completed_{false};
  std::thread writer_;
};

TEST(ChanStats, StreamsTensOfMillionsOfSamplesInConstantMemory) {
  if (!HL_LARGE_FILES) GTEST_SKIP() << "large inputs run on the host build only";
  // A period of 20 lines; column 1 peaks at 0.75 and dips to -0.5, column 2 at
  // 0.25 and -1. 1.5 million periods: 30 million lines, 60 million samples.
  std::string period;
  for (int i = 0; i < 20; ++i) {
    // The first ten lines climb from 0.075 to 0.75 and the other ten fall from -0.05 to -0.5, so
    // each repeat after the first begins with a rising crossing. All complete periods are alike,
    // and their average equals the peak itself.
    const double up = i < 10 ? 0.75 * (i + 1) / 10.0 : -0.5 * (i - 9) / 10.0;
    const double down = i < 10 ? 0.25 * (i + 1) / 10.0 : -1.0 * (i - 9) / 10.0;
    char line[64];
    std::snprintf(line, sizeof line, "%.6f %.6f\n", up, down);
    period += line;
  }
  const std::size_t copies = 1500000;
  // If the tool ends early, the write then fails with an error that feed() handles; by default the
  // signal would end the test program. It is restored only after the writer has been joined.
  std::signal(SIGPIPE, SIG_IGN);
  hltest::TempDir dir;
  const auto path = dir.file("samples.fifo");
  hltest::Outcome outcome;
  {
    PeriodicFifo fifo(path, period, copies);
    hltest::RunOptions options;
    options.timeout = std::chrono::seconds(120);
    outcome = hltest::run({kTool, "-f", path}, options);
    EXPECT_FALSE(outcome.timed_out);
    EXPECT_TRUE(fifo.completed()) << "every line went through";
  }
  std::signal(SIGPIPE, SIG_DFL);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, result("0.750000", "0.250000", "-0.500000", "-1.000000"));

  rusage usage{};
  // For children this is the peak of the largest one waited for, not a sum, so other children this
  // process has run fall under the same bound.
  ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
  // Keeping the samples would take 240 MB.
  EXPECT_LT(usage.ru_maxrss, 16 * 1024) << "peak resident set in KiB";
}

}  // namespace
