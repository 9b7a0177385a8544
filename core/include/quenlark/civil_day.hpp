#pragma once
#include <compare>

namespace quenlark {

// A calendar day: month 1-12. The report's days are London's, written "yyyy-MM-dd" on the wire.
struct CivilDay {
    int year = 0;
    int month = 0;
    int day = 0;
    friend bool operator==(const CivilDay&, const CivilDay&) = default;
    friend auto operator<=>(const CivilDay&, const CivilDay&) = default;
};

}  // namespace quenlark
