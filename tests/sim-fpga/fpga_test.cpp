// The simulated FPGA: what each board has, which block models run on it, and the
// FPGA's own view of the blocks.
#include "board_tables.h"
#include "hl_platform.h"
#include "hltest.h"
#include "sim/board.h"
#include "fpga/fpga.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>

namespace {

// The simulator's table against the board-model tables the profile tests are
// checked with, written apart from it, so that neither can copy a mistake from the
// other.
TEST(FpgaBoardTable, DescribesTheHardwareOfEveryModel) {
  ASSERT_EQ(tables::models().size(), 27u);
  for (const auto& e : tables::models()) {
    const sim::FpgaBoard* b = sim::fpga_board(e.value);
    ASSERT_NE(b, nullptr) << e.value;
    const std::string m = "model " + std::to_string(e.value);
    EXPECT_EQ(b->model, e.value) << m;
    EXPECT_EQ(b->identifier, e.identifier) << m;
    EXPECT_EQ(b->adc_channels, static_cast<int>(e.adc_count)) << m;
    EXPECT_EQ(b->dac_channels, static_cast<int>(e.dac_count)) << m;
    EXPECT_EQ(b->adc_rate, e.adc_rate) << m;
    EXPECT_EQ(b->dac_rate, e.dac_rate) << m;
    EXPECT_EQ(b->adc_bits, static_cast<int>(e.adc_bits)) << m;
    EXPECT_EQ(b->dac_bits, static_cast<int>(e.dac_bits)) << m;
    EXPECT_EQ(b->adc_full_scale, e.adc_full_scale) << m;
    // A board without a generator has no DAC chip to count in.
    EXPECT_EQ(b->dac_chip_full_scale, e.dac_present ? e.dac_full_scale : 0.0f) << m;
    EXPECT_EQ(b->dac_out_full_scale, e.dac_out_full_scale) << m;
    EXPECT_EQ(b->lv_gain, e.gain_lv) << m;
    EXPECT_EQ(b->hv_gain, e.gain_hv) << m;
    EXPECT_EQ(b->map2, e.dac_present ? sim::Map2::generator : sim::Map2::acquisition) << m;
    EXPECT_EQ(b->relays, e.attenuator) << m;
    EXPECT_EQ(b->dac_50ohm_mode, e.dac_50ohm) << m;
    EXPECT_EQ(b->split_trigger, e.split_trigger) << m;
    EXPECT_TRUE(b->dma) << m;
  }
  EXPECT_EQ(sim::fpga_board(27), nullptr);
  EXPECT_EQ(sim::fpga_board(-1), nullptr);
}

TEST(FpgaBoardTable, IsChosenByTheModelTextWithoutLetterCase) {
  for (const auto& known : tables::model_texts()) {
    std::string upper = known.text;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& text : {known.text, upper}) {
      const sim::FpgaBoard* b = sim::fpga_board(std::string_view(text));
      EXPECT_EQ(b ? b->model : -1, known.model) << '"' << text << '"';
    }
  }
  // Only a whole text names a board, and an identifier is no model text.
  for (const char* text : {"BRISCA_KA_v1.1 ", "BRISCA_KA_v1", "", "BRISCA_KE_Z7020_LY_v1.1"}) {
    EXPECT_EQ(sim::fpga_board(std::string_view(text)), nullptr) << '"' << text << '"';
  }
}

TEST(FpgaBoardTable, TheExpanderAddressFollowsTheModelTextCaseSensitively) {
  EXPECT_EQ(sim::expander_address("BRISCA_KD_v1.2"), 0x21);
  EXPECT_EQ(sim::expander_address("BRISCA_KD_v1.2b"), 0x21);
  EXPECT_EQ(sim::expander_address("brisca_kd_v1.2"), 0x20);
  EXPECT_EQ(sim::expander_address("BRISCA_KD_v1.1"), 0x20);
}

TEST(FpgaModels, AreChosenByTheBoardAndSwitchWithIt) {
  {
    auto board = sim::board().model("BRISCA_KA_v1.0").build();
    auto& fpga = sim::fpga();
    ASSERT_NE(fpga.board(), nullptr);
    EXPECT_EQ(fpga.board()->model, 1);
    EXPECT_NE(dynamic_cast<sim::GeneratorModel*>(&sim::block_model(2)), nullptr) << "map 2 is the generator";
    EXPECT_NE(&sim::block_model(1), &sim::block_model(2));
    EXPECT_NE(fpga.dac(), nullptr);
    EXPECT_EQ(&sim::block_model(0), &sim::block_model(4)) << "housekeeping and pins are plain memory";
    EXPECT_NE(&sim::block_model(1), &sim::block_model(0));
  }
  {
    // The same process, another board: nothing of the first one is left.
    auto board = sim::board().model("BRISCA_KA_Z7020_4CH_v1.2").build();
    EXPECT_EQ(sim::fpga().board()->model, 9);
    EXPECT_EQ(dynamic_cast<sim::GeneratorModel*>(&sim::block_model(2)), nullptr);
    EXPECT_EQ(&sim::block_model(1), &sim::block_model(2)) << "one acquisition model serves both blocks";
    EXPECT_EQ(sim::fpga().dac(), nullptr);
  }
  {
    auto board = sim::board().model("NOT_A_BOARD").build();
    EXPECT_EQ(sim::fpga().board(), nullptr);
    for (const int map : {1, 2, 5}) EXPECT_EQ(&sim::block_model(map), &sim::block_model(0)) << map;
  }
}

// A block with a hardware-owned field (bits 4-7) and a write-1 command bit (bit 0).
class StatusBlock : public sim::BlockModel {
 public:
  sim::RegisterBits bits(const sim::RegisterSite&) const override { return {0xF0, 0x1}; }
  void write(const sim::RegisterSite& site, std::uint32_t value) override {
    store(site, value);
    if (value & 1) commands++;
  }
  int commands = 0;
};

TEST(FpgaModels, WritesKeepHardwareBitsAndDropCommandBits) {
  auto board = sim::board().build();
  volatile std::uint32_t* block = sim::fpga().block(1);
  ASSERT_NE(block, nullptr);
  StatusBlock model;
  const sim::RegisterSite site{1, 0x10, block};
  board.set_reg(1, 0x10, 0x000000A0);  // the hardware shows A in its field
  // Software's read-modify-write: read, change its own bits, write back with the command.
  const std::uint32_t read = model.read(site, block[4]);
  model.write(site, (read & ~0xF0Fu) | 0x50Bu);
  EXPECT_EQ(board.reg(1, 0x10), 0x5AAu) << "the hardware field and software bits merged, the command bit dropped";
  EXPECT_EQ(model.commands, 1);
  model.write(site, 0);
  EXPECT_EQ(board.reg(1, 0x10), 0xA0u) << "software cannot clear what the hardware owns";
}

TEST(FpgaModels, TheFpgaViewIsSharedWithTheProductAndTheNextProcess) {
  auto board = sim::board().build();
  const auto child = hltest::in_child([] {
    volatile std::uint32_t* table = sim::fpga().block(2);
    if (!table) return 1;
    table[0x10000 / 4 + 16383] = 0x1FFF;  // the last word of a 16384-word table
    return 0;
  });
  ASSERT_EQ(child.status, 0);
  EXPECT_EQ(board.reg(2, 0x10000 + 4 * 16383), 0x1FFFu);

  // The product's mapping shows the same word, and the FPGA's own view appears on no log.
  board.clear_log("uio");
  board.log_registers({2});
  const int fd = platform::open("/dev/uio/api", O_RDWR | O_SYNC);
  ASSERT_GE(fd, 0);
  void* base = platform::mmap(nullptr, 0x30000, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 2 * platform::page_size());
  ASSERT_NE(base, MAP_FAILED);
  auto* words = static_cast<volatile std::uint32_t*>(base);
  EXPECT_EQ(platform::reg_read(&words[0x10000 / 4 + 16383]), 0x1FFFu);
  platform::reg_write(&words[1], 0x77);
  EXPECT_EQ(sim::fpga().block(2)[1], 0x77u);
  platform::munmap(base, 0x30000);
  platform::close(fd);
  EXPECT_EQ(board.log("uio").size(), 4u) << "open, mmap, munmap, close of the product only";
  EXPECT_EQ(board.log("reg"), (std::vector<std::string>{"read map=2 offset=0x1FFFC value=0x00001FFF",
                                                        "write map=2 offset=0x00004 value=0x00000077"}))
      << "the product's accesses only";
}

TEST(FpgaModels, DmaReachesThePhysicalMemoryOfTheBoard) {
  auto board = sim::board().build();
  volatile std::uint8_t* window = sim::fpga().memory(0x1000000, 0x1000);
  ASSERT_NE(window, nullptr);
  window[8] = 0x0D;
  window[9] = 0xF0;
  EXPECT_EQ(board.physical_memory(0x1000008, 2), (std::vector<std::uint8_t>{0x0D, 0xF0}));
  EXPECT_NE(sim::fpga().memory(0x1FFFFFF, 1), nullptr) << "the last byte of the reserved region";
  EXPECT_EQ(sim::fpga().memory(0x1FFFFFF, 2), nullptr) << "past the board's memory";
  EXPECT_EQ(sim::fpga().memory(~0ull, 2), nullptr);
}

TEST(TestKit, ReadsAndWritesAWholeTableInOneCall) {
  auto board = sim::board().build();
  std::vector<std::uint32_t> table(16384);
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint32_t>(i * 3);
  board.write_block(2, 0x20000, table);
  EXPECT_EQ(board.read_block(2, 0x20000, 16384), table);
  EXPECT_EQ(board.reg(2, 0x20000 + 4 * 100), 300u);
  EXPECT_EQ(sim::fpga().block(2)[0x20000 / 4 + 16383], 3u * 16383);
  EXPECT_THROW(board.read_block(2, 0x20004, 16384), std::out_of_range) << "runs past the block";
  EXPECT_THROW(board.read_block(3, 0, 1), std::out_of_range) << "no map 3";
}

}  // namespace
