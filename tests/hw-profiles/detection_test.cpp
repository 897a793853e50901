// Detection of the board model from the EEPROM's environment block. Every scenario
// runs in a fresh child: the detected profile is process-wide.
#include "board_tables.h"
#include "hl_hw_profiles.h"
#include "hltest.h"
#include "hp_internal.h"
#include "sim/board.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

// Checks how the board model and MAC address are found in the EEPROM's environment block, and when
// the result is kept. A test builds a simulated board, runs the library's queries in a child
// process, and compares the child's stdout and stderr with the expected text. observe() and
// observed() both format through describe(), so actual and expected results differ only where the
// detection does. The stderr text also counts attempts: while no model is recognised each query
// detects again and repeats its message, and after recognition none appears.
constexpr int kNone = -1;
constexpr const char* kDefaultMac = "00:26:32:f0:12:34";
// Within the enumeration's range but no model's value: what an untouched out value reads.
constexpr auto kUntouched = static_cast<hl_HPeModels_t>(31);
// Byte offset of the block in the EEPROM file. The factory calibration zone begins at 7168, which
// leaves 1020 bytes before it for text written through the block alone.
constexpr std::size_t kEnvOffset = 6148;

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The message has no line break, so repeated attempts run together on stderr. The callers pass the
// text in lower case, as the library prints it after folding it for comparison.
std::string unknown(std::string_view text) { return "[Fatal error] Unknown model \"" + std::string(text) + "\""; }

std::string upper(std::string text) {
  // toupper is undefined for negative values other than EOF, hence the cast through unsigned char.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// What three queries saw: the model, the EEPROM text and the MAC text.
std::string describe(int status, std::optional<int> model, const char* eeprom, const char* mac) {
  // A null pointer becomes "-" and an empty text "<>", so a query that stored nothing is told
  // apart from one that stored an empty MAC.
  const auto text = [](const char* t) { return t ? "<" + std::string(t) + ">" : std::string("-"); };
  return "status=" + std::to_string(status) + " model=" + (model ? std::to_string(*model) : "none") +
         " eeprom=" + text(eeprom) + " mac=" + text(mac);
}

std::string observe() {
  // The model and both pointers are preset so that a query that stores nothing can be seen. The
  // status alone does not show it: an unknown model text gives status 0 and still stores no model.
  auto model = kUntouched;
  char* eeprom = nullptr;
  char* mac = nullptr;
  const int status = hl_HPGetModel(&model);
  hl_HPGetModelEEPROM(&eeprom);
  hl_HPGetModelETH_MAC_Address(&mac);
  return describe(status, model == kUntouched ? std::nullopt : std::optional<int>(model), eeprom, mac);
}

// A recognised model comes with both texts; otherwise the queries store nothing.
std::string observed(int status, int model, const std::string& eeprom = "", const std::string& mac = "") {
  // The status is kept even without a model, because it separates the causes: 0 for an unknown
  // text, 4 for no usable hw_rev entry, 3 for an EEPROM that cannot be opened or positioned.
  if (model == kNone) return describe(status, std::nullopt, nullptr, nullptr);
  return describe(status, model, eeprom.c_str(), mac.c_str());
}

hltest::Outcome observe_in_child() {
  return hltest::in_child([] {
    // Only the result goes to stdout; the library's messages stay on stderr and are compared
    // separately.
    std::printf("%s", observe().c_str());
    return 0;
  });
}

// One EEPROM content or fault with what the queries must report. The board is held as a builder,
// so a simulated board exists only while its own case runs.
struct Case {
  const char* name;
  sim::BoardBuilder board;
  int status;
  int model;
  // Expected with the letter case stored in the EEPROM: only the comparison with the known texts
  // ignores case.
  std::string eeprom_text;
  std::string mac;
  // Written by each of the three queries while no model is recognised.
  std::string message;
};

TEST(Detection, ReadsTheModelAndMacFromTheEnvironmentBlock) {
  // The three lengths straddle the limit: 17 and 18 characters are kept, and 19 leave the MAC
  // empty without spoiling the model.
  const std::string mac17 = "00:26:32:f0:12:ab";
  const std::string mac18 = mac17 + "c";
  const std::string mac19 = mac18 + "d";
  // The same kind of limit for hw_rev: 253 characters are still read and reported as an unknown
  // model, while 254 make the entry count as absent, with status 4 and no message.
  const std::string text253(253, 'A');
  const std::string text254(254, 'A');
  // 21 characters, a NUL and 998 fillers make 1020 bytes, all the space before the factory zone.
  // The complete first entry must count although the run after it has no end of its own.
  const std::string terminated_then_run = std::string("hw_rev=brisca_kd_v1.0") + '\0' + std::string(998, 'x');
  // The last entry has no NUL on purpose. The case that uses it also cuts the file right after
  // this text, so the MAC is incomplete and must be dropped while the finished hw_rev entry still
  // counts.
  const std::string cut_mac = std::string("hw_rev=brisca_kd_v1.2") + '\0' + "ethaddr=" + kDefaultMac;
  // A padding entry that puts the NUL of the hw_rev entry after it on the block's
  // last byte (1023), or one byte past the block. The block's last four bytes are
  // the first four of the factory calibration zone, and are written there.
  const auto padded_hw_rev = [](std::size_t pad) {
    // With 997 fillers the first entry takes 4 + 997 + 1 = 1002 bytes, and the 21 characters of
    // hw_rev put its NUL at 1023. One filler more moves that NUL to 1024, outside the block, and
    // the entry no longer counts.
    const auto all = bytes("pad=" + std::string(pad, 'x') + '\0' + "hw_rev=brisca_kd_v1.1" + '\0');
    constexpr std::size_t kBeforeFactoryZone = 7168 - kEnvOffset;
    return std::move(sim::board()
                         .env_bytes({all.begin(), all.begin() + kBeforeFactoryZone})
                         .eeprom_bytes(7168, {all.begin() + kBeforeFactoryZone, all.end()}));
  };
  // Entries are read in order up to an empty one, and a later valid value replaces an earlier one;
  // a later empty or overlong value does not. The 1.2, 1.2a, 1.2b group guards against matching by
  // prefix, which would take 1.2a for 1.2. The read limit of 7 requires short reads to be
  // continued until the block is complete.
  const std::vector<Case> cases{
      {"capital letters", sim::board().model("BRISCA_KA_V1.1"), 0, 2, "BRISCA_KA_V1.1", kDefaultMac, ""},
      {"mixed case", sim::board().model("Brisca_KD_FX"), 0, 14, "Brisca_KD_FX", kDefaultMac, ""},
      {"the kf alias", sim::board().model("brisca_kf_v1.0"), 0, 1, "brisca_kf_v1.0", kDefaultMac, ""},
      {"1.2 is matched whole", sim::board().model("brisca_kd_v1.2"), 0, 13, "brisca_kd_v1.2", kDefaultMac, ""},
      {"1.2a after 1.2", sim::board().model("brisca_kd_v1.2a"), 0, 15, "brisca_kd_v1.2a", kDefaultMac, ""},
      {"1.2b after 1.2a", sim::board().model("brisca_kd_v1.2b"), 0, 16, "brisca_kd_v1.2b", kDefaultMac, ""},
      {"fx after 1.2b", sim::board().model("brisca_kd_fx"), 0, 14, "brisca_kd_fx", kDefaultMac, ""},
      {"unknown text", sim::board().model("Brisca_ZZ_v9.9"), 0, kNone, "", "", unknown("brisca_zz_v9.9")},
      {"a trailing blank makes another text", sim::board().model("brisca_ka_v1.1 "), 0, kNone, "", "",
       unknown("brisca_ka_v1.1 ")},
      {"a format text is printed as it stands", sim::board().model("%s%n%x%s"), 0, kNone, "", "",
       unknown("%s%n%x%s")},
      {"bytes above 0x7F stay as they are", sim::board().model("BRISCA_\xC9\xFF"), 0, kNone, "", "",
       unknown("brisca_\xC9\xFF")},
      {"the value runs from the first equals sign", sim::board().env_entries({"hw_rev=brisca_ka_v1.1=x"}), 0, kNone,
       "", "", unknown("brisca_ka_v1.1=x")},
      {"empty value", sim::board().env_entries({"hw_rev=", std::string("ethaddr=") + kDefaultMac}), 4, kNone, "", "",
       ""},
      {"no hw_rev entry", sim::board().env_entries({std::string("ethaddr=") + kDefaultMac}), 4, kNone, "", "", ""},
      {"no equals sign", sim::board().env_entries({"hw_rev", std::string("ethaddr=") + kDefaultMac}), 4, kNone, "",
       "", ""},
      {"an entry without equals sign is skipped",
       sim::board().env_entries({"hw_rev brisca_kd_v1.0", "hw_rev=brisca_kd_v1.1"}), 0, 12, "brisca_kd_v1.1", "", ""},
      {"a key that only begins with hw_rev",
       sim::board().env_entries({"hw_rev=brisca_kd_v1.1", "hw_rev_x=brisca_ka_v1.0", "hw_re=brisca_kb_v1.0"}), 0, 12,
       "brisca_kd_v1.1", "", ""},
      {"the key in capitals", sim::board().env_entries({"HW_REV=brisca_ka_v1.1"}), 4, kNone, "", "", ""},
      {"other keys are ignored",
       sim::board().env_entries({"bootdelay=3", "hw_rev=brisca_kd_v1.0", "ethaddr2=00:00:00:00:00:01"}), 0, 11,
       "brisca_kd_v1.0", "", ""},
      {"hw_rev of 253 characters", sim::board().model(text253), 0, kNone, "", "", unknown(std::string(253, 'a'))},
      {"hw_rev of 254 characters", sim::board().model(text254), 4, kNone, "", "", ""},
      {"ethaddr of 17 characters", sim::board().model("brisca_ka_v1.0").mac(mac17), 0, 1, "brisca_ka_v1.0", mac17,
       ""},
      {"ethaddr of 18 characters", sim::board().model("brisca_ka_v1.0").mac(mac18), 0, 1, "brisca_ka_v1.0", mac18,
       ""},
      {"ethaddr of 19 characters", sim::board().model("brisca_ka_v1.0").mac(mac19), 0, 1, "brisca_ka_v1.0", "", ""},
      {"the later hw_rev wins", sim::board().env_entries({"hw_rev=brisca_ka_v1.0", "hw_rev=brisca_kd_v1.1"}), 0, 12,
       "brisca_kd_v1.1", "", ""},
      {"a later empty hw_rev keeps the earlier", sim::board().env_entries({"hw_rev=brisca_kd_v1.1", "hw_rev="}), 0,
       12, "brisca_kd_v1.1", "", ""},
      {"a later overlong hw_rev keeps the earlier",
       sim::board().env_entries({"hw_rev=brisca_kd_v1.1", "hw_rev=" + text254}), 0, 12, "brisca_kd_v1.1", "", ""},
      {"the later ethaddr wins", sim::board().env_entries({"ethaddr=aa", "hw_rev=brisca_kd_v1.1", "ethaddr=bb"}), 0,
       12, "brisca_kd_v1.1", "bb", ""},
      {"a later overlong ethaddr keeps the earlier",
       sim::board().env_entries({"ethaddr=aa", "ethaddr=" + mac19, "hw_rev=brisca_kd_v1.1"}), 0, 12,
       "brisca_kd_v1.1", "aa", ""},
      {"entries after the empty entry",
       sim::board().env_entries({std::string("ethaddr=") + kDefaultMac, "", "hw_rev=brisca_ka_v1.1"}), 4, kNone, "",
       "", ""},
      {"the file ends inside the hw_rev entry",
       sim::board().env_bytes(bytes("hw_rev=brisca_kd_v1.2a")).eeprom_size(kEnvOffset + 22), 4, kNone, "", "", ""},
      {"the file ends inside the ethaddr entry",
       sim::board().env_bytes(bytes(cut_mac)).eeprom_size(kEnvOffset + cut_mac.size()), 0, 13, "brisca_kd_v1.2", "",
       ""},
      {"an unterminated run fills the rest of the block", sim::board().env_bytes(bytes(terminated_then_run)), 0, 11,
       "brisca_kd_v1.0", "", ""},
      {"an entry ending on the block's last byte", padded_hw_rev(997), 0, 12, "brisca_kd_v1.1", "", ""},
      {"an entry ending one byte past the block", padded_hw_rev(998), 4, kNone, "", "", ""},
      {"a block without any NUL", sim::board().env_bytes(bytes("hw_rev=brisca_kd_v1.0" + std::string(999, 'x'))), 4,
       kNone, "", "", ""},
      {"the file is shorter than 6148 bytes", sim::board().eeprom_size(6000), 4, kNone, "", "", ""},
      {"the file ends where the block begins", sim::board().eeprom_size(kEnvOffset), 4, kNone, "", "", ""},
      {"reads deliver a few bytes at a time", sim::board().model("brisca_kc_v1.1").fault("eeprom read limit=7"), 0, 4,
       "brisca_kc_v1.1", kDefaultMac, ""},
      {"the read fails", sim::board().model("brisca_kc_v1.1").fault("eeprom read errno=5"), 4, kNone, "", "", ""},
      {"no EEPROM file", sim::board().no_eeprom(), 3, kNone, "", "", "[hp_cmn_Init] Error open eeprom: 2\n"},
      {"opening is refused", sim::board().fault("eeprom open errno=13"), 3, kNone, "", "",
       "[hp_cmn_Init] Error open eeprom: 13\n"},
      {"positioning fails", sim::board().fault("eeprom seek errno=22"), 3, kNone, "", "",
       "[hp_cmn_Init] Error open eeprom\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases are const, so each is built from a copy. The board stays in a named variable to
    // the end of the pass and so outlives the child that reads it.
    auto builder = c.board;
    auto board = builder.build();
    const auto child = observe_in_child();
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.out, observed(c.status, c.model, c.eeprom_text, c.mac));
    // observe() makes three queries, and without a recognised model each one detects anew and
    // writes the message again. A recognised model must leave stderr empty.
    EXPECT_EQ(child.err, c.model == kNone ? c.message + c.message + c.message : "");
  }
}

TEST(Detection, EveryKnownTextSelectsItsModelInAnyLetterCase) {
  for (const auto& known : tables::model_texts()) {
    // Both spellings must give the same model, while the reported EEPROM text keeps the spelling
    // that was stored.
    for (const std::string& text : {known.text, upper(known.text)}) {
      SCOPED_TRACE(text);
      auto board = sim::board().model(text).mac("02:00:00:00:00:01").build();
      const auto child = observe_in_child();
      EXPECT_EQ(child.out, observed(0, known.model, text, "02:00:00:00:00:01"));
      EXPECT_EQ(child.err, "");
    }
  }
}

// Once recognised, the profile is kept: a changed EEPROM, or one that can no
// longer be opened, is not looked at again.
TEST(Detection, KeepsTheRecognisedProfileWithoutReadingTheEepromAgain) {
  auto board = sim::board().model("BRISCA_KD_v1.2").mac("00:26:32:aa:bb:cc").build();
  const auto child = hltest::in_child([&board] {
    const std::string first = observe();
    // The first NUL ends the entry, and the second forms the empty entry that ends the list, so
    // remains of the longer former block behind it are not read.
    std::vector<std::uint8_t> other = bytes(std::string("hw_rev=brisca_ka_v1.0") + '\0' + '\0');
    board.write_eeprom(kEnvOffset, other);
    const std::string after_change = observe();
    // Added only after the second observation, so that the changed content and the failing open
    // are tested apart.
    board.add_fault("eeprom open errno=2");
    const std::string after_fault = observe();
    const bool present = hl_HPIsFastDAC_PresentOrDefault();
    std::printf("%s\n%s\n%s\n%d", first.c_str(), after_change.c_str(), after_fault.c_str(), present);
    return 0;
  });
  const std::string kd = observed(0, 13, "BRISCA_KD_v1.2", "00:26:32:aa:bb:cc");
  EXPECT_EQ(child.out, kd + "\n" + kd + "\n" + kd + "\n1");
  // This shows that the file was not opened again: with the fault in place, another attempt would
  // have written an open error here.
  EXPECT_EQ(child.err, "");
}

// The model-0 answers while the EEPROM cannot be read are not kept: the next
// query detects again and finds the board's own model.
TEST(Detection, TheFallBackToModelZeroIsNotKept) {
  // This board has four fast inputs and no fast DAC, where model 0 answers two inputs and a DAC.
  // Both answers therefore change once detection succeeds, and a kept fallback would show in
  // either.
  auto board = sim::board().model("brisca_ka_z7020_4ch_v1.2").fault("eeprom open errno=2").build();
  const auto child = hltest::in_child([&board] {
    const bool dac_while_failing = hl_HPIsFastDAC_PresentOrDefault();
    const unsigned inputs_while_failing = hl_HPGetFastADCChannelsCountOrDefault();
    // The two queries after this must come before observe(), so that they have to trigger the new
    // detection themselves.
    board.clear_faults();
    const bool dac = hl_HPIsFastDAC_PresentOrDefault();
    const unsigned inputs = hl_HPGetFastADCChannelsCountOrDefault();
    std::printf("%d %u / %d %u / %s", dac_while_failing, inputs_while_failing, dac, inputs, observe().c_str());
    return 0;
  });
  EXPECT_EQ(child.out, "1 2 / 0 4 / " + observed(0, 9, "brisca_ka_z7020_4ch_v1.2", kDefaultMac));
  // Two messages for the two queries made under the fault: the first failure is not remembered,
  // and the fallback does not hide it.
  EXPECT_EQ(child.err, "[hp_cmn_Init] Error open eeprom: 2\n[hp_cmn_Init] Error open eeprom: 2\n");
}

TEST(Detection, AnUnknownModelIsRetriedUntilTheEepromNamesAKnownOne) {
  auto board = sim::board().model("brisca_zz").build();
  const auto child = hltest::in_child([&board] {
    const std::string before = observe();
    // This happens in the same process as the failed observation, so any trace that the unknown
    // model left behind would still be present for the next query.
    board.write_eeprom(kEnvOffset, bytes(std::string("hw_rev=brisca_kd_v1.2b") + '\0' + '\0'));
    std::printf("%s / %s", before.c_str(), observe().c_str());
    return 0;
  });
  // The MAC is expected to be empty: the new block ends after hw_rev, and the address read along
  // with the unknown model must not be carried over.
  EXPECT_EQ(child.out, observed(0, kNone) + " / " + observed(0, 16, "brisca_kd_v1.2b"));
  // All three messages come from the first observation; the second recognises the model at its
  // first query and writes nothing.
  EXPECT_EQ(child.err, unknown("brisca_zz") + unknown("brisca_zz") + unknown("brisca_zz"));
}

TEST(Detection, LowerCasesOnlyTheAsciiCapitals) {
  std::string all;
  // Starts at 1 because a zero byte would end the C string and leave the bytes after it untested.
  for (int byte = 1; byte < 256; ++byte) all += static_cast<char>(byte);
  std::string text = all;
  convertToLowerCase(text.data());
  ASSERT_EQ(text.size(), all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto byte = static_cast<unsigned char>(all[i]);
    // Written as plain ASCII arithmetic and not with tolower, so the expectation does not depend
    // on the locale: 'A' to 'Z' move by 32, and other bytes, those above 0x7F included, stay as
    // they are.
    const char want = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : all[i];
    EXPECT_EQ(text[i], want) << "byte " << unsigned(byte);
  }
}

}  // namespace
