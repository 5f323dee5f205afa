/*
 * Builds the texts of failures: an exception becomes a message, and a message becomes the error
 * box's text with uniform line breaks and the two answers explained.
 */
#include "failure_text.h"

#include "failure.h"

namespace wl::shell {

namespace {

constexpr std::string_view kLineBreak = "\r\n";

}  // namespace

std::string FailureMessage(const std::exception_ptr& failure) {
    // Rethrowing lets the catch clauses sort the failure by type; the pointer must not be null.
    try {
        std::rethrow_exception(failure);
    } catch (const wl::Failure& e) {
        return e.Message();
    } catch (const std::exception& e) {
        // Taken as a C string, so this message stops at its first NUL.
        return e.what();
    } catch (...) {
        return kUnknownFailure;
    }
}

std::string BoxText(std::string_view message) {
    std::string text;
    // The fixed text needs at most 84 bytes; the rest leaves room for line breaks that grow.
    text.reserve(message.size() + 96);
    for (size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        if (c == '\r') {
            text += kLineBreak;
            // Skips the LF of a pair, so "a\r\nb" gets one break, not two.
            if (i + 1 < message.size() && message[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            text += kLineBreak;
        } else {
            text += c;
        }
    }
    if (!message.empty() && message.back() != '.') text += '.';
    text += kLineBreak;
    text += kLineBreak;
    text += "Press OK to ignore and risk data corruption.";
    text += kLineBreak;
    text += "Press Cancel to kill the program.";
    return text;
}

std::string MissingLayoutMessage(std::string_view className) {
    std::string message = "Form resource ";
    message += className;
    message += " not found. For resourceless forms CreateNew constructor must be used. "
               "See the global variable RequireDerivedFormResource.";
    return message;
}

}  // namespace wl::shell
