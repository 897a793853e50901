// The trigger files of the LED-class LEDs. Like the kernel's, a read lists "none"
// and every trigger with the active one in brackets, and a write selects a trigger
// by name (one trailing newline allowed) or refuses an unknown name with EINVAL at
// the write itself. The state file leds/<led>/trigger holds the active name; a
// board without it has no such LED. The configuration key "led.triggers" replaces
// the list of triggers the kernel offers.
#include "device.h"
#include "state/periph_files.h"
#include "state/state.h"
#include "state/text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace sim {

namespace {

struct Led {
  const char* path;
  const char* name;
};

// The path is compared whole; the name picks the state file under leds/.
constexpr std::array<Led, 2> kLeds{{
    {"/sys/devices/platform/led-system/leds/led8/trigger", "led8"},
    {"/sys/devices/soc0/led-system-red/leds/led9/trigger", "led9"},
}};

// Leaves out "none", which listing() puts in front and write() accepts on its own.
constexpr const char* kDefaultTriggers =
    "kbd-scrolllock kbd-numlock kbd-capslock kbd-kanalock kbd-shiftlock kbd-altgrlock kbd-ctrllock kbd-altlock "
    "kbd-shiftllock kbd-shiftrlock kbd-ctrlllock kbd-ctrlrlock mmc0 timer oneshot heartbeat backlight gpio cpu "
    "cpu0 cpu1 default-on transient flash torch panic netdev";

// Made by open() for each descriptor, which is what lets the other methods cast file.data to it.
// The text is the listing as it stood at open, so a read done in pieces stays consistent.
struct TriggerFile : FileData {
  std::string state_file;
  std::string text;
  std::size_t position = 0;
};

std::vector<std::string> triggers() {
  const std::string list = State::get().config("led.triggers").value_or(kDefaultTriggers);
  std::vector<std::string> names;
  for (const auto name : split_words(list, " ")) names.emplace_back(name);
  return names;
}

// Without this, a state file ending in a newline would match no trigger name in listing().
std::string trim(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The active trigger; nullopt for a board without this LED.
std::optional<std::string> read_active(const std::string& path) {
  auto text = files::read_file(path);
  if (text) *text = trim(*text);
  return text;
}

// With "timer" active and the triggers "timer cpu" the result is "none [timer] cpu" and a newline.
// An empty active name counts as "none"; a name outside the list leaves nothing in brackets.
std::string listing(const std::string& active) {
  std::string text = active == "none" || active.empty() ? "[none]" : "none";
  for (const auto& name : triggers()) text += name == active ? " [" + name + "]" : " " + name;
  return text + "\n";
}

class LedTriggerDevice : public Device {
 public:
  const char* name() const override { return "led"; }
  bool handles(std::string_view path) const override {
    return std::any_of(kLeds.begin(), kLeds.end(), [&](const Led& led) { return path == led.path; });
  }

  int open(std::string_view path, int flags) override {
    // The path must be one that handles() accepts, as the entry found is used directly.
    const auto led = std::find_if(kLeds.begin(), kLeds.end(), [&](const Led& l) { return path == l.path; });
    auto file = std::make_unique<TriggerFile>();
    file->state_file = State::get().path(files::led_trigger_file(led->name));
    const auto active = read_active(file->state_file);
    if (!active) return refuse(ENOENT);
    file->text = listing(*active);
    return adopt(placeholder_fd(), *this, path, flags, std::move(file));
  }

  ssize_t read(OpenFile& file, void* buffer, std::size_t count) override {
    auto& trigger = static_cast<TriggerFile&>(*file.data);
    // The descriptor is only a placeholder, so the access mode has to be checked here against the
    // flags given at open.
    if ((file.flags & O_ACCMODE) == O_WRONLY) return refuse(EBADF);
    // A seek may have gone past the end, where the unsigned subtraction would wrap. With 20 bytes
    // of text and position 15, a read of 10 returns 5 and the next returns 0, the end of file.
    const std::size_t left = trigger.position < trigger.text.size() ? trigger.text.size() - trigger.position : 0;
    const std::size_t n = std::min(count, left);
    std::memcpy(buffer, trigger.text.data() + trigger.position, n);
    trigger.position += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(OpenFile& file, const void* buffer, std::size_t count) override {
    auto& trigger = static_cast<TriggerFile&>(*file.data);
    if ((file.flags & O_ACCMODE) == O_RDONLY) return refuse(EBADF);
    std::string wanted(static_cast<const char*>(buffer), count);
    if (!wanted.empty() && wanted.back() == '\n') wanted.pop_back();
    const auto known = triggers();
    // The check comes before the state file is opened, because O_TRUNC would already have erased
    // the active name. An empty name is refused too, unlike "none".
    if (wanted != "none" && std::find(known.begin(), known.end(), wanted) == known.end()) return refuse(EINVAL);
    // Without O_CREAT, a state file that has vanished since open gives EIO rather than being made
    // anew.
    const int fd = ::open(trigger.state_file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return refuse(EIO);
    const ssize_t n = ::write(fd, wanted.data(), wanted.size());
    ::close(fd);
    if (n != static_cast<ssize_t>(wanted.size())) return refuse(EIO);
    // Counts the dropped newline as written: "timer" with a newline stores 5 bytes and returns 6,
    // so the caller sees no short write to continue.
    return static_cast<ssize_t>(count);
  }

  off_t seek(OpenFile& file, off_t offset, int whence) override {
    auto& trigger = static_cast<TriggerFile&>(*file.data);
    off_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<off_t>(trigger.position);
    else if (whence == SEEK_END) base = static_cast<off_t>(trigger.text.size());
    else if (whence != SEEK_SET) return refuse(EINVAL);
    // Only a position before the start is refused; one beyond the end is kept, and read() then
    // returns 0.
    if (base + offset < 0) return refuse(EINVAL);
    trigger.position = static_cast<std::size_t>(base + offset);
    return static_cast<off_t>(trigger.position);
  }

  int ioctl(OpenFile&, unsigned long, void*) override { return refuse(ENOTTY); }
};

}  // namespace

Device& led_trigger_device() {
  static LedTriggerDevice device;
  return device;
}

}  // namespace sim
