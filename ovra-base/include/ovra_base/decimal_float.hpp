// The decimal float numeral that YAML scalars and attribute values share.
#pragma once

#include <string_view>

namespace ovra_base {

enum class DecimalFloat {
    Invalid,   // not the grammar
    Finite,    // the value is in the out-parameter
    TooLarge,  // beyond the largest double (its sign is the numeral's)
};

// Reads `s` whole as [sign] (digits [. digits] | . digits) [(e|E) [sign] digits], correctly
// rounded. A numeral too small for a double reads as a zero of its sign, as a correctly rounding
// reader gives; one too large is told apart by its decimal magnitude. Special values (inf, nan)
// are the caller's: their spellings differ by reader.
DecimalFloat read_decimal_float(std::string_view s, double& out) noexcept;

}  // namespace ovra_base
