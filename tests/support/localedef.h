// The locales that the tests generate with localedef are read by the C library of
// the test program, which takes compiled locales in its own byte order only;
// localedef writes the byte order of the machine it runs on unless told. A
// big-endian target's tests run on a little-endian machine under an emulator.

#pragma once

#include <bit>
#include <string>

namespace wl::test {

// localedef's option for the test program's own byte order, with a space before it.
inline std::string LocaledefByteOrder() {
    return std::endian::native == std::endian::big ? " --big-endian" : " --little-endian";
}

}  // namespace wl::test
