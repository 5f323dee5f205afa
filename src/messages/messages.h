#pragma once

// The program's own messages in the user's language: the catalogue "waterlevel" of GNU
// gettext, chosen by LANGUAGE, LC_ALL, LC_MESSAGES and LANG as every program's is, and
// the English text itself where no catalogue matches (and on Windows, which has no
// gettext). Results that callers compare (the two result lines, the click's failure
// messages, everything --batch writes) are not messages and never pass through here.

#include <initializer_list>
#include <string>
#include <string_view>

namespace wl::messages {

inline constexpr const char* kDomain = "waterlevel";

// Chooses the user's language for the messages, once, at the start of the program:
// only the message and character categories of the C library's global locale are taken
// from the environment. The numbers never depend on the global locale: the core reads
// the separators from LC_NUMERIC through a locale object of its own, and converts
// numbers by its own rules.
void SetUp();

// The message in the user's language, or `english` itself; valid for the whole run.
const char* Translate(const char* english);

// The pattern with each "%s" replaced by the next of `values`, in order, and "%%" by
// "%". The values are taken as they are, never read as patterns themselves.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> values);

}  // namespace wl::messages

// The mark that the catalogue tools (the pot target of po/CMakeLists.txt) look for.
#define _(english) ::wl::messages::Translate(english)
