#pragma once

// The example clicks of the calculation with their expected label texts, read
// with the decimal separator ",". Shared by the library's and the command line's tests.

#include <optional>
#include <string>
#include <vector>

namespace wl::test {

struct ClickCase {
    std::string edit1, edit2, edit3, edit4;
    std::optional<std::string> label12;   // none: the click leaves it unchanged
    std::optional<std::string> label10;
    std::optional<std::string> failure;
    const char* why;
};

inline std::string Above(const std::string& hour, const std::string& threshold) {
    return hour + " ч уровень превысит " + threshold + " м";
}
inline std::string Reaches(const std::string& hours, const std::string& level) {
    return hours + " ч уровень составит " + level + " метров";
}

inline const std::vector<ClickCase>& ClickTable() {
    static const std::vector<ClickCase> table = {
        {"1", "10", "5", "1,5", Above("5", "1,5"), Reaches("5", "1,61"), {}, "levels 1.1 .. 1.61051"},
        {"2", "5", "10", "3", Above("9", "3"), Reaches("10", "3,26"), {}, "first above 3 in hour 9"},
        {"1", "10", "1", "1,1", Above("0", "1,1"), Reaches("1", "1,10"), {}, "level equals the threshold"},
        {"1", "14", "1", "1,14", Above("0", "1,14"), Reaches("1", "1,14"), {}, "level equals the threshold"},
        {"0,5", "14", "1", "0,57", Above("0", "0,57"), Reaches("1", "0,57"), {}, "level equals the threshold"},
        {"0,5", "32", "2", "0,8712", Above("2", "0,8712"), Reaches("2", "0,87"), {}, "one ulp above"},
        {"2", "10", "3", "2,662", Above("3", "2,662"), Reaches("3", "2,66"), {}, "above in hour 3"},
        {"10", "-10", "3", "5", Above("1", "5"), Reaches("3", "7,29"), {}, "falling level"},
        {"1", "100", "3", "100", Above("0", "100"), Reaches("3", "8,00"), {}, "2, 4, 8"},
        {"1", "-100", "1", "0", Above("0", "0"), Reaches("1", "0,00"), {}, "exactly zero"},
        {"1", "10", "0", "2", {}, Reaches("0", "1,00"), {}, "no hour"},
        {"1", "10", "-3", "2", {}, Reaches("-3", "1,00"), {}, "no hour"},
        {" 1", "10", "5", "1,5", Above("5", "1,5"), Reaches("5", "1,61"), {}, "level text trimmed"},
        {"1", "10", " 5", "1,5", Above("5", "1,5"), Reaches(" 5", "1,61"), {}, "hours shown as typed"},
        {"1", "10", "$5", "1,5", Above("5", "1,5"), Reaches("$5", "1,61"), {}, "hours in base 16"},
        {"1e307", "100", "1", "1", Above("1", "1"), Reaches("1", "2,0E+307"), {}, "no overflow"},
        {"1e-320", "10", "3", "0", Above("1", "0"), Reaches("3", "0,00"), {}, "subnormal levels"},
        {"Inf", "10", "3", "1", Above("1", "1"), Reaches("3", "+Inf"), {}, "infinite level"},
        {"NaN", "10", "0", "1", {}, Reaches("0", "Nan"), {}, "no hour, no comparison"},
        // Failures.
        {"x", "y", "z", "w", {}, {}, "\"x\" is an invalid float", "first text refused"},
        {"1", "y", "z", "abc", {}, {}, "\"abc\" is an invalid float", "threshold converted second"},
        {"1", "10", "1,5", "2", {}, {}, "\"1,5\" is an invalid integer", "hours not a count"},
        {"1", "1,5", "1", "2", {}, {}, "\"1,5\" is an invalid integer", "rise not a count"},
        {"1", "y", "z", "2", {}, {}, "\"z\" is an invalid integer", "hours converted before the rise"},
        {"1e400", "10", "5", "1", {}, {}, "Floating point overflow", "level beyond double"},
        {"1", "10", "5", "1e400", {}, {}, "Floating point overflow", "threshold beyond double"},
        {"1e400", "10", "5", "abc", {}, {}, "Floating point overflow", "level stored before threshold read"},
        {"1,89e304", "35", "38", "1", Above("1", "1"), {}, "Floating point overflow", "overflow in hour 31"},
        {"Inf", "0", "1", "1", {}, {}, "Invalid floating point operation", "zero times infinity"},
        {"Inf", "-10", "1", "1", {}, {}, "Invalid floating point operation", "infinity minus infinity"},
        {"NaN", "10", "1", "1", {}, {}, "Invalid floating point operation", "NaN level compared"},
        {"1", "10", "1", "NaN", {}, {}, "Invalid floating point operation", "NaN threshold compared"},
    };
    return table;
}

}  // namespace wl::test
