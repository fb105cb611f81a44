#pragma once

#include <QString>

namespace number_text {

// The shortest decimal text that reads back to the same double, always with a
// fractional part for whole numbers ("1280.0"), and in exponent form outside
// 1e-6 .. 1e21 ("1e+21", "1e-7"), the way JSON peers print doubles.
QString shortestDouble(double value);

} // namespace number_text
