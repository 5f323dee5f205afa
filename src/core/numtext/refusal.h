#pragma once

// The failure of a conversion that refuses its text: the text exactly as the caller
// passed it, in straight double quotes, then what it is not.

#include <string>
#include <string_view>

#include "failure.h"

namespace wl::numtext_detail {

[[noreturn]] inline void RefuseText(std::string_view text, std::string_view isNot) {
    std::string message;
    message.reserve(text.size() + isNot.size() + 2);
    message += '"';
    message.append(text.data(), text.size());
    message += '"';
    message.append(isNot.data(), isNot.size());
    throw Failure(message);
}

}  // namespace wl::numtext_detail
