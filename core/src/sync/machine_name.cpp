#include <quenlark/machine_name.hpp>

#include <array>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace quenlark {

std::string this_machine_name() {
    std::string name;
#if defined(_WIN32)
    std::array<char, MAX_COMPUTERNAME_LENGTH + 1> buffer{};
    DWORD size = static_cast<DWORD>(buffer.size());
    if (GetComputerNameA(buffer.data(), &size)) name.assign(buffer.data(), size);
#else
    // POSIX leaves a name that fills the buffer without its terminator; one byte is kept for it.
    std::array<char, 256> buffer{};
    if (gethostname(buffer.data(), buffer.size() - 1) == 0) name = buffer.data();
#endif
    return name.empty() ? "Unnamed machine" : name;
}

}  // namespace quenlark
