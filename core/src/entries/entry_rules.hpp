#pragma once
// The entries area's time rules are public, since the terminal and the importers check with them
// too; this is where the area's own files find them.
#include <quenlark/entry_rules.hpp>
