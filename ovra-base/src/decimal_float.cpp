// The decimal float numeral: its grammar checked by hand, its value read by from_chars.
#include "ovra_base/decimal_float.hpp"

#include <charconv>  // locale-independent, correctly rounded
#include <cmath>
#include <cstddef>
#include <system_error>

#include "ovra_base/ascii.hpp"

namespace ovra_base {

DecimalFloat read_decimal_float(std::string_view s, double& out) noexcept {
    std::size_t k = 0;
    bool negative = false;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) negative = s[k++] == '-';
    const std::size_t int_begin = k;
    while (k < s.size() && is_ascii_digit(s[k])) ++k;
    const std::size_t int_end = k;
    std::size_t frac_begin = k, frac_end = k;
    if (k < s.size() && s[k] == '.') {
        frac_begin = ++k;
        while (k < s.size() && is_ascii_digit(s[k])) ++k;
        frac_end = k;
    }
    if (int_end == int_begin && frac_end == frac_begin) return DecimalFloat::Invalid;
    long long exponent = 0;
    if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
        ++k;
        bool exp_negative = false;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) exp_negative = s[k++] == '-';
        const std::size_t exp_begin = k;
        while (k < s.size() && is_ascii_digit(s[k])) {
            // past any double's range already; stop growing so that the sum below cannot overflow
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (s[k] - '0');
            ++k;
        }
        if (k == exp_begin) return DecimalFloat::Invalid;
        if (exp_negative) exponent = -exponent;
    }
    if (k != s.size()) return DecimalFloat::Invalid;

    // from_chars takes no leading '+'.
    const std::size_t first = (s[0] == '+') ? 1 : 0;
    double value = 0;
    const auto res =
        std::from_chars(s.data() + first, s.data() + s.size(), value, std::chars_format::general);
    if (res.ec == std::errc() && res.ptr == s.data() + s.size()) {
        if (std::isinf(value)) return DecimalFloat::TooLarge;
        out = value;
        return DecimalFloat::Finite;
    }
    if (res.ec != std::errc::result_out_of_range) return DecimalFloat::Invalid;
    // Magnitude: the decimal exponent of the first significant digit, plus one.
    long long magnitude = 0;
    std::size_t p = int_begin;
    while (p < int_end && s[p] == '0') ++p;
    if (p < int_end) {
        magnitude = static_cast<long long>(int_end - p);
    } else {
        std::size_t q = frac_begin;
        while (q < frac_end && s[q] == '0') ++q;
        if (q == frac_end) {  // all zeros cannot be out of range; be safe anyway
            out = negative ? -0.0 : 0.0;
            return DecimalFloat::Finite;
        }
        magnitude = -static_cast<long long>(q - frac_begin);
    }
    if (magnitude + exponent > 0) return DecimalFloat::TooLarge;
    out = negative ? -0.0 : 0.0;
    return DecimalFloat::Finite;
}

}  // namespace ovra_base
