#pragma once
// A board file (sysfs attribute, EEPROM, device-tree node) kept as a file of the
// state directory. A board path that names a directory prefix maps every file below it.

#include "device.h"

#include <string>

namespace sim {

class StateFileDevice : public Device {
 public:
  // With `prefix` set, board_path ends in '/' and maps every file below it to the
  // same relative path below state_path.
  StateFileDevice(const char* name, std::string board_path, std::string state_path, bool prefix = false);

  const char* name() const override { return name_; }
  bool handles(std::string_view path) const override;
  int open(std::string_view path, int flags) override;
  // A "read limit=N" fault delivers at most N bytes per read; a "read value=N"
  // fault delivers every byte as N (content changed under the reader).
  ssize_t read(OpenFile& file, void* buffer, std::size_t count) override;

  // The state file behind a board path this device handles.
  std::string state_file(std::string_view path) const;

 private:
  const char* name_;
  std::string board_path_;
  std::string state_path_;
  bool prefix_;
};

}  // namespace sim
