#pragma once

#include <stdexcept>
#include <string>

namespace appkit {

// A failure while a form is built from its stored layout.
class FormError : public std::runtime_error {
public:
    explicit FormError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace appkit
