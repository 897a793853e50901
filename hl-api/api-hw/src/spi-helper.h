#pragma once
// The spidev side of the SPI module: the bus settings and the message set as the
// module keeps them, and the three calls that move them through the device.

#include "hl_hw.h"

#include <cstdint>
#include <memory>

// The recorded bus settings.
struct spi_settings_t {
  uint8_t raw_mode = 0;  // the spidev mode byte as last read from the device
  hl_spi_mode_t mode = HL_SPI_MODE_LISL;
  hl_spi_order_bit_t order_bit = HL_SPI_ORDER_MSB_FIRST;
  int bits_per_word = 0;
  int speed = 0;
  hl_spi_state_t spi_ready = HL_SPI_STATE_NOT_READY;
  hl_spi_cs_mode_t cs_mode = HL_SPI_CS_NORMAL;
};

// One message: optional receive and transmit buffers of `size` bytes each.
struct spi_message_t {
  std::unique_ptr<uint8_t[]> rx_buffer;
  std::unique_ptr<uint8_t[]> tx_buffer;
  uint32_t size = 0;
  bool cs_change = false;
};

// The message set; it owns the array of messages and every buffer in them.
struct spi_data_t {
  std::unique_ptr<spi_message_t[]> messages;
  uint32_t count = 0;
};

// The spidev mode byte of the settings: the clock mode, ready and chip-select bits
// from the record, the other bits as last read from the device.
constexpr uint8_t spi_encode_mode(const spi_settings_t& s) {
  auto byte = static_cast<uint8_t>(((s.raw_mode & ~3u) | static_cast<unsigned>(s.mode)) & 0x7Fu);
  if (s.spi_ready == HL_SPI_STATE_READY) byte |= 0x80u;
  byte = static_cast<uint8_t>((byte & ~0x04u) | (s.cs_mode == HL_SPI_CS_HIGH ? 0x04u : 0u));
  return byte;
}

// The fields of the settings a spidev mode byte gives.
constexpr void spi_decode_mode(uint8_t byte, spi_settings_t& s) {
  s.raw_mode = byte;
  s.mode = static_cast<hl_spi_mode_t>(byte & 3u);
  s.spi_ready = static_cast<hl_spi_state_t>((byte >> 7) & 1u);
  s.cs_mode = static_cast<hl_spi_cs_mode_t>((byte >> 2) & 1u);
}

int read_spi_configuration(int fd, spi_settings_t* settings);
int write_spi_configuration(int fd, const spi_settings_t* settings);
int read_write_spi_buffers(int fd, spi_data_t* data);
