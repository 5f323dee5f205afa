#pragma once

// The text a failure is reported with, in the error box and in the runtime's last word.

#include <exception>

#include <QString>

namespace appkit {

// The message of any failure, for the guard of the handlers and for the runtime's
// last word alike: the one place that tells the kinds of failure apart.
QString MessageOf(const std::exception_ptr& failure);

}  // namespace appkit
