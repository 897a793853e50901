/*
 * Drives one SPI device through a process-wide spidev descriptor. Opening drops any earlier device
 * and message set, then fills the settings record from the device; the setters change that record
 * alone, and spi_SetSettings carries it over. Independently of the descriptor, a caller creates a
 * message set, fills it message by message and passes it to the device with spi_ReadWrite, after
 * which the receive buffers can be fetched. The message functions serialise on one mutex, which is
 * not held while the settings or the descriptor change.
 */
#include "spi.h"

#include "hl_log.h"
#include "hl_platform.h"
#include "spi-helper.h"

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <new>
#include <source_location>

namespace {

constexpr const char* kDevice = "/dev/spidev2.0";

int spi_fd = -1;
spi_settings_t g_settings{};
std::unique_ptr<spi_data_t> g_spi_data;
// Guards the message set; the descriptor and the settings are the callers' to serialise.
std::mutex spi_mutex;

// The settings spi_SetDefaultSettings writes: every spidev mode bit cleared.
constexpr spi_settings_t kDefaults{.raw_mode = 0,
                                   .mode = HL_SPI_MODE_LISL,
                                   .order_bit = HL_SPI_ORDER_MSB_FIRST,
                                   .bits_per_word = 8,
                                   .speed = 50000000,
                                   .spi_ready = HL_SPI_STATE_NOT_READY,
                                   .cs_mode = HL_SPI_CS_NORMAL};

// Refuses a closed device on behalf of the calling function, which the log line names.
bool device_closed(std::source_location caller = std::source_location::current()) {
  if (spi_fd != -1) return false;
  hl_log::error_bare(hl_log::Site("Failed SPI not init", caller));
  return true;
}

// The default argument is evaluated where get_field is called, so a refusal is logged under
// spi_GetMode or its siblings, not under this helper. *out is written only once the device is
// known to be open.
template <typename T>
int get_field(T* out, const T& field, std::source_location caller = std::source_location::current()) {
  if (device_closed(caller)) return HL_HW_ERR_SPI_INIT;
  *out = field;
  return HL_HW_OK;
}

// T is deduced from both arguments, so a setter compiles only while its parameter has exactly the
// type of the recorded field.
template <typename T>
int set_field(T& field, T value, std::source_location caller = std::source_location::current()) {
  if (device_closed(caller)) return HL_HW_ERR_SPI_INIT;
  field = value;
  return HL_HW_OK;
}

// The message at `index` of the set, or null with the status that refuses it.
// Call with spi_mutex held.
spi_message_t* find_message(uint32_t index, int& status) {
  // status is written only on refusal, so callers start it at HL_HW_OK. The returned pointer is
  // good only while the mutex is held, since another thread may replace the set afterwards.
  if (!g_spi_data) {
    status = HL_HW_ERR_SPI_NO_MESSAGE;
    return nullptr;
  }
  if (index >= g_spi_data->count) {
    status = HL_HW_ERR_SPI_INDEX;
    return nullptr;
  }
  return &g_spi_data->messages[index];
}

// The member pointer selects the receive or transmit buffer. A message that has no such buffer
// gives a null *buffer with HL_HW_OK, so callers must test the pointer as well as the status.
int get_buffer(uint32_t index, std::unique_ptr<uint8_t[]> spi_message_t::*which, uint8_t** buffer,
               uint32_t* len) {
  std::lock_guard lock(spi_mutex);
  int status = HL_HW_OK;
  const spi_message_t* message = find_message(index, status);
  if (!message) return status;
  *buffer = (message->*which).get();
  *len = message->size;
  return HL_HW_OK;
}

}  // namespace

int spi_Init() { return spi_InitDevice(kDevice); }

int spi_InitDevice(const char* device) {
  // A close error ends the opening here, but spi_Release has by then set the descriptor to -1, so
  // a repeated call goes on to open the device.
  if (spi_fd != -1 && spi_Release() != HL_HW_OK) return HL_HW_ERR_SPI_INIT;
  // A set can be created with no device open, in which case spi_Release was not called above and
  // the set is still there.
  spi_DestoryMessage();
  spi_fd = platform::open(device, O_RDONLY);
  if (spi_fd < 0) {
    // Other functions compare with -1 exactly, so any negative result is normalised to it.
    spi_fd = -1;
    hl_log::error_bare("Failed to open SPI dev: %s.", device ? device : "(null)");
    return HL_HW_ERR_SPI_INIT;
  }
  return read_spi_configuration(spi_fd, &g_settings);
}

int spi_Release() {
  if (spi_fd != -1) {
    const int closed = platform::close(spi_fd);
    // Linux frees the descriptor even when close reports an error; keeping the
    // number would let a later close hit whatever reuses it.
    spi_fd = -1;
    if (closed != 0) {
      hl_log::error_bare("Failed to close SPI dev.");
      return HL_HW_ERR_SPI_INIT;
    }
  }
  spi_DestoryMessage();
  return HL_HW_OK;
}

int spi_SetDefaultSettings() {
  if (device_closed()) return HL_HW_ERR_SPI_INIT;
  // The record is untouched if the write fails; after a successful write it is read back, so it
  // holds what the device reports rather than kDefaults itself.
  if (const int status = write_spi_configuration(spi_fd, &kDefaults); status != HL_HW_OK) return status;
  return read_spi_configuration(spi_fd, &g_settings);
}

int spi_GetSettings() {
  if (device_closed()) return HL_HW_ERR_SPI_INIT;
  return read_spi_configuration(spi_fd, &g_settings);
}

int spi_SetSettings() {
  if (device_closed()) return HL_HW_ERR_SPI_INIT;
  return write_spi_configuration(spi_fd, &g_settings);
}

int spi_GetMode(hl_spi_mode_t* mode) { return get_field(mode, g_settings.mode); }
int spi_SetMode(hl_spi_mode_t mode) { return set_field(g_settings.mode, mode); }
int spi_GetState(hl_spi_state_t* state) { return get_field(state, g_settings.spi_ready); }
int spi_SetState(hl_spi_state_t state) { return set_field(g_settings.spi_ready, state); }
int spi_GetCSMode(hl_spi_cs_mode_t* mode) { return get_field(mode, g_settings.cs_mode); }
int spi_SetCSMode(hl_spi_cs_mode_t mode) { return set_field(g_settings.cs_mode, mode); }
int spi_GetOrderBit(hl_spi_order_bit_t* order) { return get_field(order, g_settings.order_bit); }
int spi_SetOrderBit(hl_spi_order_bit_t order) { return set_field(g_settings.order_bit, order); }
int spi_GetSpeed(int* speed) { return get_field(speed, g_settings.speed); }
int spi_SetSpeed(int speed) { return set_field(g_settings.speed, speed); }
int spi_GetWordLen(int* len) { return get_field(len, g_settings.bits_per_word); }

int spi_SetWordLen(int len) {
  if (device_closed()) return HL_HW_ERR_SPI_INIT;
  // 7 is the smallest length recorded; 6 is refused and leaves the previous length in place.
  if (len < 7) return HL_HW_ERR_PARAMETER;
  g_settings.bits_per_word = len;
  return HL_HW_OK;
}

int spi_CreateMessage(uint32_t count) {
  // Called before the lock is taken, because it locks the same non-recursive mutex. The old set is
  // therefore gone even if the allocation below fails.
  spi_DestoryMessage();
  std::lock_guard lock(spi_mutex);
  std::unique_ptr<spi_data_t> data(new (std::nothrow) spi_data_t);
  // An array size that would overflow must fail here, not wrap.
  if (data && count < SIZE_MAX / sizeof(spi_message_t)) {
    // The trailing parentheses value-initialise the messages, so their buffers start null. A count
    // of 0 still gives a non-null array: the set exists, and each index into it is refused with
    // HL_HW_ERR_SPI_INDEX.
    data->messages.reset(new (std::nothrow) spi_message_t[count]());
  }
  if (!data || !data->messages) {
    hl_log::error_bare("Can't allocate memory for spi_data_t");
    return HL_HW_ERR_ALLOC;
  }
  data->count = count;
  g_spi_data = std::move(data);
  return HL_HW_OK;
}

int spi_DestoryMessage() {
  std::lock_guard lock(spi_mutex);
  if (!g_spi_data) return HL_HW_ERR_SPI_NO_MESSAGE;
  g_spi_data.reset();
  return HL_HW_OK;
}

int spi_GetMessageLen(uint32_t* count) {
  std::lock_guard lock(spi_mutex);
  if (!g_spi_data) return HL_HW_ERR_SPI_NO_MESSAGE;
  *count = g_spi_data->count;
  return HL_HW_OK;
}

int spi_GetRxBuffer(uint32_t index, uint8_t** buffer, uint32_t* len) {
  return get_buffer(index, &spi_message_t::rx_buffer, buffer, len);
}

int spi_GetTxBuffer(uint32_t index, uint8_t** buffer, uint32_t* len) {
  return get_buffer(index, &spi_message_t::tx_buffer, buffer, len);
}

int spi_GetCSChangeState(uint32_t index, bool* cs_change) {
  std::lock_guard lock(spi_mutex);
  int status = HL_HW_OK;
  const spi_message_t* message = find_message(index, status);
  if (!message) return status;
  *cs_change = message->cs_change;
  return HL_HW_OK;
}

int spi_SetBufferForMessage(uint32_t index, const uint8_t* tx_buffer, bool init_rx_buffer, uint32_t len,
                            bool cs_change) {
  std::lock_guard lock(spi_mutex);
  int status = HL_HW_OK;
  spi_message_t* message = find_message(index, status);
  if (!message) return status;
  // Both buffers are made, and the caller's bytes copied (they may be this very
  // message's transmit buffer), before the message changes: a failure leaves it whole.
  std::unique_ptr<uint8_t[]> rx;
  if (init_rx_buffer) {
    // Zero-filled, while the transmit buffer below is not, because memcpy overwrites all of it.
    rx.reset(new (std::nothrow) uint8_t[len]());
    if (!rx) {
      hl_log::error_bare("Can't allocate memory for rx_buffer");
      return HL_HW_ERR_ALLOC;
    }
  }
  std::unique_ptr<uint8_t[]> tx;
  if (tx_buffer) {
    tx.reset(new (std::nothrow) uint8_t[len]);
    if (!tx) {
      hl_log::error_bare("Can't allocate memory for tx_buffer");
      return HL_HW_ERR_ALLOC;
    }
    std::memcpy(tx.get(), tx_buffer, len);
  }
  // The moves free the message's former buffers, or leave null where none was requested, so
  // pointers handed out earlier for this message end here.
  message->rx_buffer = std::move(rx);
  message->tx_buffer = std::move(tx);
  message->size = len;
  message->cs_change = cs_change;
  return HL_HW_OK;
}

int spi_ReadWrite() {
  if (device_closed()) return HL_HW_ERR_SPI_INIT;
  // Held for the whole transfer, so no other thread can replace or free the buffers while the
  // device uses them.
  std::lock_guard lock(spi_mutex);
  return read_write_spi_buffers(spi_fd, g_spi_data.get());
}
