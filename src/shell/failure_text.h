#pragma once

// The texts a failure is reported with: its message, the error box's text, and the
// messages of the failures the application object raises itself. UTF-8 throughout.

#include <exception>
#include <string>
#include <string_view>

namespace wl::shell {

// The message of a failure whose kind carries none.
inline constexpr const char* kUnknownFailure = "Unknown failure";
// The runtime's last word when the program is ended without a failure in flight.
inline constexpr const char* kAbnormalTermination = "Abnormal termination";

// The message of any failure, for the guard of the handlers and for the runtime's last
// word alike: the one place that tells the kinds of failure apart. A calculation's
// failure keeps its whole message, which may hold any bytes, NUL included.
std::string FailureMessage(const std::exception_ptr& failure);

// The error box's text for a message: the message with a full stop appended unless it
// is empty or ends with one, two line breaks, then the two answers' lines. Every line
// break, those inside the message too (CR LF, a lone LF or a lone CR), is CR LF.
std::string BoxText(std::string_view message);

// The failure of building a form of a class that has no stored layout, while forms
// must have one.
std::string MissingLayoutMessage(std::string_view className);

}  // namespace wl::shell
