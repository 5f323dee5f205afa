#pragma once

#include <stdexcept>
#include <string>

namespace wl {

// A failure of a conversion or of the calculation: an exception that carries the
// message the user sees (without the lines the error box adds around it). The
// message may hold any bytes, NUL included, so use Message() rather than what().
class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& message) : std::runtime_error(message), message_(message) {}
    const std::string& Message() const noexcept { return message_; }

private:
    std::string message_;
};

inline constexpr const char* kOverflowMessage = "Floating point overflow";
inline constexpr const char* kInvalidOperationMessage = "Invalid floating point operation";

}  // namespace wl
