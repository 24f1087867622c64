// Placeholder until the desktop module exists: the desktop role reports that
// no window can be shown.
#include "shell/desktop.hpp"

namespace shell {

util::Result<int> run_desktop(DesktopHost) {
  return util::fail(
      "the desktop window is not built into this version; set WORKHAND_WEB to use web mode");
}

}  // namespace shell
