#pragma once

namespace quenlark::shell {

// The operating system's name as the pages know it: "darwin", "linux" or "win32".
const char* platformName();

}  // namespace quenlark::shell
