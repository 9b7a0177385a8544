#pragma once
// What this machine is called, as the other machines of a synced folder see it: its host name.
// Read in one place, so the window and the terminal give a device the same name.
#include <string>

namespace quenlark {

// The host name, or "Unnamed machine" when the system gives none.
std::string this_machine_name();

}  // namespace quenlark
