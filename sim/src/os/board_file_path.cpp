// Files the board keeps at fixed paths live below the state directory, under
// "root" and the path as the board names it: simulated runs, of one suite or of
// several at once, never meet on the machine's own /tmp, and the rename of a
// temporary file made beside the name stays on one file system.
#include "hl_platform.h"

#include "state/state.h"

#include <sys/stat.h>

namespace platform {

std::string board_file_path(const char* path) {
  const std::string root = sim::State::get().path("root");
  const std::string local = root + (path[0] == '/' ? "" : "/") + path;
  // A folder that cannot be made shows when the file is made there.
  for (auto slash = local.find('/', root.size()); slash != std::string::npos; slash = local.find('/', slash + 1)) {
    ::mkdir(local.substr(0, slash).c_str(), 0755);
  }
  return local;
}

}  // namespace platform
