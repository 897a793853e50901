// The board API's facade: start-up, reset and release of the register blocks,
// the version, and the public entry point of the status texts.
#include "hl_api.h"

#include "hl_hw_calib.h"

#include "acq_handler.h"
#include "common.h"
#include "convert.h"
#include "daisy.h"
#include "gen_handler.h"
#include "generate.h"
#include "hl-i2c-mcp47x6-c.h"
#include "hl_hw_profiles.h"
#include "hl_log.h"
#include "hl_platform.h"
#include "housekeeping.h"
#include "oscilloscope.h"
#include "status.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <source_location>
#include <string>

// The slow-analog block: the analog input words and the slow DAC outputs.
struct ams_regset_t {
  uint32_t aif[4];       // 0x00
  uint32_t reserved[4];  // 0x10
  uint32_t dac[4];       // 0x20: the output code in bits 16 and up
};

namespace {

// The same offset and size serve the mapping step, the release step and the register dump, so all
// three speak of one block.
constexpr uint32_t kAmsOffset = 0x400000;
// Twelve 32-bit words, 12 × 4 = 0x30 bytes: the three four-word arrays of ams_regset_t. A field
// added to the struct needs this size and the dump table kAmsLines to grow with it.
constexpr uint32_t kAmsSize = 0x30;

// 1 while every block is mapped.
int g_api_state = 0;
// Keeps one thread's mapping and another's release from interleaving; the
// calibration load and the reset run outside it.
std::mutex hl_init_mutex;
// Filled by the third mapping step and handed to cmn_UnmapAndForget on release. The slow DAC entry
// points reach it through ams_dac, which tests the mapping on each use, so they must not keep the
// pointer across a release.
volatile ams_regset_t* ams = nullptr;
// Shared by all callers of hl_GetVersion, which rewrites it on each call and returns its address;
// the caller must not free it.
char version[50] = "";
// The last external trigger level set; the DAC is never read back.
float g_ext_trig_trash = 0;

// One step of start-up, reset or release: the text it is logged with and the call.
struct Step {
  // In the mapping table this is a printf format that must hold exactly one %d for the status; in
  // the reset and release tables it is the plain name of the call.
  const char* text;
  // A plain function pointer: a lambda in the tables converts to it only while it captures
  // nothing, so a step must find its state in file-level variables or through the profile queries.
  int (*run)();
};

// Mapping, in this order; the text is the message of a failure, with its status.
constexpr std::array<Step, 6> kMapSteps{{
    {"Error open /dev/uio/api. Code:  %d", cmn_Init},
    {"Error init HK. Code: %d", hk_Init},
    {"Error init ams regset. Code:  %d", [] { return cmn_Map(kAmsSize, kAmsOffset, ams); }},
    {"Error init daisy regset. Code:  %d", daisy_Init},
    {"Error init generator regset. Code:  %d",
     [] { return hl_HPIsFastDAC_PresentOrDefault() ? generate_Init() : HL_OK; }},
    {"Error init osc regset. Code:  %d", [] { return osc_Init(hl_HPGetFastADCChannelsCountOrDefault()); }},
}};

// The reset after the digital pins, whose own failure does not stop it.
constexpr std::array<Step, 4> kResetSteps{{
    {"hk_Reset()", hk_Reset},
    {"hl_AOpinReset()", hl_AOpinReset},
    {"hl_GenReset()", [] { return hl_HPIsFastDAC_PresentOrDefault() ? hl_GenReset() : HL_OK; }},
    {"hl_AcqReset()", hl_AcqReset},
}};

// Release, in this order, every step whatever the state.
constexpr std::array<Step, 6> kReleaseSteps{{
    {"osc_Release()", osc_Release},
    {"generate_Release()", generate_Release},
    {"ams_Release()", [] { return cmn_UnmapAndForget(kAmsSize, ams); }},
    {"hk_Release()", hk_Release},
    {"daisy_Release()", daisy_Release},
    {"cmn_Release()", cmn_Release},
}};

// Maps the blocks unless the API is started; the caller's name is on the log line.
int start_when_down(const std::source_location& caller) {
  // An API that is already up counts as success here. The test has to come first, because
  // hl_InitAdresses answers a second call with an error.
  if (hl_IsApiInit()) return HL_OK;
  const int status = hl_InitAdresses();
  // This line comes on top of the one hl_InitAdresses has logged for the step that failed: the
  // first names the block, this one the public entry point that was called.
  if (status != HL_OK) {
    hl_status::log_failed({"hl_InitAdresses()", caller}, status);
  }
  return status;
}

// A failed reset leaves the API down.
int reset_or_release(const std::source_location& caller) {
  // The status of the reset is what the caller gets; the release that follows a failure does not
  // replace it.
  const int status = hl_Reset();
  if (status != HL_OK) {
    hl_log::error({"Error reset regset. Code:  %d", caller}, status);
    hl_Release();
  }
  return status;
}

}  // namespace

// Starts the board in three stages: map the blocks, load the calibration, reset the hardware. A
// failure in any stage leaves the API released and returns that stage's status. On an API that is
// already up the mapping is skipped, but the calibration is loaded again and the reset still runs,
// so the current settings are lost.
int hl_Init() {
  // Taken here and passed down, so that the log lines of the shared helpers name this entry point
  // and not the helper.
  const auto here = std::source_location::current();
  if (const int status = start_when_down(here); status != HL_OK) return status;
  // A calibration that could not be read (defaults installed, 1) ends the start too.
  if (const int status = hl_CalibInit(); status != 0) {
    hl_Release();
    return status;
  }
  return reset_or_release(here);
}

// Starts without loading the calibration, which hl_Init does between mapping and reset. With reset
// false, a call on a running API changes nothing and returns HL_OK.
int hl_InitReset(bool reset) {
  const auto here = std::source_location::current();
  if (const int status = start_when_down(here); status != HL_OK) return status;
  return reset ? reset_or_release(here) : HL_OK;
}

// Runs kMapSteps in order under the mutex and marks the API as up once the last step has
// succeeded. The first failure ends the loop, undoes the mappings made so far through hl_Release
// and returns the status of the failed step.
int hl_InitAdresses() {
  // A started API is refused with an error, not reported as success; callers that accept a running
  // API ask hl_IsApiInit first, as start_when_down does.
  if (g_api_state) return HL_ERR_OUT_OF_RANGE;
  std::unique_lock lock(hl_init_mutex);
  for (const auto& step : kMapSteps) {
    if (const int status = step.run(); status != HL_OK) {
      hl_log::error(step.text, status);
      // hl_Release takes the same mutex, and std::mutex is not recursive: calling it with the lock
      // still held would block this thread on itself.
      lock.unlock();
      hl_Release();
      return status;
    }
  }
  // Set after the loop, so that a partly mapped API does not count as started.
  g_api_state = 1;
  return HL_OK;
}

// Brings the mapped hardware to its defaults: digital pins first, then kResetSteps in order. The
// first failing step is logged and ends the reset, so the steps after it have not run and those
// before it stay done. The blocks stay mapped; releasing them after a failure is left to the
// caller, as reset_or_release does.
int hl_Reset() {
  hl_DpinReset();
  for (const auto& step : kResetSteps) {
    if (const int status = step.run(); status != HL_OK) {
      hl_status::log_failed(step.text, status);
      return status;
    }
  }
  return HL_OK;
}

// Runs the whole release table and answers HL_OK even when a step fails, so failures show up in
// the log alone. It is also the clean-up of a failed start, where some blocks were not mapped yet;
// a step has to accept that, as generate_Release does by answering 0.
int hl_Release() {
  const std::lock_guard lock(hl_init_mutex);
  // The table begins with the oscilloscope and ends with cmn_Release, the counterpart of cmn_Init,
  // which is the first mapping step. The blocks are given up before the common layer they were
  // mapped through.
  for (const auto& step : kReleaseSteps) {
    if (const int status = step.run(); status != HL_OK) {
      hl_status::log_failed(step.text, status, hl_status::Ending::none);
    }
  }
  // Cleared even after a failed step, so that a later hl_Init maps everything again.
  g_api_state = 0;
  return HL_OK;
}

// Answers 1 or 0, not a status: HL_OK has no meaning here.
int hl_IsApiInit() { return g_api_state; }

// Formats the release and the build tag as "release (tag)" into the shared buffer. snprintf cuts a
// longer text to 49 characters plus the terminating zero. The text comes from build-time
// constants, so repeated calls write the same content.
const char* hl_GetVersion() {
  std::snprintf(version, sizeof version, "%s (%s)", HL_RELEASE_VERSION, HL_BUILD_TAG);
  return version;
}

const char* hl_GetError(int errorCode) { return hl_status::text(errorCode); }

int hl_EnableDebugReg() {
  cmn_enableDebugReg();
  return HL_OK;
}

// --- Housekeeping, pins, slow analog, external trigger, daisy chain ------------

namespace {

// Board model 0's values, which the profile queries leave in place while no model
// is recognised.
constexpr uint8_t kDefaultGpioCount = 8;
constexpr uint8_t kDefaultSlowDacBits = 8;
constexpr float kDefaultSlowDacFullScale = 1.8f;
constexpr uint8_t kDefaultSlowAdcBits = 11;
constexpr float kDefaultSlowAdcFullScale = 3.5f;

// The output code sits above 16 lower bits: code 0x80 is written as 0x00800000 and read back with
// the opposite shift.
constexpr uint32_t kDacCodeShift = 16;
// Must match the length of ams_regset_t::dac, since the pin number indexes that array after being
// checked against this limit alone.
constexpr uint32_t kAmsSlowOutputs = 4;

constexpr const char* kXadcDir = "/sys/devices/soc0/axi/83c00000.xadc_wiz/iio:device1/";
// The XADC input behind each slow analog input 0-3, and the XADC's own input 4.
constexpr std::array<const char*, 5> kXadcInputs{"in_voltage9_raw", "in_voltage11_raw", "in_voltage10_raw",
                                                 "in_voltage8_raw", "in_voltage12_raw"};

// The housekeeping block, or null while it is not mapped.
volatile hk_regset_t* mapped_hk() {
  // The pointer is asked for on each access and not cached, so an entry point called after a
  // release gets null and answers HL_ERR_API_NOT_INIT instead of touching an old address.
  volatile hk_regset_t* block = hk_GetHK();
  return cmn_IsMapped(block) ? block : nullptr;
}

// Reads one whole housekeeping register, chosen by pointer to member, so the one-line getters
// below share a single mapping check. *value is left as it was when the block is not mapped.
int read_hk(volatile uint32_t hk_regset_t::*reg, uint32_t* value) {
  volatile hk_regset_t* block = mapped_hk();
  if (!block) return HL_ERR_API_NOT_INIT;
  *value = platform::reg_read(&(block->*reg));
  return HL_OK;
}

// The write counterpart of read_hk: it replaces the whole word, so a caller that means to change
// one bit has to merge it into the current word first, as the pin functions do with with_bit.
int write_hk(volatile uint32_t hk_regset_t::*reg, uint32_t value) {
  volatile hk_regset_t* block = mapped_hk();
  if (!block) return HL_ERR_API_NOT_INIT;
  platform::reg_write(&(block->*reg), value);
  return HL_OK;
}

// Bit `bit` of a word replaced by bit 0 of `value`.
uint32_t with_bit(uint32_t word, unsigned bit, uint32_t value) {
  // The mask on value keeps a wrong value from spilling into neighbouring bits. Word 0b1010 with
  // bit 0 and value 1 gives 0b1011; the same word with bit 1 and value 0 gives 0b1000. A value of
  // 2 counts as 0, because its bit 0 is clear.
  return (word & ~(1u << bit)) | ((value & 1u) << bit);
}

// The bank sizes, the N bank asked first; a failure is logged for the caller.
int bank_sizes(uint8_t* p_count, uint8_t* n_count, const std::source_location& caller) {
  *n_count = kDefaultGpioCount;
  *p_count = kDefaultGpioCount;
  // Both counts were preset above, because the query can succeed without writing one when no board
  // model is recognised. On failure the P bank is not asked and the caller gets the profile's
  // status, not an HL_ERR one.
  if (const int status = hl_HPGetGPIO_N_Count(n_count); status != HL_HP_OK) {
    hl_log::error({"Get GPIO N count %d", caller}, status);
    return status;
  }
  if (const int status = hl_HPGetGPIO_P_Count(p_count); status != HL_HP_OK) {
    hl_log::error({"Get GPIO P count %d", caller}, status);
    return status;
  }
  return HL_OK;
}

// Where a digital pin lives: its registers and its bit. An LED's three registers
// are all "LED control".
struct PinSite {
  // Set for LEDs, which have no direction register. The direction functions test it before they
  // touch a register.
  bool led;
  // The registers are kept as pointers to members, not as addresses, so a site can be found before
  // the mapping is checked.
  volatile uint32_t hk_regset_t::*direction;
  volatile uint32_t hk_regset_t::*output;
  // Kept apart from output because a bank's pin levels are read from another register than the one
  // that drives them.
  volatile uint32_t hk_regset_t::*input;
  // The position inside the bank's word, counted from the bank's first pin; for an LED it is the
  // pin number itself.
  unsigned bit;
};

// Reads the bank sizes and finds the pin: 0, 16 for a pin beyond its bank, or the
// profile's status. The comparison with the LEDs is signed: a negative pin is an
// LED here, and the callers that shift by it refuse it themselves.
int find_pin(hl_dpin_t pin, PinSite* site, const std::source_location& caller) {
  // The sizes are asked even for an LED, so a failing profile query refuses every pin, not just
  // those of the two banks.
  uint8_t p_count = 0, n_count = 0;
  if (const int status = bank_sizes(&p_count, &n_count, caller); status != HL_OK) return status;
  // The three ranges are tested in the order LED, P bank, N bank, and each test relies on the one
  // before it. It holds only while the enumeration puts the LEDs first, then the P pins, then the
  // N pins.
  if (pin <= HL_LED_7) {
    *site = {true, &hk_regset_t::led_control, &hk_regset_t::led_control, &hk_regset_t::led_control,
             static_cast<unsigned>(pin)};
  } else if (pin < HL_DIO0_N) {
    // The subtraction turns the pin into its bit. With 8 pins in the bank, the fourth pin gives
    // bit 3 and bit 7 is the last one accepted; bit 8 is refused as an unsupported feature. The
    // conversion to unsigned lets one comparison do the whole check.
    const auto bit = static_cast<unsigned>(pin - HL_DIO0_P);
    if (bit >= p_count) return HL_ERR_UNSUPPORTED_FEATURE;
    *site = {false, &hk_regset_t::direction_p, &hk_regset_t::output_p, &hk_regset_t::input_p, bit};
  } else {
    // Same rule as the P bank, but against the N count, which the profile may give a different
    // size.
    const auto bit = static_cast<unsigned>(pin - HL_DIO0_N);
    if (bit >= n_count) return HL_ERR_UNSUPPORTED_FEATURE;
    *site = {false, &hk_regset_t::direction_n, &hk_regset_t::output_n, &hk_regset_t::input_n, bit};
  }
  return HL_OK;
}

// A slow channel's converter, model 0's while no model is recognised.
struct SlowConverter {
  // Volts at the top of the range; for a signed converter the range also reaches down to minus
  // this value.
  float full_scale;
  bool is_signed;
  uint8_t bits;
};

// The profile's questions about one kind of slow converter, and how a failure of
// each is reported.
struct SlowQueries {
  // Function pointers let slow_converter serve the DAC and the ADC with one sequence of questions.
  // Each takes the slow channel and fills its answer through the pointer.
  int (*full_scale)(uint32_t, float*);
  int (*is_signed)(uint32_t, bool*);
  int (*bits)(uint32_t, uint8_t*);
  // These texts are passed to the log as they stand and without arguments, so they must not
  // contain a percent conversion.
  const char* full_scale_error;
  const char* sign_error;
  const char* bits_error;
  // Copied into the result before the first question, so that an answer left unwritten by the
  // profile keeps the value of board model 0.
  SlowConverter preset;
};

// The initialisers are positional: three queries, three texts, then the preset as full scale, sign
// and bits. A text that slips by one place would blame the wrong question in the log.
constexpr SlowQueries kSlowDac{hl_HPGetSlowDACFullScale,       hl_HPGetSlowDACIsSigned,
                               hl_HPGetSlowDACBits,            "Can't get slow DAC full scale",
                               "Can't get slow DAC sign state", "Can't get slow DAC bits",
                               {kDefaultSlowDacFullScale, false, kDefaultSlowDacBits}};
constexpr SlowQueries kSlowAdc{hl_HPGetSlowADCFullScale,       hl_HPGetSlowADCIsSigned,
                               hl_HPGetSlowADCBits,            "Can't get slow ADC full scale",
                               "Can't get slow ADC sign state", "Can't get slow ADC bits",
                               {kDefaultSlowAdcFullScale, false, kDefaultSlowAdcBits}};

// One error line and 6 when the profile cannot answer; the caller's line names
// the entry point.
int slow_converter(const SlowQueries& queries, uint32_t channel, SlowConverter* converter,
                   const std::source_location& caller) {
  *converter = queries.preset;
  // The chain below stops at the first question that fails, so at most one line is logged. By then
  // the converter may hold a mix of presets and answers, which is why callers must not use it
  // unless the status is HL_OK.
  const char* failed = nullptr;
  if (queries.full_scale(channel, &converter->full_scale) != HL_HP_OK) {
    failed = queries.full_scale_error;
  } else if (queries.is_signed(channel, &converter->is_signed) != HL_HP_OK) {
    failed = queries.sign_error;
  } else if (queries.bits(channel, &converter->bits) != HL_HP_OK) {
    failed = queries.bits_error;
  }
  if (!failed) return HL_OK;
  hl_log::error({failed, caller});
  return HL_ERR_OUT_OF_RANGE;
}

// The slow channel of an analog pin 0-7.
uint32_t slow_channel(uint32_t pin) { return static_cast<uint32_t>(convertPINCh(static_cast<hl_apin_t>(pin))); }

// The slow DAC's bits for an output 0-3.
int slow_dac_bits(uint32_t pin, uint8_t* bits, const std::source_location& caller) {
  *bits = kDefaultSlowDacBits;
  // Asks for the width alone, because raw codes need neither the full scale nor the sign. The
  // preset stays in place if the query succeeds without writing.
  if (hl_HPGetSlowDACBits(slow_channel(pin), bits) == HL_HP_OK) {
    return HL_OK;
  }
  hl_log::error({"Can't get slow DAC bits", caller});
  return HL_ERR_OUT_OF_RANGE;
}

// A slow converter's code in volts. The unsigned form keeps its integer steps:
// (code × 1000) ÷ 1000 in 32 bits, then single precision.
float slow_volts(uint32_t code, const SlowConverter& converter) {
  // The signed form leaves sign extension and scaling to the common helper; the two 1000s and the
  // 0 mirror the integer steps of the unsigned form below.
  if (converter.is_signed) return cmn_convertToVoltSigned(code, converter.bits, converter.full_scale, 1000, 1000, 0);
  // For codes up to 4294967 the product fits in 32 bits and the division gives the code back
  // unchanged; beyond that it would wrap. The converter widths used as presets, 8 and 11 bits,
  // stay far below.
  const uint32_t steps = (code * 1000u) / 1000u;
  // The divisor is the number of codes, not the highest code, so the top code stays one step short
  // of full scale. With 11 bits and 3.5 V, code 1024 gives 1024 × 3.5 ÷ 2048 = 1.75 V, and code
  // 2047 about 3.498 V.
  return static_cast<float>(steps) * converter.full_scale / static_cast<float>(1u << converter.bits);
}

// The highest code of a converter: 8 bits give 0xFF, 11 bits give 0x7FF. Widths of 32 and more are
// handled apart, because shifting a 32-bit one by 32 is undefined in C++.
uint32_t code_mask(uint8_t bits) { return bits >= 32 ? ~0u : (1u << bits) - 1; }

volatile uint32_t* ams_dac(uint32_t pin) {
  // The pin is not checked here: callers must have compared it with kAmsSlowOutputs before, since
  // the array index has no bound of its own.
  return cmn_IsMapped(ams) ? &ams->dac[pin] : nullptr;
}

// Text and byte offset of each dump line, in step with ams_regset_t: four words from 0x00, four
// from 0x10 and four from 0x20.
constexpr cmn_RegLine kAmsLines[]{
    {"Channel 1 aif", 0x00},      {"Channel 2 aif", 0x04},      {"Channel 3 aif", 0x08},
    {"Channel 4 aif", 0x0C},      {"Channel 1 reserved", 0x10}, {"Channel 2 reserved", 0x14},
    {"Channel 3 reserved", 0x18}, {"Channel 4 reserved", 0x1C}, {"Channel 1 dac", 0x20},
    {"Channel 2 dac", 0x24},      {"Channel 3 dac", 0x28},      {"Channel 4 dac", 0x2C},
};

}  // namespace

int hl_IdGetID(uint32_t* id) { return read_hk(&hk_regset_t::id, id); }

// Joins two 32-bit registers into one 64-bit number, the high word moved up by 32. High word 1 and
// low word 2 give 0x100000002. Both words are held as uint64_t, because shifting a 32-bit value by
// 32 would be undefined.
int hl_IdGetDNA(uint64_t* dna) {
  volatile hk_regset_t* block = mapped_hk();
  if (!block) return HL_ERR_API_NOT_INIT;
  const uint64_t high = platform::reg_read(&block->dna_hi);
  const uint64_t low = platform::reg_read(&block->dna_lo);
  *dna = low + (high << 32);
  return HL_OK;
}

int hl_GetFreqCounter(uint32_t* value) { return read_hk(&hk_regset_t::freq_meter, value); }
// Sets all LEDs at once by replacing the whole word; hl_DpinSetState changes a single one.
int hl_LEDSetState(uint32_t state) { return write_hk(&hk_regset_t::led_control, state); }
int hl_LEDGetState(uint32_t* state) { return read_hk(&hk_regset_t::led_control, state); }
int hl_GPIOpSetDirection(uint32_t direction) { return write_hk(&hk_regset_t::direction_p, direction); }
int hl_GPIOpGetDirection(uint32_t* direction) { return read_hk(&hk_regset_t::direction_p, direction); }
int hl_GPIOnSetDirection(uint32_t direction) { return write_hk(&hk_regset_t::direction_n, direction); }
int hl_GPIOnGetDirection(uint32_t* direction) { return read_hk(&hk_regset_t::direction_n, direction); }
// Writes the output register, while the getter below reads the input register. What is read back
// is therefore the level at the pins and may differ from the word just written. The N bank works
// the same way.
int hl_GPIOpSetState(uint32_t state) { return write_hk(&hk_regset_t::output_p, state); }
int hl_GPIOpGetState(uint32_t* state) { return read_hk(&hk_regset_t::input_p, state); }
int hl_GPIOnSetState(uint32_t state) { return write_hk(&hk_regset_t::output_n, state); }
int hl_GPIOnGetState(uint32_t* state) { return read_hk(&hk_regset_t::input_n, state); }
// Replaces the whole register with 1 or 0; hl_DpinReset clears it again.
int hl_EnableDigitalLoop(bool enable) { return write_hk(&hk_regset_t::digital_loop, enable ? 1 : 0); }

// Changes the direction of one pin and keeps the other pins of its bank. The refusals come in
// order: profile failure, pin beyond its bank, an LED asked to be an input, block not mapped. An
// LED asked to be an output succeeds with nothing written, even while the block is not mapped.
int hl_DpinSetDirection(hl_dpin_t pin, hl_pinDirection_t direction) {
  PinSite site{};
  if (const int status = find_pin(pin, &site, std::source_location::current()); status != HL_OK) return status;
  // LEDs are outputs only and have no direction to write.
  if (site.led) return direction == HL_OUT ? HL_OK : HL_ERR_LED_DIRECTION;
  volatile hk_regset_t* block = mapped_hk();
  if (!block) return HL_ERR_API_NOT_INIT;
  volatile uint32_t* reg = &(block->*site.direction);
  // Read, merge, write: the direction bits of the bank's other pins go back as they were read.
  platform::reg_write(reg, with_bit(platform::reg_read(reg), site.bit, static_cast<uint32_t>(direction)));
  return HL_OK;
}

int hl_DpinGetDirection(hl_dpin_t pin, hl_pinDirection_t* direction) {
  PinSite site{};
  if (const int status = find_pin(pin, &site, std::source_location::current()); status != HL_OK) return status;
  // Answered without a register, so the direction of an LED can be asked before the API is
  // started.
  if (site.led) {
    *direction = HL_OUT;
    return HL_OK;
  }
  volatile hk_regset_t* block = mapped_hk();
  if (!block) return HL_ERR_API_NOT_INIT;
  *direction = static_cast<hl_pinDirection_t>((platform::reg_read(&(block->*site.direction)) >> site.bit) & 1);
  return HL_OK;
}

// Drives one pin. For an LED the input and output members name the same register, so the other
// LEDs keep their state. For a bank the base word comes from the input register, as noted below.
int hl_DpinSetState(hl_dpin_t pin, hl_pinState_t state) {
  PinSite site{};
  if (const int status = find_pin(pin, &site, std::source_location::current()); status != HL_OK) return status;
  // A negative pin names no LED: it would shift the LED word by a negative amount.
  if (pin < 0) return HL_ERR_UNSUPPORTED_FEATURE;
  volatile hk_regset_t* block = mapped_hk();
  if (!block) return HL_ERR_API_NOT_INIT;
  // A bank's other outputs take the levels its pins show.
  const uint32_t levels = platform::reg_read(&(block->*site.input));
  // With levels 0b0101, a request to set bit 1 writes 0b0111: bits 0 and 2 are driven at the level
  // they showed a moment ago, not at the level last written to them.
  platform::reg_write(&(block->*site.output), with_bit(levels, site.bit, static_cast<uint32_t>(state)));
  return HL_OK;
}

// For a bank pin this reports the level seen at the pin, which also holds for pins configured as
// outputs; for an LED it reports the control bit.
int hl_DpinGetState(hl_dpin_t pin, hl_pinState_t* state) {
  PinSite site{};
  if (const int status = find_pin(pin, &site, std::source_location::current()); status != HL_OK) return status;
  // find_pin accepts a negative pin as an LED, and its bit number, converted to unsigned, would be
  // far wider than the word it shifts.
  if (pin < 0) return HL_ERR_UNSUPPORTED_FEATURE;
  volatile hk_regset_t* block = mapped_hk();
  if (!block) return HL_ERR_API_NOT_INIT;
  *state = static_cast<hl_pinState_t>((platform::reg_read(&(block->*site.input)) >> site.bit) & 1);
  return HL_OK;
}

// From here to the CAN mode pair the calls are handed on unchanged: no mapping or profile check is
// made at this level, and the status is the one the housekeeping layer returns.
int hl_GetPllControlEnable(bool* enable) { return house_GetPllControlEnable(enable); }
int hl_SetPllControlEnable(bool enable) { return house_SetPllControlEnable(enable); }
int hl_GetPllControlLocked(bool* locked) { return house_GetPllControlLocked(locked); }
int hl_SetEnableDaisyChainTrigSync(bool enable) { return house_SetEnableDaisyChainSync(enable); }
int hl_GetEnableDaisyChainTrigSync(bool* enable) { return house_GetEnableDaisyChainSync(enable); }
int hl_SetDpinEnableTrigOutput(bool enable) { return house_SetDpinEnableTrigOutput(enable); }
int hl_GetDpinEnableTrigOutput(bool* enable) { return house_GetDpinEnableTrigOutput(enable); }
int hl_SetSourceTrigOutput(hl_outTiggerMode_t mode) { return house_SetSourceTrigOutput(mode); }
int hl_GetSourceTrigOutput(hl_outTiggerMode_t* mode) { return house_GetSourceTrigOutput(mode); }
int hl_SetCANModeEnable(bool enable) { return house_SetCANModeEnable(enable); }
int hl_GetCANModeEnable(bool* enable) { return house_GetCANModeEnable(enable); }

// Checks the level against the range of the board before it goes to the converter. On a board with
// a signed trigger input the range is symmetric around zero, otherwise it starts at 0 V, and both
// ends are accepted. The profile check comes first, so a board without the feature answers
// HL_ERR_NOT_SUPPORTED for every voltage.
int hl_SetExternalTriggerLevel(float voltage) {
  if (!hl_HPGetIsExternalTriggerLevelPresentOrDefault()) return HL_ERR_NOT_SUPPORTED;
  const float max = hl_HPGetIsExternalTriggerFullScalePresentOrDefault();
  const float min = hl_HPGetIsExternalTriggerIsSignedOrDefault() ? -max : 0.0f;
  // A level that is not a number lies in no range; it never reaches the DAC.
  if (std::isnan(voltage) || voltage < min || voltage > max) {
    hl_log::error("Value out of range %f. Min %f Max %f", static_cast<double>(voltage), static_cast<double>(min),
                  static_cast<double>(max));
    return HL_ERR_OUT_OF_RANGE;
  }
  // The converter's own codes are translated to API statuses here: 2 and 3 tell a failed bus read
  // from a failed bus write, and every other non-zero code becomes HL_ERR_OUT_OF_RANGE.
  switch (hl_setExtTriggerLevel(voltage)) {
    case 0:
      // Stored after a successful write and not before, so a refused or failed request leaves
      // hl_GetExternalTriggerLevel reporting the previous level.
      g_ext_trig_trash = voltage;
      return HL_OK;
    case 2: return HL_ERR_BUS_READ;
    case 3: return HL_ERR_BUS_WRITE;
    default: return HL_ERR_OUT_OF_RANGE;
  }
}

// Returns the remembered level without touching the bus: 0 until the first successful set, and the
// last level set from then on. The reset and release in this file leave it alone.
int hl_GetExternalTriggerLevel(float* voltage) {
  if (!hl_HPGetIsExternalTriggerLevelPresentOrDefault()) return HL_ERR_NOT_SUPPORTED;
  *voltage = g_ext_trig_trash;
  return HL_OK;
}

// Writes a code to one slow output. The checks run from the argument to the hardware: pin,
// converter width, code range, mapping. A wrong pin or code is therefore reported as such even
// while the API is down.
int hl_AOpinSetValueRaw(uint32_t pin, uint32_t value) {
  if (pin >= kAmsSlowOutputs) return HL_ERR_PIN_NUMBER;
  uint8_t bits = 0;
  if (const int status = slow_dac_bits(pin, &bits, std::source_location::current()); status != HL_OK) return status;
  // A code that is too large is refused, not clipped: with 8 bits 255 passes and 256 answers
  // HL_ERR_OUT_OF_RANGE.
  if (value > code_mask(bits)) return HL_ERR_OUT_OF_RANGE;
  volatile uint32_t* reg = ams_dac(pin);
  if (!reg) return HL_ERR_API_NOT_INIT;
  // The whole word is replaced, so the 16 bits below the code become zero. Code 255 is written as
  // 0x00FF0000.
  platform::reg_write(reg, (value & code_mask(bits)) << kDacCodeShift);
  return HL_OK;
}

// Reads the code back from the register itself, so it also shows what hl_AOpinReset wrote. Bits
// outside the converter's width are masked off.
int hl_AOpinGetValueRaw(uint32_t pin, uint32_t* value) {
  if (pin >= kAmsSlowOutputs) return HL_ERR_PIN_NUMBER;
  uint8_t bits = 0;
  if (const int status = slow_dac_bits(pin, &bits, std::source_location::current()); status != HL_OK) return status;
  volatile uint32_t* reg = ams_dac(pin);
  if (!reg) return HL_ERR_API_NOT_INIT;
  *value = (platform::reg_read(reg) >> kDacCodeShift) & code_mask(bits);
  return HL_OK;
}

// Converts volts to a code with the full scale, sign and width of the channel behind the pin, then
// writes it through hl_AOpinSetValueRaw. That call repeats the range check, so a conversion result
// wider than the converter is refused there.
int hl_AOpinSetValue(uint32_t pin, float value) {
  if (pin >= kAmsSlowOutputs) return HL_ERR_PIN_NUMBER;
  SlowConverter dac{};
  const auto here = std::source_location::current();
  if (const int status = slow_converter(kSlowDac, slow_channel(pin), &dac, here); status != HL_OK) return status;
  return hl_AOpinSetValueRaw(pin, cmn_convertToCnt(value, dac.bits, dac.full_scale, dac.is_signed, 1.0, 0));
}

// Gives the same reading in two forms, volts and code. The register is read once and the volts are
// computed from that code, so the two results agree; neither is written when a step fails.
int hl_AOpinGetValue(uint32_t pin, float* value, uint32_t* raw) {
  if (pin >= kAmsSlowOutputs) return HL_ERR_PIN_NUMBER;
  uint32_t code = 0;
  if (const int status = hl_AOpinGetValueRaw(pin, &code); status != HL_OK) return status;
  SlowConverter dac{};
  const auto here = std::source_location::current();
  if (const int status = slow_converter(kSlowDac, slow_channel(pin), &dac, here); status != HL_OK) return status;
  *value = slow_volts(code, dac);
  *raw = code;
  return HL_OK;
}

// Takes the range from the board profile and touches no register, so an unmapped block is no
// reason for refusal here. An unsigned output with a full scale of 1.8 V gives 0 to 1.8 V, a
// signed one -1.8 to 1.8 V.
int hl_AOpinGetRange(uint32_t pin, float* min_val, float* max_val) {
  if (pin >= kAmsSlowOutputs) return HL_ERR_PIN_NUMBER;
  const uint32_t channel = slow_channel(pin);
  *max_val = hl_HPGetSlowDACFullScaleOrDefault(channel);
  *min_val = hl_HPGetSlowDACIsSignedOrDefault(channel) ? -*max_val : 0.0f;
  return HL_OK;
}

int hl_AIpinGetValueRaw(uint32_t pin, uint32_t* value) {
  // The limit is five, one more than the input pins of the hl_Apin functions: index 4 can be
  // reached through the hl_AIpin functions alone.
  if (pin >= kXadcInputs.size()) return HL_ERR_PIN_NUMBER;
  // An input that cannot be read gives no number, like a file without one.
  platform::Stream file(platform::fopen((std::string(kXadcDir) + kXadcInputs[pin]).c_str(), "r"));
  // A missing file and a file without a number give the same status, so callers cannot tell the
  // two apart. The file is opened anew on each call, which makes each reading a fresh one.
  if (!file) return HL_ERR_EEPROM_OPEN;
  unsigned reading = 0;
  if (std::fscanf(file.get(), "%u", &reading) != 1) return HL_ERR_EEPROM_OPEN;
  *value = reading;
  return HL_OK;
}

// Reads the raw code once and converts it with the profile of the input's slow channel. Both
// results are written together at the end, so a failed read or query leaves them untouched.
int hl_AIpinGetValue(uint32_t pin, float* value, uint32_t* raw) {
  uint32_t reading = 0;
  if (const int status = hl_AIpinGetValueRaw(pin, &reading); status != HL_OK) return status;
  // The XADC's own input 4 is converted as slow channel 0.
  SlowConverter adc{};
  const auto here = std::source_location::current();
  // The index already counts inputs from 0, so it is used as the channel directly, without
  // slow_channel. The remainder maps 0 to 3 onto themselves and 4 onto 0.
  if (const int status = slow_converter(kSlowAdc, pin % 4, &adc, here); status != HL_OK) return status;
  *value = slow_volts(reading, adc);
  *raw = reading;
  return HL_OK;
}

// Accepts outputs only: an input pin has nothing to set and is refused as a wrong pin number. The
// cast passes the enumerator on as the output's index, which relies on HL_AOUT_0 being zero.
int hl_ApinSetValueRaw(hl_apin_t pin, uint32_t value) {
  if (pin < HL_AOUT_0 || pin > HL_AOUT_3) return HL_ERR_PIN_NUMBER;
  return hl_AOpinSetValueRaw(static_cast<uint32_t>(pin), value);
}

int hl_ApinSetValue(hl_apin_t pin, float value) {
  if (pin < HL_AOUT_0 || pin > HL_AOUT_3) return HL_ERR_PIN_NUMBER;
  return hl_AOpinSetValue(static_cast<uint32_t>(pin), value);
}

// Sends one pin numbering to two kinds of hardware: outputs are read back from the slow DAC
// registers, inputs from the XADC files. An output therefore needs the API to be mapped, an input
// does not.
int hl_ApinGetValueRaw(hl_apin_t pin, uint32_t* value) {
  if (pin >= HL_AOUT_0 && pin <= HL_AOUT_3) return hl_AOpinGetValueRaw(static_cast<uint32_t>(pin), value);
  // Subtracting HL_AIN_0 turns the enumerator into the input's index, so HL_AIN_2 selects entry 2
  // of kXadcInputs.
  if (pin >= HL_AIN_0 && pin <= HL_AIN_3) return hl_AIpinGetValueRaw(static_cast<uint32_t>(pin - HL_AIN_0), value);
  return HL_ERR_PIN_NUMBER;
}

int hl_ApinGetValue(hl_apin_t pin, float* value, uint32_t* raw) {
  if (pin >= HL_AOUT_0 && pin <= HL_AOUT_3) return hl_AOpinGetValue(static_cast<uint32_t>(pin), value, raw);
  if (pin >= HL_AIN_0 && pin <= HL_AIN_3) {
    return hl_AIpinGetValue(static_cast<uint32_t>(pin - HL_AIN_0), value, raw);
  }
  return HL_ERR_PIN_NUMBER;
}

// Outputs take their range from the DAC profile, inputs from the ADC profile.
int hl_ApinGetRange(hl_apin_t pin, float* min_val, float* max_val) {
  if (pin >= HL_AOUT_0 && pin <= HL_AOUT_3) return hl_AOpinGetRange(static_cast<uint32_t>(pin), min_val, max_val);
  if (pin < HL_AIN_0 || pin > HL_AIN_3) return HL_ERR_PIN_NUMBER;
  // The pin keeps its full number here, unlike in the value functions: slow_channel expects 0-7
  // and does the mapping to the channel itself.
  const uint32_t channel = slow_channel(static_cast<uint32_t>(pin));
  *max_val = hl_HPGetSlowADCFullScaleOrDefault(channel);
  *min_val = hl_HPGetSlowADCIsSignedOrDefault(channel) ? -*max_val : 0.0f;
  return HL_OK;
}

int hl_ApinReset() { return hl_AOpinReset(); }

// Switches the transmitting and the receiving side together, transmitter first. If the transmitter
// fails, the receiver is not touched; if the receiver fails, the transmitter keeps its new setting
// and the receiver's status is returned.
int hl_SetEnableDiasyChainClockSync(bool enable) {
  if (!hl_HPGetIsDaisyChainClockAvailableOrDefault()) return HL_ERR_NOT_SUPPORTED;
  if (const int status = daisy_SetTXEnable(enable); status != HL_OK) return status;
  return daisy_SetRXEnable(enable);
}

int hl_GetEnableDiasyChainClockSync(bool* enable) {
  if (!hl_HPGetIsDaisyChainClockAvailableOrDefault()) return HL_ERR_NOT_SUPPORTED;
  // Sync counts as enabled only when both directions are on. One direction alone, as a
  // half-completed set can leave it, reads as false.
  bool tx = false, rx = false;
  if (const int status = daisy_GetTXEnable(&tx); status != HL_OK) return status;
  if (const int status = daisy_GetRXEnable(&rx); status != HL_OK) return status;
  *enable = tx && rx;
  return HL_OK;
}

int hl_PrintHouseRegset() { return hk_printRegset(); }
// Works from the block's offset and size, not from the ams pointer, with kAmsLines supplying the
// texts.
int hl_PrintAmsRegset() { return cmn_printRegset(kAmsSize, kAmsOffset, kAmsLines); }
int hl_PrintDaisyRegset() { return daisy_printRegset(); }

// Reset steps.

int hl_DpinReset() {
  volatile hk_regset_t* block = mapped_hk();
  if (!block) return HL_ERR_API_NOT_INIT;
  // Pointers to members let one loop write all six registers; a register added to the list joins
  // the reset without further code.
  for (const auto reg : {&hk_regset_t::direction_p, &hk_regset_t::direction_n, &hk_regset_t::output_p,
                         &hk_regset_t::output_n, &hk_regset_t::led_control, &hk_regset_t::digital_loop}) {
    platform::reg_write(&(block->*reg), 0);
  }
  return HL_OK;
}

// Sets code 0 on the four outputs through the checked raw setter. The first failure ends the loop,
// so outputs before the failing one are already at 0 and those after it keep their code.
int hl_AOpinReset() {
  for (uint32_t pin = 0; pin < kAmsSlowOutputs; ++pin) {
    if (const int status = hl_AOpinSetValueRaw(pin, 0); status != HL_OK) {
      hl_status::log_failed("hl_AOpinSetValueRaw(pin, 0)", status);
      return status;
    }
  }
  return HL_OK;
}

// The reset step asks the profile as well; this guard is the entry point's own.
int hl_GenReset() { return hl_HPIsFastDAC_PresentOrDefault() ? gen_SetDefaultValues() : HL_ERR_NOT_SUPPORTED; }

// Generator entry points: each asks the profile for the feature it needs, then
// hands its arguments to the generator logic unchanged.

namespace {

// The three questions are asked again on each call, not remembered, so the answer follows the
// board profile at that moment.
bool has_fast_dac() { return hl_HPIsFastDAC_PresentOrDefault(); }
bool has_load_switch() { return hl_HPGetIsDAC50OhmModeOrDefault(); }
bool has_dma() { return hl_HPGetIsDMAinv0_94OrDefault(); }

}  // namespace

// This is the pattern of the generator entry points: a board without the feature answers
// HL_ERR_NOT_SUPPORTED before channel or value are looked at; on other boards the status comes
// from the generator logic.
int hl_GenOutDisable(hl_channel_t channel) { return has_fast_dac() ? gen_Disable(channel) : HL_ERR_NOT_SUPPORTED; }

int hl_GenOutEnable(hl_channel_t channel) { return has_fast_dac() ? gen_Enable(channel) : HL_ERR_NOT_SUPPORTED; }

int hl_GenOutIsEnabled(hl_channel_t channel, bool* value) { return has_fast_dac() ? gen_IsEnable(channel, value) : HL_ERR_NOT_SUPPORTED; }

int hl_GenOutEnableSync(bool enable) { return has_fast_dac() ? gen_EnableSync(enable) : HL_ERR_NOT_SUPPORTED; }

int hl_GenAmp(hl_channel_t channel, float amplitude) { return has_fast_dac() ? gen_setAmplitude(channel, amplitude) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetAmp(hl_channel_t channel, float* amplitude) { return has_fast_dac() ? gen_getAmplitude(channel, amplitude) : HL_ERR_NOT_SUPPORTED; }

int hl_GenOffset(hl_channel_t channel, float offset) { return has_fast_dac() ? gen_setOffset(channel, offset) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetOffset(hl_channel_t channel, float* offset) { return has_fast_dac() ? gen_getOffset(channel, offset) : HL_ERR_NOT_SUPPORTED; }

int hl_GenSetAmplitudeAndOffsetOrigin(hl_channel_t channel) { return has_fast_dac() ? gen_setAmplitudeAndOffsetOrigin(channel) : HL_ERR_NOT_SUPPORTED; }

// Differs from hl_GenFreqDirect below only in the logic function it reaches; the profile check is
// the same.
int hl_GenFreq(hl_channel_t channel, float frequency) { return has_fast_dac() ? gen_setFrequency(channel, frequency) : HL_ERR_NOT_SUPPORTED; }

int hl_GenFreqDirect(hl_channel_t channel, float frequency) { return has_fast_dac() ? gen_setFrequencyDirect(channel, frequency) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetFreq(hl_channel_t channel, float* frequency) { return has_fast_dac() ? gen_getFrequency(channel, frequency) : HL_ERR_NOT_SUPPORTED; }

int hl_GenSweepStartFreq(hl_channel_t channel, float frequency) { return has_fast_dac() ? gen_setSweepStartFrequency(channel, frequency) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetSweepStartFreq(hl_channel_t channel, float* frequency) { return has_fast_dac() ? gen_getSweepStartFrequency(channel, frequency) : HL_ERR_NOT_SUPPORTED; }

int hl_GenSweepEndFreq(hl_channel_t channel, float frequency) { return has_fast_dac() ? gen_setSweepEndFrequency(channel, frequency) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetSweepEndFreq(hl_channel_t channel, float* frequency) { return has_fast_dac() ? gen_getSweepEndFrequency(channel, frequency) : HL_ERR_NOT_SUPPORTED; }

// The generator logic takes the phase in degrees.
int hl_GenPhase(hl_channel_t channel, float phase) { return has_fast_dac() ? gen_setPhase(channel, phase) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetPhase(hl_channel_t channel, float* phase) { return has_fast_dac() ? gen_getPhase(channel, phase) : HL_ERR_NOT_SUPPORTED; }

int hl_GenWaveform(hl_channel_t channel, hl_waveform_t type) { return has_fast_dac() ? gen_setWaveform(channel, type) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetWaveform(hl_channel_t channel, hl_waveform_t* type) { return has_fast_dac() ? gen_getWaveform(channel, type) : HL_ERR_NOT_SUPPORTED; }

int hl_GenSweepMode(hl_channel_t channel, hl_gen_sweep_mode_t mode) { return has_fast_dac() ? gen_setSweepMode(channel, mode) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetSweepMode(hl_channel_t channel, hl_gen_sweep_mode_t* mode) { return has_fast_dac() ? gen_getSweepMode(channel, mode) : HL_ERR_NOT_SUPPORTED; }

int hl_GenSweepDir(hl_channel_t channel, hl_gen_sweep_dir_t mode) { return has_fast_dac() ? gen_setSweepDir(channel, mode) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetSweepDir(hl_channel_t channel, hl_gen_sweep_dir_t* mode) { return has_fast_dac() ? gen_getSweepDir(channel, mode) : HL_ERR_NOT_SUPPORTED; }

int hl_GenArbWaveform(hl_channel_t channel, float* waveform, uint32_t length) { return has_fast_dac() ? gen_setArbWaveform(channel, waveform, length) : HL_ERR_NOT_SUPPORTED; }

// The NP form takes the buffer and its size in samples, not bytes, and goes through
// hl_GenArbWaveform, so the feature check applies to it as well.
int hl_GenArbWaveformNP(hl_channel_t channel, float* np_buffer, uint32_t size) { return hl_GenArbWaveform(channel, np_buffer, size); }

// The capacity and the resulting length are separate arguments here, while the logic uses one
// variable for both directions. Whatever *length held before the call is ignored; it stays
// untouched on a board without the fast DAC.
int hl_GenGetArbWaveform(hl_channel_t channel, float* waveform, uint32_t size, uint32_t* length) {
  if (!has_fast_dac()) return HL_ERR_NOT_SUPPORTED;
  // The logic reads the capacity from *length and leaves the stored length there.
  *length = size;
  return gen_getArbWaveform(channel, waveform, length);
}

int hl_GenGetArbWaveformNP(hl_channel_t channel, float* np_buffer, uint32_t size, uint32_t* length) { return hl_GenGetArbWaveform(channel, np_buffer, size, length); }

// The ratio is a fraction and not a percentage: a quarter is 0.25.
int hl_GenDutyCycle(hl_channel_t channel, float ratio) { return has_fast_dac() ? gen_setDutyCycle(channel, ratio) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetDutyCycle(hl_channel_t channel, float* ratio) { return has_fast_dac() ? gen_getDutyCycle(channel, ratio) : HL_ERR_NOT_SUPPORTED; }

// Rise and fall times are in microseconds.
int hl_GenRiseTime(hl_channel_t channel, float time) { return has_fast_dac() ? gen_setRiseTime(channel, time) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetRiseTime(hl_channel_t channel, float* time) { return has_fast_dac() ? gen_getRiseTime(channel, time) : HL_ERR_NOT_SUPPORTED; }

int hl_GenFallTime(hl_channel_t channel, float time) { return has_fast_dac() ? gen_setFallTime(channel, time) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetFallTime(hl_channel_t channel, float* time) { return has_fast_dac() ? gen_getFallTime(channel, time) : HL_ERR_NOT_SUPPORTED; }

int hl_GenBurstLastValue(hl_channel_t channel, float amplitude) { return has_fast_dac() ? gen_setBurstLastValue(channel, amplitude) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetBurstLastValue(hl_channel_t channel, float* amplitude) { return has_fast_dac() ? gen_getBurstLastValue(channel, amplitude) : HL_ERR_NOT_SUPPORTED; }

int hl_GenSetInitGenValue(hl_channel_t channel, float amplitude) { return has_fast_dac() ? gen_setInitGenValue(channel, amplitude) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetInitGenValue(hl_channel_t channel, float* amplitude) { return has_fast_dac() ? gen_getInitGenValue(channel, amplitude) : HL_ERR_NOT_SUPPORTED; }

int hl_GenMode(hl_channel_t channel, hl_gen_mode_t mode) { return has_fast_dac() ? gen_setGenMode(channel, mode) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetMode(hl_channel_t channel, hl_gen_mode_t* mode) { return has_fast_dac() ? gen_getGenMode(channel, mode) : HL_ERR_NOT_SUPPORTED; }

int hl_GenBurstCount(hl_channel_t channel, int num) { return has_fast_dac() ? gen_setBurstCount(channel, num) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetBurstCount(hl_channel_t channel, int* num) { return has_fast_dac() ? gen_getBurstCount(channel, num) : HL_ERR_NOT_SUPPORTED; }

int hl_GenBurstRepetitions(hl_channel_t channel, int repetitions) { return has_fast_dac() ? gen_setBurstRepetitions(channel, repetitions) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetBurstRepetitions(hl_channel_t channel, int* repetitions) { return has_fast_dac() ? gen_getBurstRepetitions(channel, repetitions) : HL_ERR_NOT_SUPPORTED; }

// The period is in microseconds, while the burst count is in signal periods.
int hl_GenBurstPeriod(hl_channel_t channel, uint32_t period) { return has_fast_dac() ? gen_setBurstPeriod(channel, period) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetBurstPeriod(hl_channel_t channel, uint32_t* period) { return has_fast_dac() ? gen_getBurstPeriod(channel, period) : HL_ERR_NOT_SUPPORTED; }

int hl_GenTriggerSource(hl_channel_t channel, hl_trig_src_t src) { return has_fast_dac() ? gen_setTriggerSource(channel, src) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetTriggerSource(hl_channel_t channel, hl_trig_src_t* src) { return has_fast_dac() ? gen_getTriggerSource(channel, src) : HL_ERR_NOT_SUPPORTED; }

// Reaches gen_TriggerOnly, whereas hl_GenResetTrigger below reaches gen_Trigger: two different
// operations of the generator logic, which must not be swapped. Both take the channel as an
// unsigned number, hence the casts.
int hl_GenTriggerOnly(hl_channel_t channel) { return has_fast_dac() ? gen_TriggerOnly(static_cast<uint32_t>(channel)) : HL_ERR_NOT_SUPPORTED; }

int hl_GenTriggerOnlyBoth() { return has_fast_dac() ? gen_TriggerOnlyBoth() : HL_ERR_NOT_SUPPORTED; }

int hl_GenSynchronise() { return has_fast_dac() ? gen_TriggerSync() : HL_ERR_NOT_SUPPORTED; }

int hl_GenResetTrigger(hl_channel_t channel) { return has_fast_dac() ? gen_Trigger(static_cast<uint32_t>(channel)) : HL_ERR_NOT_SUPPORTED; }

int hl_GenResetChannelSM(hl_channel_t channel) { return has_fast_dac() ? gen_ResetChannelSM(channel) : HL_ERR_NOT_SUPPORTED; }

int hl_GenSetExtTriggerDebouncerUs(double value) { return has_fast_dac() ? gen_SetExtTriggerDebouncerUs(value) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetExtTriggerDebouncerUs(double* value) { return has_fast_dac() ? gen_GetExtTriggerDebouncerUs(value) : HL_ERR_NOT_SUPPORTED; }

// Gain and temperature calls ask no profile question at this level. Whether the board supports
// them is answered by the status the generator logic returns.
int hl_GenSetGainOut(hl_channel_t channel, hl_gen_gain_t mode) { return gen_setGainOut(channel, mode); }

int hl_GenGetGainOut(hl_channel_t channel, hl_gen_gain_t* mode) { return gen_getGainOut(channel, mode); }

// Depends on the 50 ohm mode of the board, not on the fast DAC check that the other output
// settings use.
int hl_GenSetLoadMode(hl_channel_t channel, hl_gen_load_mode_t mode) { return has_load_switch() ? gen_setLoadMode(channel, mode) : HL_ERR_NOT_SUPPORTED; }

int hl_GenGetLoadMode(hl_channel_t channel, hl_gen_load_mode_t* mode) { return has_load_switch() ? gen_getLoadMode(channel, mode) : HL_ERR_NOT_SUPPORTED; }

int hl_SetEnableTempProtection(hl_channel_t channel, bool enable) { return gen_setEnableTempProtection(channel, enable); }

int hl_GetEnableTempProtection(hl_channel_t channel, bool* enable) { return gen_getEnableTempProtection(channel, enable); }

int hl_SetLatchTempAlarm(hl_channel_t channel, bool status) { return gen_setLatchTempAlarm(channel, status); }

int hl_GetLatchTempAlarm(hl_channel_t channel, bool* status) { return gen_getLatchTempAlarm(channel, status); }

int hl_GetRuntimeTempAlarm(hl_channel_t channel, bool* status) { return gen_getRuntimeTempAlarm(channel, status); }

int hl_GenAxiSetEnable(hl_channel_t channel, bool state) { return has_dma() ? gen_axi_SetEnable(channel, state) : HL_ERR_NOT_SUPPORTED; }

int hl_GenAxiGetEnable(hl_channel_t channel, bool* state) { return has_dma() ? gen_axi_GetEnable(channel, state) : HL_ERR_NOT_SUPPORTED; }

// start and end bound a half-open window, so end is the first address that does not belong to it:
// 0x1000 to 0x2000 covers 0x1000 bytes.
int hl_GenAxiReserveMemory(hl_channel_t channel, uint32_t start, uint32_t end) {
  return has_dma() ? gen_axi_ReserveMemory(channel, start, end) : HL_ERR_NOT_SUPPORTED;
}

int hl_GenAxiReleaseMemory(hl_channel_t channel) {
  return has_dma() ? gen_axi_ReleaseMemory(channel) : HL_ERR_NOT_SUPPORTED;
}

int hl_GenAxiSetDecimationFactor(hl_channel_t channel, uint32_t factor) { return has_dma() ? gen_axi_SetDecimation(channel, factor) : HL_ERR_NOT_SUPPORTED; }

int hl_GenAxiGetDecimationFactor(hl_channel_t channel, uint32_t* factor) { return has_dma() ? gen_axi_GetDecimation(channel, factor) : HL_ERR_NOT_SUPPORTED; }

int hl_GenAxiWriteWaveform(hl_channel_t channel, float* np_buffer, uint32_t size) {
  return has_dma() ? gen_axi_WriteWaveform(channel, np_buffer, size) : HL_ERR_NOT_SUPPORTED;
}

int hl_PrintAsgRegset() { return generate_printRegset(); }

// Puts the settings of the acquisition back to their defaults and then resets the FPGA side. If
// the defaults fail, the FPGA reset is not run and the status of the defaults is returned. It is
// the last of the reset steps of hl_Reset.
int hl_AcqReset() {
  if (const int status = acq_SetDefaultAll(); status != HL_OK) {
    hl_status::log_failed("acq_SetDefaultAll()", status);
    return status;
  }
  return acq_ResetFpga();
}

// Acquisition

namespace {

// Lets the per-channel twins act on channel 1 on boards without a trigger per channel.
bool g_split_trig_function_pass = false;

bool has_split() { return hl_HPGetFastADCIsSplitTriggerOrDefault(); }

// A per-channel twin: the channel named where the board has split trigger,
// otherwise channel 1's entry point when the pass flag allows it.
template <typename... Args>
int twin(int (*logic)(hl_channel_t, Args...), int (*channel1)(Args...), hl_channel_t channel, Args... args) {
  // A board with split trigger uses the channel named, whatever the pass flag says. Otherwise the
  // flag decides between acting on channel 1, with the channel argument dropped, and a refusal.
  // Args is deduced from both function pointers and from the arguments, so the two functions must
  // have the same parameters after the channel.
  if (has_split()) return logic(channel, args...);
  if (g_split_trig_function_pass) return channel1(args...);
  return HL_ERR_NOT_SUPPORTED;
}

template <typename... Args>
int dma_twin(int (*logic)(hl_channel_t, Args...), int (*channel1)(Args...), hl_channel_t channel, Args... args) {
  // The DMA check comes first, so neither split trigger nor the pass flag can open a DMA setting
  // on a board without it.
  if (!has_dma()) return HL_ERR_NOT_SUPPORTED;
  return twin(logic, channel1, channel, args...);
}

// The count forms: the logic limits a copy of the count.
template <typename T>
int with_count(uint32_t size, T read) {
  // size is this function's own copy, so a count reduced by the logic is lost on return. Callers
  // of the NP forms learn the status but not how many samples were delivered.
  return read(&size);
}

}  // namespace

// On a board without split trigger and with the pass flag set, this runs the full hl_AcqReset,
// which restores the defaults of all channels and resets the FPGA, not those of one channel.
int hl_AcqResetCh(hl_channel_t channel) { return twin(acq_Reset, hl_AcqReset, channel); }
int hl_AcqResetFpga() { return acq_ResetFpga(); }

// The forms without a channel pass index 0, which is channel 1. Each Ch form below names its plain
// form as the fallback for twin, so a new setting needs both functions with matching parameters.
int hl_AcqSetArmKeep(bool enable) { return acq_SetArmKeep(0, enable); }
int hl_AcqSetArmKeepCh(hl_channel_t channel, bool enable) { return twin(acq_SetArmKeep, hl_AcqSetArmKeep, channel, enable); }
int hl_AcqGetArmKeep(bool* state) { return acq_GetArmKeep(0, state); }
int hl_AcqGetArmKeepCh(hl_channel_t channel, bool* state) { return twin(acq_GetArmKeep, hl_AcqGetArmKeep, channel, state); }
int hl_AcqGetBufferFillState(bool* state) { return acq_GetBufferFillState(0, state); }
int hl_AcqGetBufferFillStateCh(hl_channel_t channel, bool* state) {
  return twin(acq_GetBufferFillState, hl_AcqGetBufferFillState, channel, state);
}
int hl_AcqSetDecimation(hl_acq_decimation_t decimation) { return acq_SetDecimation(0, decimation); }
int hl_AcqSetDecimationCh(hl_channel_t channel, hl_acq_decimation_t decimation) {
  return twin(acq_SetDecimation, hl_AcqSetDecimation, channel, decimation);
}
int hl_AcqGetDecimation(hl_acq_decimation_t* decimation) { return acq_GetDecimation(0, decimation); }
int hl_AcqGetDecimationCh(hl_channel_t channel, hl_acq_decimation_t* decimation) {
  return twin(acq_GetDecimation, hl_AcqGetDecimation, channel, decimation);
}
int hl_AcqSetDecimationFactor(uint32_t decimation) { return acq_SetDecimationFactor(0, decimation); }
int hl_AcqSetDecimationFactorCh(hl_channel_t channel, uint32_t decimation) {
  return twin(acq_SetDecimationFactor, hl_AcqSetDecimationFactor, channel, decimation);
}
int hl_AcqGetDecimationFactor(uint32_t* decimation) { return acq_GetDecimationFactor(0, decimation); }
int hl_AcqGetDecimationFactorCh(hl_channel_t channel, uint32_t* decimation) {
  return twin(acq_GetDecimationFactor, hl_AcqGetDecimationFactor, channel, decimation);
}
int hl_AcqGetSamplingRateHz(float* sampling_rate) { return acq_GetSamplingRateHz(0, sampling_rate); }
int hl_AcqGetSamplingRateHzCh(hl_channel_t channel, float* sampling_rate) {
  return twin(acq_GetSamplingRateHz, hl_AcqGetSamplingRateHz, channel, sampling_rate);
}
int hl_AcqSetAveraging(bool enable) { return acq_SetAveraging(0, enable); }
int hl_AcqSetAveragingCh(hl_channel_t channel, bool enable) {
  return twin(acq_SetAveraging, hl_AcqSetAveraging, channel, enable);
}
int hl_AcqGetAveraging(bool* enable) { return acq_GetAveraging(0, enable); }
int hl_AcqGetAveragingCh(hl_channel_t channel, bool* enable) {
  return twin(acq_GetAveraging, hl_AcqGetAveraging, channel, enable);
}
int hl_AcqSetTriggerSrc(hl_acq_trig_src_t source) { return acq_SetTriggerSrc(0, source); }
int hl_AcqSetTriggerSrcCh(hl_channel_t channel, hl_acq_trig_src_t source) {
  return twin(acq_SetTriggerSrc, hl_AcqSetTriggerSrc, channel, source);
}
int hl_AcqGetTriggerSrc(hl_acq_trig_src_t* source) { return acq_GetTriggerSrc(0, source); }
int hl_AcqGetTriggerSrcCh(hl_channel_t channel, hl_acq_trig_src_t* source) {
  return twin(acq_GetTriggerSrc, hl_AcqGetTriggerSrc, channel, source);
}
int hl_AcqGetTriggerState(hl_acq_trig_state_t* state) { return acq_GetTriggerState(0, state); }
int hl_AcqGetTriggerStateCh(hl_channel_t channel, hl_acq_trig_state_t* state) {
  return twin(acq_GetTriggerState, hl_AcqGetTriggerState, channel, state);
}
int hl_AcqSetTriggerDelay(int32_t decimated_data_num) { return acq_SetTriggerDelay(0, decimated_data_num); }
int hl_AcqSetTriggerDelayCh(hl_channel_t channel, int32_t decimated_data_num) {
  return twin(acq_SetTriggerDelay, hl_AcqSetTriggerDelay, channel, decimated_data_num);
}
int hl_AcqGetTriggerDelay(int32_t* decimated_data_num) { return acq_GetTriggerDelay(0, decimated_data_num); }
int hl_AcqGetTriggerDelayCh(hl_channel_t channel, int32_t* decimated_data_num) {
  return twin(acq_GetTriggerDelay, hl_AcqGetTriggerDelay, channel, decimated_data_num);
}
// The Direct forms take an unsigned count, where hl_AcqSetTriggerDelay takes a signed one and can
// express a negative delay.
int hl_AcqSetTriggerDelayDirect(uint32_t decimated_data_num) {
  return acq_SetTriggerDelayDirect(0, decimated_data_num);
}
int hl_AcqSetTriggerDelayDirectCh(hl_channel_t channel, uint32_t decimated_data_num) {
  return twin(acq_SetTriggerDelayDirect, hl_AcqSetTriggerDelayDirect, channel, decimated_data_num);
}
int hl_AcqGetTriggerDelayDirect(uint32_t* decimated_data_num) {
  return acq_GetTriggerDelayDirect(0, decimated_data_num);
}
int hl_AcqGetTriggerDelayDirectCh(hl_channel_t channel, uint32_t* decimated_data_num) {
  return twin(acq_GetTriggerDelayDirect, hl_AcqGetTriggerDelayDirect, channel, decimated_data_num);
}
int hl_AcqSetTriggerDelayNs(int64_t time_ns) { return acq_SetTriggerDelayNs(0, time_ns); }
int hl_AcqSetTriggerDelayNsCh(hl_channel_t channel, int64_t time_ns) {
  return twin(acq_SetTriggerDelayNs, hl_AcqSetTriggerDelayNs, channel, time_ns);
}
int hl_AcqGetTriggerDelayNs(int64_t* time_ns) { return acq_GetTriggerDelayNs(0, time_ns); }
int hl_AcqGetTriggerDelayNsCh(hl_channel_t channel, int64_t* time_ns) {
  return twin(acq_GetTriggerDelayNs, hl_AcqGetTriggerDelayNs, channel, time_ns);
}
int hl_AcqSetTriggerDelayNsDirect(uint64_t time_ns) { return acq_SetTriggerDelayNsDirect(0, time_ns); }
int hl_AcqSetTriggerDelayNsDirectCh(hl_channel_t channel, uint64_t time_ns) {
  return twin(acq_SetTriggerDelayNsDirect, hl_AcqSetTriggerDelayNsDirect, channel, time_ns);
}
int hl_AcqGetTriggerDelayNsDirect(uint64_t* time_ns) { return acq_GetTriggerDelayNsDirect(0, time_ns); }
int hl_AcqGetTriggerDelayNsDirectCh(hl_channel_t channel, uint64_t* time_ns) {
  return twin(acq_GetTriggerDelayNsDirect, hl_AcqGetTriggerDelayNsDirect, channel, time_ns);
}
int hl_AcqStart() { return acq_Start(0); }
int hl_AcqStartCh(hl_channel_t channel) { return twin(acq_Start, hl_AcqStart, channel); }
int hl_AcqStop() { return acq_Stop(0); }
int hl_AcqStopCh(hl_channel_t channel) { return twin(acq_Stop, hl_AcqStop, channel); }
int hl_AcqUnlockTrigger() { return acq_SetUnlockTrigger(0); }
int hl_AcqUnlockTriggerCh(hl_channel_t channel) { return twin(acq_SetUnlockTrigger, hl_AcqUnlockTrigger, channel); }
int hl_AcqGetUnlockTrigger(bool* state) { return acq_GetUnlockTrigger(0, state); }
int hl_AcqGetUnlockTriggerCh(hl_channel_t channel, bool* state) {
  return twin(acq_GetUnlockTrigger, hl_AcqGetUnlockTrigger, channel, state);
}
int hl_AcqGetPreTriggerCounter(uint32_t* value) { return acq_GetPreTriggerCounter(0, value); }
int hl_AcqGetPreTriggerCounterCh(hl_channel_t channel, uint32_t* value) {
  return twin(acq_GetPreTriggerCounter, hl_AcqGetPreTriggerCounter, channel, value);
}
int hl_AcqGetWritePointer(uint32_t* pos) { return acq_GetWritePointer(0, pos); }
int hl_AcqGetWritePointerCh(hl_channel_t channel, uint32_t* pos) {
  return twin(acq_GetWritePointer, hl_AcqGetWritePointer, channel, pos);
}
int hl_AcqGetWritePointerAtTrig(uint32_t* pos) { return acq_GetWritePointerAtTrig(0, pos); }
int hl_AcqGetWritePointerAtTrigCh(hl_channel_t channel, uint32_t* pos) {
  // The pointer at the trigger follows the split-trigger mode as well.
  if (has_split()) {
    // Having split trigger on the board is not enough here: it must also be switched on. With the
    // mode off, asking for channel 2 returns channel 1's pointer. A failure to read the mode is
    // returned and *pos stays unwritten.
    bool split = false;
    if (const int status = hl_AcqGetSplitTrigger(&split); status != HL_OK) return status;
    return split ? acq_GetWritePointerAtTrig(channel, pos) : hl_AcqGetWritePointerAtTrig(pos);
  }
  if (g_split_trig_function_pass) return hl_AcqGetWritePointerAtTrig(pos);
  return HL_ERR_NOT_SUPPORTED;
}
// The DMA decimation has its own pair of entry points, separate from hl_AcqSetDecimationFactor;
// setting one calls nothing of the other.
int hl_AcqAxiSetDecimationFactor(uint32_t decimation) {
  return has_dma() ? acq_axi_SetDecimationFactor(0, decimation) : HL_ERR_NOT_SUPPORTED;
}
int hl_AcqAxiSetDecimationFactorCh(hl_channel_t channel, uint32_t decimation) {
  return dma_twin(acq_axi_SetDecimationFactor, hl_AcqAxiSetDecimationFactor, channel, decimation);
}
int hl_AcqAxiGetDecimationFactor(uint32_t* decimation) {
  return has_dma() ? acq_axi_GetDecimationFactor(0, decimation) : HL_ERR_NOT_SUPPORTED;
}
int hl_AcqAxiGetDecimationFactorCh(hl_channel_t channel, uint32_t* decimation) {
  return dma_twin(acq_axi_GetDecimationFactor, hl_AcqAxiGetDecimationFactor, channel, decimation);
}

// The setter asks the profile for the switchable input range, but the getter below does not, so
// the gain can be read on boards where it cannot be changed.
int hl_AcqSetGain(hl_channel_t channel, hl_pinState_t state) {
  return hl_HPGetFastADCIsLV_HVOrDefault() ? acq_SetGain(channel, state) : HL_ERR_NOT_SUPPORTED;
}
int hl_AcqGetGain(hl_channel_t channel, hl_pinState_t* state) { return acq_GetGain(channel, state); }
int hl_AcqGetGainV(hl_channel_t channel, float* voltage) { return acq_GetGainV(channel, voltage); }
int hl_AcqSetAC_DC(hl_channel_t channel, hl_acq_ac_dc_mode_t mode) {
  return hl_HPGetFastADCIsAC_DCOrDefault() ? acq_SetAC_DC(channel, mode) : HL_ERR_NOT_SUPPORTED;
}
int hl_AcqGetAC_DC(hl_channel_t channel, hl_acq_ac_dc_mode_t* status) {
  return hl_HPGetFastADCIsAC_DCOrDefault() ? acq_GetAC_DC(channel, status) : HL_ERR_NOT_SUPPORTED;
}
int hl_AcqUpdateAcqFilter(hl_channel_t channel) {
  return hl_HPGetFastADCIsFilterPresentOrDefault() ? acq_UpdateAcqFilter(channel) : HL_ERR_NOT_SUPPORTED;
}
int hl_AcqGetFilterCalibValue(hl_channel_t channel, uint32_t* coef_aa, uint32_t* coef_bb, uint32_t* coef_kk,
                              uint32_t* coef_pp) {
  // A board without the filter is refused before any of the four coefficients is written.
  if (!hl_HPGetFastADCIsFilterPresentOrDefault()) return HL_ERR_NOT_SUPPORTED;
  return acq_GetFilterCalibValue(channel, coef_aa, coef_bb, coef_kk, coef_pp);
}
int hl_AcqSetBypassFilter(hl_channel_t channel, bool enable) { return acq_SetEqFilterBypass(channel, enable); }
int hl_AcqGetBypassFilter(hl_channel_t channel, bool* enable) { return acq_GetEqFilterBypass(channel, enable); }
int hl_AcqSetTriggerLevel(hl_channel_trigger_t channel, float voltage) {
  return acq_SetTriggerLevel(channel, voltage);
}
int hl_AcqGetTriggerLevel(hl_channel_trigger_t channel, float* voltage) {
  return acq_GetTriggerLevel(channel, voltage);
}
int hl_AcqSetTriggerHyst(float voltage) { return acq_SetTriggerHyst(voltage); }
int hl_AcqGetTriggerHyst(float* voltage) { return acq_GetTriggerHyst(voltage); }
// Switches the split mode of the hardware and needs a board that has it. The pass setting further
// down is a flag of this library for boards that do not.
int hl_AcqSetSplitTrigger(bool enable) { return has_split() ? acq_SetSplitTriggerMode(enable) : HL_ERR_NOT_SUPPORTED; }
int hl_AcqGetSplitTrigger(bool* state) { return has_split() ? acq_GetSplitTriggerMode(state) : HL_ERR_NOT_SUPPORTED; }
int hl_AcqSetSplitTriggerPass(bool enable) {
  // A flag for the whole process, off at the start. It is accepted on every board but has an
  // effect only where split trigger is absent; a reset or release does not clear it.
  g_split_trig_function_pass = enable;
  return HL_OK;
}
int hl_AcqGetSplitTriggerPass(bool* enable) {
  *enable = g_split_trig_function_pass;
  return HL_OK;
}
int hl_AcqSetExtTriggerDebouncerUs(double value) { return acq_SetExtTriggerDebouncerUs(value); }
int hl_AcqGetExtTriggerDebouncerUs(double* value) { return acq_GetExtTriggerDebouncerUs(value); }
int hl_AcqConvertFactorToDecimation(uint32_t factor, hl_acq_decimation_t* decimation) {
  return acq_ConvertFactorToDecimation(factor, decimation);
}

uint32_t hl_AcqGetNormalizedDataPos(uint32_t pos) { return acq_GetNormalizedDataPos(pos); }
int hl_AcqGetBufSize(uint32_t* size) { return acq_GetBufferSize(size); }
// The last argument handed to the logic is what separates the plain form from the WithCalib form:
// false here, true there. *size is passed by pointer, so the logic can return a changed count
// through it.
int hl_AcqGetDataRaw(hl_channel_t channel, uint32_t pos, uint32_t* size, int16_t* buffer) {
  return acq_GetDataRaw(channel, pos, size, buffer, false);
}
// Takes the count by value and passes the address of a copy to the logic, as the other NP forms
// do. The buffer must hold at least size samples.
int hl_AcqGetDataRawNP(hl_channel_t channel, uint32_t pos, int16_t* buffer, uint32_t size) {
  return with_count(size, [&](uint32_t* n) { return acq_GetDataRaw(channel, pos, n, buffer, false); });
}
int hl_AcqGetDataRawWithCalib(hl_channel_t channel, uint32_t pos, uint32_t* size, int16_t* buffer) {
  return acq_GetDataRaw(channel, pos, size, buffer, true);
}
int hl_AcqGetDataRawWithCalibNP(hl_channel_t channel, uint32_t pos, int16_t* buffer, uint32_t size) {
  return with_count(size, [&](uint32_t* n) { return acq_GetDataRaw(channel, pos, n, buffer, true); });
}
// Here the range comes from the start and end positions, and the buffer precedes the size, the
// reverse of hl_AcqGetDataRaw.
int hl_AcqGetDataPosRaw(hl_channel_t channel, uint32_t start_pos, uint32_t end_pos, int16_t* buffer, uint32_t* size) {
  return acq_GetDataPosRaw(channel, start_pos, end_pos, buffer, size);
}
int hl_AcqGetDataPosRawNP(hl_channel_t channel, uint32_t start_pos, uint32_t end_pos, int16_t* buffer, uint32_t size) {
  return with_count(size, [&](uint32_t* n) { return acq_GetDataPosRaw(channel, start_pos, end_pos, buffer, n); });
}
int hl_AcqGetDataPosV(hl_channel_t channel, uint32_t start_pos, uint32_t end_pos, float* buffer, uint32_t* size) {
  return acq_GetDataPosV(channel, start_pos, end_pos, buffer, size);
}
int hl_AcqGetDataPosVNP(hl_channel_t channel, uint32_t start_pos, uint32_t end_pos, float* buffer, uint32_t size) {
  return with_count(size, [&](uint32_t* n) { return acq_GetDataPosV(channel, start_pos, end_pos, buffer, n); });
}
int hl_AcqGetOldestDataRaw(hl_channel_t channel, uint32_t* size, int16_t* buffer) {
  return acq_GetOldestDataRaw(channel, size, buffer);
}
int hl_AcqGetOldestDataRawNP(hl_channel_t channel, int16_t* buffer, uint32_t size) {
  return with_count(size, [&](uint32_t* n) { return acq_GetOldestDataRaw(channel, n, buffer); });
}
int hl_AcqGetLatestDataRaw(hl_channel_t channel, uint32_t* size, int16_t* buffer) {
  return acq_GetLatestDataRaw(channel, size, buffer);
}
int hl_AcqGetLatestDataRawNP(hl_channel_t channel, int16_t* buffer, uint32_t size) {
  return with_count(size, [&](uint32_t* n) { return acq_GetLatestDataRaw(channel, n, buffer); });
}
int hl_AcqGetDataV(hl_channel_t channel, uint32_t pos, uint32_t* size, float* buffer) {
  return acq_GetDataV(channel, pos, size, buffer);
}
int hl_AcqGetDataVNP(hl_channel_t channel, uint32_t pos, float* buffer, uint32_t size) {
  return with_count(size, [&](uint32_t* n) { return acq_GetDataV(channel, pos, n, buffer); });
}
int hl_AcqGetOldestDataV(hl_channel_t channel, uint32_t* size, float* buffer) {
  return acq_GetOldestDataV(channel, size, buffer);
}
int hl_AcqGetOldestDataVNP(hl_channel_t channel, float* buffer, uint32_t size) {
  return with_count(size, [&](uint32_t* n) { return acq_GetOldestDataV(channel, n, buffer); });
}
int hl_AcqGetLatestDataV(hl_channel_t channel, uint32_t* size, float* buffer) {
  return acq_GetLatestDataV(channel, size, buffer);
}
int hl_AcqGetLatestDataVNP(hl_channel_t channel, float* buffer, uint32_t size) {
  return with_count(size, [&](uint32_t* n) { return acq_GetLatestDataV(channel, n, buffer); });
}
// Fills a whole buffer set, such as hl_createBuffer returns, in one call instead of one channel at
// a time.
int hl_AcqGetData(uint32_t pos, buffers_t* out) { return acq_GetData(pos, out); }
int hl_AcqGetDataWithCorrection(uint32_t pos, uint32_t* size, int32_t offset, buffers_t* out) {
  return acq_GetDataWithCorrection(pos, size, offset, out);
}
int hl_AcqSetOffset(hl_channel_t channel, float value) { return acq_SetOffset(channel, value); }
int hl_AcqGetOffset(hl_channel_t channel, float* value) { return acq_GetOffset(channel, value); }

// The DMA group asks for the DMA feature first and then forwards unchanged. These calls take a
// channel directly and do not go through twin, so neither split trigger nor the pass flag matters
// to them.
int hl_AcqAxiEnable(hl_channel_t channel, bool enable) {
  return has_dma() ? acq_axi_Enable(channel, enable) : HL_ERR_NOT_SUPPORTED;
}
int hl_AcqAxiGetMemoryRegion(uint32_t* start, uint32_t* size) {
  return has_dma() ? acq_axi_GetMemoryRegion(start, size) : HL_ERR_NOT_SUPPORTED;
}
// Counts the length in samples, the next entry point in bytes. The samples are read as int16_t,
// two bytes each, so the same number means a different length in the two calls.
int hl_AcqAxiSetBufferSamples(hl_channel_t channel, uint32_t address, uint32_t samples) {
  return has_dma() ? acq_axi_SetBufferSamples(channel, address, samples) : HL_ERR_NOT_SUPPORTED;
}
int hl_AcqAxiSetBufferBytes(hl_channel_t channel, uint32_t address, uint32_t size) {
  return has_dma() ? acq_axi_SetBufferBytes(channel, address, size) : HL_ERR_NOT_SUPPORTED;
}
int hl_AcqAxiGetDataRaw(hl_channel_t channel, uint32_t pos, uint32_t* size, int16_t* buffer) {
  return has_dma() ? acq_axi_GetDataRaw(channel, pos, size, buffer) : HL_ERR_NOT_SUPPORTED;
}
int hl_AcqAxiGetDataRawNP(hl_channel_t channel, uint32_t pos, int16_t* buffer, uint32_t size) {
  // Checked here because with_count has no profile check of its own.
  if (!has_dma()) return HL_ERR_NOT_SUPPORTED;
  return with_count(size, [&](uint32_t* n) { return acq_axi_GetDataRaw(channel, pos, n, buffer); });
}
int hl_AcqAxiGetDataV(hl_channel_t channel, uint32_t pos, uint32_t* size, float* buffer) {
  return has_dma() ? acq_axi_GetDataV(channel, pos, size, buffer) : HL_ERR_NOT_SUPPORTED;
}
int hl_AcqAxiGetDataVNP(hl_channel_t channel, uint32_t pos, float* buffer, uint32_t size) {
  if (!has_dma()) return HL_ERR_NOT_SUPPORTED;
  return with_count(size, [&](uint32_t* n) { return acq_axi_GetDataV(channel, pos, n, buffer); });
}
int hl_AcqAxiGetBufferFillState(hl_channel_t channel, bool* state) {
  return has_dma() ? acq_axi_GetBufferFillState(channel, state) : HL_ERR_NOT_SUPPORTED;
}
int hl_AcqAxiSetTriggerDelay(hl_channel_t channel, int32_t decimated_data_num) {
  return has_dma() ? acq_axi_SetTriggerDelay(channel, decimated_data_num) : HL_ERR_NOT_SUPPORTED;
}
int hl_AcqAxiGetTriggerDelay(hl_channel_t channel, int32_t* decimated_data_num) {
  return has_dma() ? acq_axi_GetTriggerDelay(channel, decimated_data_num) : HL_ERR_NOT_SUPPORTED;
}
int hl_AcqAxiGetWritePointer(hl_channel_t channel, uint32_t* pos) {
  return has_dma() ? acq_axi_GetWritePointer(channel, pos) : HL_ERR_NOT_SUPPORTED;
}
int hl_AcqAxiGetWritePointerAtTrig(hl_channel_t channel, uint32_t* pos) {
  return has_dma() ? acq_axi_GetWritePointerAtTrig(channel, pos) : HL_ERR_NOT_SUPPORTED;
}
// The DMA offset pair forwards without asking for the DMA feature, unlike the calls above.
int hl_AcqAxiSetOffset(hl_channel_t channel, float value) { return acq_axi_SetOffset(channel, value); }
int hl_AcqAxiGetOffset(hl_channel_t channel, float* value) { return acq_axi_GetOffset(channel, value); }

int hl_PrintOscRegset() { return osc_printRegset(); }

namespace {

// n elements of T, or null when the size does not fit in size_t (32 bits on the board).
template <typename T>
T* new_array(uint32_t n, bool wanted, bool* failed) {
  // Returns null for two different reasons: an array that was not wanted, which is no error, and
  // an earlier failure, after which further allocations are skipped. Only *failed tells the caller
  // which.
  if (!wanted || *failed) return nullptr;
  // Without this test the product could wrap. Where size_t has 32 bits, 536870912 doubles of 8
  // bytes come to exactly 2^32, which wraps to 0 and would yield a tiny array for a huge length;
  // the limit there is 536870911.
  if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
    *failed = true;
    return nullptr;
  }
  // A zero-length array is asked for as one element, so that malloc's null
  // answer always means no memory.
  auto* array = static_cast<T*>(std::malloc(std::max<std::size_t>(std::size_t{n} * sizeof(T), 1)));
  // The memory is not cleared, so samples hold no defined value until an acquisition call fills
  // them.
  if (array == nullptr) *failed = true;
  return array;
}

}  // namespace

// Allocates the set and, for each channel, the kinds of array that are asked for; the others stay
// null. The result is all or nothing: a single failed allocation frees everything and returns
// null. Zero channels give a valid set without arrays. The caller owns the result.
buffers_t* hl_createBuffer(uint8_t channels, uint32_t length, bool counts, bool volts_double, bool volts_float) {
  // The set has four places for each kind of array, the same four that hl_deleteBuffer walks
  // through.
  if (channels > 4) {
    hl_log::error("The number of channels is more than allowed");
    return nullptr;
  }
  // calloc and not malloc: hl_deleteBuffer frees all four places, so the pointers of unused
  // channels and unwanted kinds must be null from the start.
  auto* set = static_cast<buffers_t*>(std::calloc(1, sizeof(buffers_t)));
  if (set == nullptr) return nullptr;
  set->channel_count = channels;
  set->buffer_length = length;
  // Default choice for a new set: volts are calibrated, raw counts are not. The caller can change
  // both flags before reading data.
  set->calib_counts = false;
  set->calib_volts = true;
  bool failed = false;
  for (uint8_t i = 0; i < channels; ++i) {
    set->counts_int16[i] = new_array<int16_t>(length, counts, &failed);
    set->volts_double[i] = new_array<double>(length, volts_double, &failed);
    set->volts_float[i] = new_array<float>(length, volts_float, &failed);
  }
  // Tested once after the loop, since new_array does nothing more after the first failure and the
  // remaining pointers are null.
  if (failed) {
    hl_deleteBuffer(set);
    // hl_deleteBuffer frees the arrays but not the set that holds them, so the set needs its own
    // free.
    std::free(set);
    return nullptr;
  }
  return set;
}

// Frees the sample arrays and leaves the structure itself allocated, whose memory stays with the
// caller. A null set is accepted.
void hl_deleteBuffer(buffers_t* buffer) {
  if (buffer == nullptr) return;
  // Goes over all four places whatever channel_count says; free ignores the null ones.
  for (std::size_t i = 0; i < 4; ++i) {
    std::free(buffer->volts_double[i]);
    std::free(buffer->volts_float[i]);
    std::free(buffer->counts_int16[i]);
    // Nulled so that a second call on the same set frees nothing twice.
    buffer->volts_double[i] = nullptr;
    buffer->volts_float[i] = nullptr;
    buffer->counts_int16[i] = nullptr;
  }
  // With the arrays gone, a length of 0 keeps the set from claiming samples it no longer has.
  buffer->buffer_length = 0;
}
