/*
 * Lets std::to_chars find the shortest digits that read back exactly, then places the decimal
 * point itself according to the exponent. NaN, infinities and zeros return early, and the sign is
 * taken off before the layout and put back at the end.
 */
#include "utils/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace number_text {

QString shortestDouble(double value)
{
    if (std::isnan(value))
        return u"NaN"_s;
    if (std::isinf(value))
        return value > 0 ? u"Infinity"_s : u"-Infinity"_s;
    // Zero must leave here: it is below 1e-6 and would otherwise be laid out in exponent form.
    if (value == 0)
        return std::signbit(value) ? u"-0.0"_s : u"0.0"_s;

    // Shortest round-trip digits and exponent, then laid out by magnitude.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    const bool negative = sci.front() == '-';
    if (negative)
        sci.erase(0, 1);
    // 1280 arrives as "1.28e+03", which splits into the digits "128" and the exponent 3.
    const auto e = sci.find('e');
    std::string digits = sci.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int exponent = std::stoi(sci.substr(e + 1));

    std::string out;
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e21 || magnitude < 1e-6) {
        out = digits.substr(0, 1);
        if (digits.size() > 1)
            out += '.' + digits.substr(1);
        out += 'e';
        out += exponent >= 0 ? '+' : '-';
        out += std::to_string(std::abs(exponent));
    } else if (exponent >= 0) {
        // 1280 needs 4 integer digits and has 3, so one zero is added; 12.5 has the digits "125"
        // and is cut after 2.
        const size_t intDigits = size_t(exponent) + 1;
        if (digits.size() <= intDigits) {
            out = digits + std::string(intDigits - digits.size(), '0') + ".0";
        } else {
            out = digits.substr(0, intDigits) + '.' + digits.substr(intDigits);
        }
    } else {
        out = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    }
    if (negative)
        out.insert(0, 1, '-');
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

} // namespace number_text
