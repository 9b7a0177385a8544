#pragma once
#include <stdexcept>
#include <string>

namespace quenlark {

// A failure that stops the operation at hand. what() is the full message as written to
// standard error: the context, then ": " and the database's own description when there is one.
class Fatal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace quenlark
