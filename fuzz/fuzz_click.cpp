// Fuzz target: the whole click. Byte 0 is the decimal separator, byte 1 the
// thousands separator; the rest holds the texts of Edit1, Edit2, Edit3 and Edit4 in
// this order, separated by ";" (the last one takes the rest, semicolons included;
// missing ones are empty).
//
// Checks: a failure has one of the messages of the calculation, and a refused text
// is the first refused one in the order Edit1, Edit4, Edit3, Edit2 (a level beyond
// the double range failing at its store, before the next text is read); an invalid
// operation happens exactly when an hour meets a NaN, or an infinite level with a
// rise of zero or less; an overflow only where the level can grow; the label
// texts have their fixed parts around the texts as typed and are valid UTF-8
// whenever the inputs and separators are; and, for a small number of hours, the
// click agrees with the one that steps every hour and with the same hours worked
// out in this machine's x87 unit.

#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "calc/water_level.h"
#include "fuzz_support.h"
#include "oracle.h"
#include "numtext/numtext.h"

namespace {

using wl::fuzz::Escaped;
using wl::fuzz::IsValidUtf8;

// Hours up to which the click is also stepped hour by hour.
constexpr int32_t kSteppedHours = 5000;

const std::string kOverflow = wl::kOverflowMessage;
const std::string kInvalid = wl::kInvalidOperationMessage;
const std::string kAbove = " ч уровень превысит ";
const std::string kMetre = " м";
const std::string kReaches = " ч уровень составит ";
const std::string kMetres = " метров";

std::string Show(const std::optional<std::string>& text) { return text ? "\"" + Escaped(*text) + "\"" : "(none)"; }

std::string Show(const wl::ClickResult& r) {
    return "Label10 " + Show(r.levelText) + ", Label12 " + Show(r.thresholdText) + ", failure " + Show(r.failure);
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The number at the start of a Label12 text, which must be CountToText of it.
std::optional<int64_t> LeadingCount(const std::string& label, size_t length) {
    const std::string digits = label.substr(0, length);
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    int64_t v = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v > INT32_MAX || wl::CountToText(static_cast<int32_t>(v)) != digits) return std::nullopt;
    return v;
}

// What the conversions and stores before the hours give: a failure's message, or
// the four values.
struct Prepared {
    std::optional<std::string> failure;
    double H = 0, K = 0;
    int32_t N = 0, P = 0;
};

Prepared Prepare(const wl::ClickInput& in, const wl::NumberFormat& format) {
    Prepared p;
    auto level = [&](const std::string& text, double& out) {
        try {
            wl::FpFlags flags;
            out = wl::ToDouble(wl::TextToLevel(text, format), flags);
            if (flags.overflow) p.failure = kOverflow;
            if (flags.invalid) p.failure = kInvalid;
        } catch (const wl::Failure& f) {
            p.failure = f.Message();
        }
        return !p.failure;
    };
    auto count = [&](const std::string& text, int32_t& out) {
        try {
            out = wl::TextToCount(text);
        } catch (const wl::Failure& f) {
            p.failure = f.Message();
        }
        return !p.failure;
    };
    (void)(level(in.level, p.H) && level(in.threshold, p.K) && count(in.hours, p.N) && count(in.rise, p.P));
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const wl::NumberFormat format{static_cast<char>(data[0]), static_cast<char>(data[1])};
    const std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::string texts[4];
    size_t from = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t to = i < 3 ? rest.find(';', from) : std::string::npos;
        if (from > rest.size()) break;
        texts[i] = rest.substr(from, to == std::string::npos ? std::string::npos : to - from);
        from = to == std::string::npos ? rest.size() + 1 : to + 1;
    }
    const wl::ClickInput input{texts[0], texts[1], texts[2], texts[3]};

    const wl::ClickResult result = wl::CalculateClick(input, format);
    const auto where = [&] {
        return "click \"" + Escaped(input.level) + "\"; \"" + Escaped(input.rise) + "\"; \"" + Escaped(input.hours) +
               "\"; \"" + Escaped(input.threshold) + "\", separators \"" + Escaped(std::string(1, format.DecimalSeparator)) +
               "\" \"" + Escaped(std::string(1, format.ThousandSeparator)) + "\": " + Show(result);
    };

    const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    if (IsValidUtf8(input.level) && IsValidUtf8(input.rise) && IsValidUtf8(input.hours) &&
        IsValidUtf8(input.threshold) && ascii(format.DecimalSeparator) && ascii(format.ThousandSeparator)) {
        WL_FUZZ_CHECK(!result.levelText || IsValidUtf8(*result.levelText), where());
        WL_FUZZ_CHECK(!result.thresholdText || IsValidUtf8(*result.thresholdText), where());
        WL_FUZZ_CHECK(!result.failure || IsValidUtf8(*result.failure), where());
    }
    WL_FUZZ_CHECK(!result.levelText || EndsWith(*result.levelText, kMetres), where());
    WL_FUZZ_CHECK(!result.thresholdText || EndsWith(*result.thresholdText, kMetre), where());

    const Prepared p = Prepare(input, format);
    if (p.failure) {
        // A refused text or a level beyond the double range: nothing is written.
        WL_FUZZ_CHECK(result.failure == p.failure, where() + "; expected failure " + Escaped(*p.failure));
        WL_FUZZ_CHECK(!result.levelText && !result.thresholdText, where());
        return 0;
    }
    const bool invalid =
        p.N >= 1 && (std::isnan(p.H) || std::isnan(p.K) || (std::isinf(p.H) && p.P <= 0));
    const std::string thresholdEnd = kAbove + input.threshold + kMetre;
    if (result.thresholdText) {
        // The first hour above the threshold, of those completed, or 0.
        WL_FUZZ_CHECK(EndsWith(*result.thresholdText, thresholdEnd), where());
        const auto J = LeadingCount(*result.thresholdText, result.thresholdText->size() - thresholdEnd.size());
        WL_FUZZ_CHECK(J && *J <= p.N, where());
    }
    if (result.failure) {
        WL_FUZZ_CHECK(*result.failure == kOverflow || *result.failure == kInvalid, where());
        WL_FUZZ_CHECK(!result.levelText, where());
        if (*result.failure == kInvalid) {
            WL_FUZZ_CHECK(invalid && !result.thresholdText, where() + "; an invalid operation where none can be");
        } else {
            WL_FUZZ_CHECK(!invalid && p.N >= 1 && std::isfinite(p.H) && p.H != 0 && (p.P > 0 || p.P < -200),
                          where() + "; an overflow where the level cannot grow");
        }
    } else {
        WL_FUZZ_CHECK(!invalid, where() + "; no failure where an invalid operation must be");
        WL_FUZZ_CHECK(result.levelText, where());
        const std::string& label10 = *result.levelText;
        const std::string start = input.hours + kReaches;
        WL_FUZZ_CHECK(label10.compare(0, start.size(), start) == 0 && label10.size() >= start.size() + kMetres.size(),
                      where());
        if (p.N < 1) {
            WL_FUZZ_CHECK(!result.thresholdText, where() + "; no hour, yet Label12 written");
            WL_FUZZ_CHECK(label10 == start + wl::LevelToText(p.H, 2, format) + kMetres, where());
        } else {
            WL_FUZZ_CHECK(result.thresholdText, where());
        }
    }

    if (p.N >= 1 && p.N <= kSteppedHours) {
        const wl::ClickResult stepped = wl::CalculateClick(input, format, {.everyHour = true});
        WL_FUZZ_CHECK(stepped.levelText == result.levelText && stepped.thresholdText == result.thresholdText &&
                          stepped.failure == result.failure,
                      where() + "; stepped: " + Show(stepped));
    }

    // The same hours in this machine's x87 unit, which rounds each operation to a
    // 64-bit significand and raises the invalid-operation and overflow exceptions.
    if (wl::test::kX87LongDouble && p.N >= 1 && p.N <= kSteppedHours) {
        wl::ClickResult x87;
        double H = p.H;
        int32_t J = 0;
        for (int32_t I = 1; I <= p.N; ++I) {
            double next;
            const int raised = wl::test::X87Hour(H, p.P, next);
            if (raised & FE_INVALID) {
                x87.failure = kInvalid;
                break;
            }
            if (raised & FE_OVERFLOW) {
                x87.failure = kOverflow;
                break;
            }
            H = next;
            if (std::isnan(H) || std::isnan(p.K)) {   // the ordered comparison fails
                x87.failure = kInvalid;
                break;
            }
            if (H > p.K && J == 0) J = I;
            x87.thresholdText = wl::ThresholdText(J, input.threshold);
        }
        if (!x87.failure) x87.levelText = wl::LevelText(input.hours, H, format);
        WL_FUZZ_CHECK(x87.levelText == result.levelText && x87.thresholdText == result.thresholdText &&
                          x87.failure == result.failure,
                      where() + "; x87: " + Show(x87));
    }
    return 0;
}
