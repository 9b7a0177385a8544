/*
 * Names the platform at compile time; anything but macOS and Windows reports "linux".
 */
#include "Platform.hpp"

#include <QtGlobal>

namespace quenlark::shell {

const char* platformName() {
#if defined(Q_OS_MACOS)
    return "darwin";
#elif defined(Q_OS_WIN)
    return "win32";
#else
    return "linux";
#endif
}

}  // namespace quenlark::shell
