// Files the board keeps at fixed paths live below the state directory, under
// "root" and the path as the board names it: simulated runs, of one suite or of
// several at once, never meet on the machine's own /tmp, and the rename of a
// temporary file made beside the name stays on one file system.
#include "hl_platform.h"

#include "state/board_files.h"
#include "state/state.h"

#include <exception>

namespace platform {

std::string board_file_path(const char* path) {
  const sim::State& state = sim::State::get();
  const std::string relative = std::string("root") + (path[0] == '/' ? "" : "/") + path;
  try {
    sim::files::make_folders(state.dir(), relative);
  } catch (const std::exception&) {
    // A folder that cannot be made shows when the file is made there.
  }
  return state.path(relative);
}

}  // namespace platform
