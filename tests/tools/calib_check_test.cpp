// calib_check run as a program on the simulated board, on a pseudo-terminal of its
// own, with generator output n looped into input n by the simulated cable.
#include "hltest.h"
#include "sim/board.h"
#include "sim/signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::string kTool = HL_TOOL_calib_check;
// Where the board keeps the result. The simulated board keeps it below its state
// directory: no test touches the machine's own file.
constexpr const char* kBoardResult = "/tmp/calib_test_result.txt";

const std::string kUsage =
    "Usage with file: " + kTool +
    " -C1|-C2 [-A20]\n"
    "\t-C1 = for calibrate chennel 1\n"
    "\t-C2 = for calibrate chennel 2\n"
    "\t-A20 = enable attenuator 1:20\n";

// UIO maps of the blocks the tool leaves set.
constexpr int kHousekeeping = 0;
constexpr int kAcquisition = 1;
constexpr int kGenerator = 2;

std::string result_file(const sim::Board& board) { return board.dir() + "/root" + kBoardResult; }

// The result file's name with its folder made, for a test that puts something
// there before the run.
std::string result_name_to_plant(const sim::Board& board) {
  for (const std::string& folder : {board.dir() + "/root", board.dir() + "/root/tmp"}) ::mkdir(folder.c_str(), 0755);
  return result_file(board);
}

// Names that a run may have made beside the result file.
std::vector<std::string> leftovers(const sim::Board& board) {
  std::vector<std::string> names;
  if (DIR* listing = ::opendir((board.dir() + "/root/tmp").c_str())) {
    while (const dirent* entry = ::readdir(listing)) {
      const std::string name = entry->d_name;
      if (name.starts_with("calib_test_result.txt.")) names.push_back(name);
    }
    ::closedir(listing);
  }
  return names;
}

using Typist = std::function<void(const hltest::Terminal&)>;

// A key at once: the tool sees it after its first pass.
void key_at_once(const hltest::Terminal& terminal) { terminal.type("q"); }

// A key once the tool has shown this many status lines (each ends in a carriage
// return); the tool has then finished the pass that printed the last of them. A
// tool whose captures never come gets the key all the same, once it has had far
// longer than the lines take.
Typist key_after_lines(std::size_t lines) {
  return [lines](const hltest::Terminal& terminal) {
    const auto patience = HL_FULL_SPEED ? 30s : 200s;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (terminal.running() && std::chrono::steady_clock::now() < deadline) {
      const auto out = terminal.output();
      if (static_cast<std::size_t>(std::count(out.begin(), out.end(), '\r')) >= lines) break;
      std::this_thread::sleep_for(1ms);
    }
    terminal.type("q");
  };
}

// The status lines, split on their carriage returns.
std::vector<std::string> status_lines(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = out.find('\r', start)) != std::string::npos; start = end + 1) {
    lines.push_back(out.substr(start, end - start));
  }
  EXPECT_EQ(start, out.size()) << "every line ends in a carriage return";
  return lines;
}

struct Figures {
  float mean = -1, deviation = -1;
};

Figures figures(const std::string& line) {
  Figures f;
  EXPECT_EQ(std::sscanf(line.c_str(), "avg of maximum value %f deviation %f", &f.mean, &f.deviation), 2) << line;
  return f;
}

// A board of that model on its nominal calibration on which only `captures`
// captures can trigger.
sim::BoardBuilder board_with(const char* model, int captures) {
  return sim::board().model(model).nominal_calibration().config("acq.trigger_budget", std::to_string(captures));
}

// Runs the tool on `board`; whatever the run did, it leaves nothing beside the
// result file.
hltest::Outcome run(const sim::Board& board, std::vector<std::string> args, Typist typist = key_at_once,
                    const std::string& tool = kTool) {
  args.insert(args.begin(), tool);
  hltest::RunOptions options;
  options.terminal = true;
  options.on_terminal = std::move(typist);
  options.timeout = 240s;
  auto outcome = hltest::run(args, options);
  EXPECT_EQ(leftovers(board), std::vector<std::string>{});
  return outcome;
}

bool bit(std::uint32_t word, int n) { return (word >> n) & 1u; }

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

TEST(CalibCheck, ShowsItsUsageUnlessExactlyOneChannelIsGivenBeforeTouchingTheBoard) {
  const std::vector<std::vector<std::string>> cases{
      {}, {"-C1", "-C2"}, {"-c1"}, {"-C1=1"}, {"--C2"}, {"-A20"}, {"-C2", "-A20", "-C1"}, {"-C", "1"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    auto board = sim::board().nominal_calibration().build();
    const auto outcome = run(board, args);
    EXPECT_EQ(outcome.status, 255);
    EXPECT_EQ(outcome.out, kUsage);
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(board.log("uio").empty());
    EXPECT_FALSE(exists(result_file(board)));
  }
}

TEST(CalibCheck, AFailedStartUpEndsWith255AndWritesNoResult) {
  auto board = sim::board().nominal_calibration().fault("uio open errno=5").build();
  const auto outcome = run(board, {"-C1"});
  EXPECT_EQ(outcome.status, 255);
  EXPECT_EQ(outcome.out, "");
  EXPECT_NE(outcome.err, "") << "the API logs the failing step";
  EXPECT_FALSE(exists(result_file(board)));
}

TEST(CalibCheck, AFailedCalibrationLoadEndsWith255AndLeavesThePreviousResult) {
  // Erased calibration zones: the store falls back to defaults and says so.
  auto board = sim::board().build();
  const std::string result = result_name_to_plant(board);
  ASSERT_EQ(::symlink("/nonexistent", result.c_str()), 0) << "a marker the run must leave alone";
  const auto outcome = run(board, {"-C1"});
  EXPECT_EQ(outcome.status, 255);
  EXPECT_EQ(outcome.out, "");
  EXPECT_TRUE(outcome.err.ends_with("Error init calibration\n")) << outcome.err;
  char target[64] = {};
  EXPECT_GT(::readlink(result.c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "/nonexistent");
}

TEST(CalibCheck, AKeyBeforeAnyTriggerWrites0AndLeavesTheBoardSet) {
  auto board = board_with("BRISCA_KA_v1.1", 0).build();
  const auto outcome = run(board, {"-C1"});
  ASSERT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(hltest::read_file(result_file(board)), "0");

  // Pin 7 of the N bank an output, driven high.
  EXPECT_TRUE(bit(board.reg(kHousekeeping, 0x14), 7));
  EXPECT_TRUE(bit(board.reg(kHousekeeping, 0x1C), 7));
  // Generator 1 running at 1 kHz (step 1000 · 2^30 / 125 MHz), 1 V, output 2 off.
  const std::uint32_t config = board.reg(kGenerator, 0x000);
  EXPECT_FALSE(bit(config, 7)) << std::hex << config;
  EXPECT_TRUE(bit(config, 16 + 7)) << std::hex << config;
  EXPECT_EQ(board.reg(kGenerator, 0x010), 8589u);
  EXPECT_EQ(board.reg(kGenerator, 0x004) & 0x3FFF, 0x1FFFu) << "1 V at 1 V full scale, saturated";
  // Acquisition: decimation 8, the level 0.25 V of channel 1 as a 14-bit code.
  EXPECT_EQ(board.reg(kAcquisition, 0x014), 8u);
  EXPECT_EQ(board.reg(kAcquisition, 0x008), 2048u);
}

TEST(CalibCheck, APlantedLinkAtTheResultNameIsReplacedNotFollowed) {
  hltest::TempDir scratch;
  scratch.write("victim", "precious");
  for (const bool symbolic : {true, false}) {
    SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
    auto board = board_with("BRISCA_KA_v1.1", 0).build();
    const std::string result = result_name_to_plant(board);
    const std::string victim = scratch.file("victim");
    ASSERT_EQ(symbolic ? ::symlink(victim.c_str(), result.c_str()) : ::link(victim.c_str(), result.c_str()), 0);
    const auto outcome = run(board, {"-C1"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(hltest::read_file(victim), "precious");
    struct stat st {};
    ASSERT_EQ(::lstat(result.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(hltest::read_file(result), "0");
  }
}

TEST(CalibCheck, AResultThatCannotBeWrittenIsReportedWithExit1) {
  auto board = board_with("BRISCA_KA_v1.1", 0).build();
  // A folder with something in it holds the name: the rename is refused.
  const std::string result = result_name_to_plant(board);
  ASSERT_EQ(::mkdir(result.c_str(), 0755), 0);
  const std::string inside = result + "/inside";
  ASSERT_EQ(::close(::open(inside.c_str(), O_CREAT | O_WRONLY, 0644)), 0);
  const auto outcome = run(board, {"-C1"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_TRUE(outcome.err.ends_with("Error write result file: Is a directory\n")) << outcome.err;
  EXPECT_TRUE(exists(inside));
}

TEST(CalibCheck, WithoutItsSampleBufferReleasesTheBoardAndEndsWith1) {
  auto board = board_with("BRISCA_KA_v1.1", 12).build();
  // A file from an earlier run: it keeps its figure.
  const std::string result = result_name_to_plant(board);
  {
    const int fd = ::open(result.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_EQ(::write(fd, "1.5", 3), 3);
    ASSERT_EQ(::close(fd), 0);
  }
  const auto outcome = run(board, {"-C1"}, key_after_lines(1), HL_TOOL_calib_check_no_memory);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_TRUE(outcome.err.ends_with("Error allocate buffer\n")) << outcome.err;
  EXPECT_EQ(hltest::read_file(result), "1.5");
  // Every mapping of the board undone by the release.
  const auto uio = board.log("uio");
  const auto starting = [&](const char* word) {
    return std::count_if(uio.begin(), uio.end(), [&](const std::string& line) { return line.starts_with(word); });
  };
  EXPECT_GT(starting("mmap "), 0);
  EXPECT_EQ(starting("munmap "), starting("mmap "));
  // The generator was set going before the allocation and runs on; the
  // acquisition was never set up.
  EXPECT_EQ(board.reg(kGenerator, 0x010), 8589u);
  EXPECT_NE(board.reg(kAcquisition, 0x014), 8u);
}

TEST(CalibCheck, ShowsTheSteadyHighLevelEvery11CapturesAndWritesTheLastDeviation) {
  // Twelve captures: one short line; 23: two. 111: the tenth line is the first
  // long one (only where captures run at full speed: 111 of them take minutes
  // under the emulator and the sanitizers).
  std::vector<int> runs{12, 23};
  if (HL_FULL_SPEED) runs.push_back(111);
  for (const int captures : runs) {
    SCOPED_TRACE(captures);
    const std::size_t expected_lines = 1 + static_cast<std::size_t>(captures - 12) / 11;
    auto board = board_with("BRISCA_KA_v1.1", captures).build();
    const auto outcome = run(board, {"-C1"}, key_after_lines(expected_lines));
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const auto lines = status_lines(outcome.out);
    ASSERT_EQ(lines.size(), expected_lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const bool long_form = lines[i].find("(MIN") != std::string::npos;
      EXPECT_EQ(long_form, i == 9) << lines[i];
      // The top of the 1 V square is clipped at the converter's full scale; every
      // high sample lies within a few millivolts of it.
      const auto f = figures(lines[i]);
      EXPECT_GT(f.mean, 0.99f) << lines[i];
      EXPECT_LE(f.mean, 1.0f) << lines[i];
      EXPECT_GE(f.deviation, 0.0f) << lines[i];
      EXPECT_LT(f.deviation, 8190 * 0.005f) << lines[i];
    }
    float written = -1;
    const std::string result = hltest::read_file(result_file(board));
    ASSERT_EQ(std::sscanf(result.c_str(), "%g", &written), 1) << result;
    EXPECT_NEAR(written, figures(lines.back()).deviation, 0.0005f);
    EXPECT_EQ(result.find('\n'), std::string::npos);
    char formatted[32];
    std::snprintf(formatted, sizeof formatted, "%g", static_cast<double>(written));
    EXPECT_EQ(result, formatted) << "six significant digits, general notation";
  }
}

struct RangeCase {
  const char* name;
  const char* model;
  std::vector<std::string> args;
  bool relays;
  bool hv_jumper;  // where there are no relays the range is a jumper on the board
  int channel;
  std::uint32_t level;  // the 0.25 V trigger level as a code of the range asked for
  bool hv;              // the range asked for
  float mean;
};

// Trigger level codes: 14 bits on the first model, 12 on the second.
const RangeCase kRangeCases[] = {
    {"C1", "BRISCA_KA_v1.0", {"-C1"}, false, false, 0, 2048, false, 1.0f},
    {"C2", "BRISCA_KA_v1.0", {"-C2"}, false, false, 1, 2048, false, 1.0f},
    {"A20C2OnTheJumper", "BRISCA_KA_v1.0", {"-A20", "-C2"}, false, true, 1, 102, true, 1.0f},
    {"C1A20OnTheJumper", "BRISCA_KA_v1.0", {"-C1", "-A20"}, false, true, 0, 102, true, 1.0f},
    // The jumper left at 1:1: the 1 V square, clipped at the 1:1 range's full
    // scale, taken for a signal twenty times as high.
    {"C1A20WithTheJumperLeftAt1To1", "BRISCA_KA_v1.0", {"-C1", "-A20"}, false, false, 0, 102, true, 20.0f},
    {"C1OnRelays", "BRISCA_KD_v1.0", {"-C1"}, true, false, 0, 512, false, 1.0f},
    {"C2A20OnRelays", "BRISCA_KD_v1.0", {"-C2", "-A20"}, true, false, 1, 26, true, 1.0f},
    {"A20C1OnRelays", "BRISCA_KD_v1.0", {"-A20", "-C1"}, true, false, 0, 26, true, 1.0f},
    // Look-alikes of "-A20" and other arguments change nothing.
    {"C2AmongLookAlikesOfA20", "BRISCA_KD_v1.0", {"-a20", "-C2", "-A2", "-A200", "A20"}, true, false, 1, 512, false,
     1.0f},
};

class CalibCheckRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(CalibCheckRange, MeasuresTheChannelAskedForInTheRangeAskedFor) {
  const RangeCase& c = GetParam();
  SCOPED_TRACE(std::string(c.model) + " " + ::testing::PrintToString(c.args));
  auto builder = board_with(c.model, 12);
  if (c.hv_jumper) builder.jumper(c.channel, sim::Range::hv);
  auto board = builder.build();
  const std::uint32_t other_level = board.reg(kAcquisition, c.channel == 0 ? 0x00C : 0x008);
  const auto outcome = run(board, c.args, key_after_lines(1));
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const auto lines = status_lines(outcome.out);
  ASSERT_EQ(lines.size(), 1u);
  // The high level of the 1 V square, through whichever range was asked for.
  EXPECT_NEAR(figures(lines[0]).mean, c.mean, 0.02f * c.mean) << lines[0];

  // The generator output of the channel under test runs, the other stays off.
  const std::uint32_t config = board.reg(kGenerator, 0x000);
  EXPECT_FALSE(bit(config, 16 * c.channel + 7)) << std::hex << config;
  EXPECT_TRUE(bit(config, 16 * (1 - c.channel) + 7)) << std::hex << config;
  // Channel 1 triggers on the level of the input under test: code 2 for input 1,
  // 4 for input 2, at 0.25 V in the range of that input.
  EXPECT_EQ(board.reg(kAcquisition, 0x004) & 0xF, c.channel == 0 ? 2u : 4u);
  EXPECT_EQ(board.reg(kAcquisition, c.channel == 0 ? 0x008 : 0x00C), c.level);
  EXPECT_EQ(board.reg(kAcquisition, c.channel == 0 ? 0x00C : 0x008), other_level) << "the other input's level";
  if (c.relays) {
    const auto relays = board.relays();
    const auto tested = static_cast<std::size_t>(c.channel);
    const auto other = static_cast<std::size_t>(1 - c.channel);
    EXPECT_TRUE(relays.ac[tested]) << "AC coupling";
    EXPECT_FALSE(relays.ac[other]) << "the other input stays DC";
    EXPECT_EQ(relays.lv[tested], !c.hv) << "the range asked for";
    EXPECT_TRUE(relays.lv[other]) << "the other input stays 1:1";
  }
}

// A case goes by its name, in its test's name too.
void PrintTo(const RangeCase& c, std::ostream* out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(Runs, CalibCheckRange, ::testing::ValuesIn(kRangeCases));

TEST(CalibCheck, WaitsASecondBetweenArmingAndSettingTheTriggerSource) {
  // One capture only, so that the counters it leaves are the first pass's.
  auto board = board_with("BRISCA_KA_v1.1", 1).build();
  const auto outcome = run(board, {"-C1"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const auto sleeps = board.log("sleep");
  EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), "1000000"), 1);
  // The samples from the arming to the trigger: a second at 125 MHz / 8, and then
  // at most one period of the 1 kHz square to its next rising edge.
  constexpr std::uint32_t kSecond = 125000000 / 8;
  constexpr std::uint32_t kPeriod = kSecond / 1000;
  const std::uint32_t pre_trigger = board.reg(kAcquisition, 0x02C);
  EXPECT_GE(pre_trigger, kSecond);
  EXPECT_LE(pre_trigger, kSecond + kPeriod);
}

// What the acquisition block saw of the arming and the trigger source, from the
// register-access log of its map: "A" a write that sets the start bit, "S" a write
// of the trigger source `code`, "T" a read that shows the trigger, each run of one
// of them as one letter.
std::string arming_events(const sim::Board& board, unsigned code) {
  std::string events;
  for (const auto& line : board.log("reg")) {
    char kind[8] = {};
    unsigned map = 0, offset = 0, value = 0;
    if (std::sscanf(line.c_str(), "%7s map=%u offset=0x%x value=0x%x", kind, &map, &offset, &value) != 4) continue;
    const bool write = std::string(kind) == "write";
    char event = 0;
    if (offset == 0x000 && write && (value & 0x1)) event = 'A';
    if (offset == 0x000 && !write && (value & 0x4)) event = 'T';
    if (offset == 0x004 && write && (value & 0xF) == code) event = 'S';
    if (event != 0 && (events.empty() || events.back() != event)) events.push_back(event);
  }
  return events;
}

TEST(CalibCheck, ReArmsEveryCaptureByStartThenTriggerSource) {
  auto board = board_with("BRISCA_KA_v1.1", 12).build();
  board.log_registers({kAcquisition});
  const auto outcome = run(board, {"-C2"}, key_after_lines(1));
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // Armed, the source set; then after each of the 12 captures the same again.
  std::string expected = "AS";
  for (int capture = 0; capture < 12; ++capture) expected += "TAS";
  EXPECT_EQ(arming_events(board, 4), expected);
}

TEST(CalibCheck, DiscardsTheKeysLeftOnItsTerminal) {
  auto board = board_with("BRISCA_KA_v1.1", 0).build();
  const auto outcome =
      run(board, {"-C1"}, [](const hltest::Terminal& terminal) { terminal.type("qwerty"); },
          HL_TOOL_calib_check_pending_keys);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_TRUE(outcome.err.ends_with("keys left: 0\n")) << outcome.err;
}

}  // namespace
