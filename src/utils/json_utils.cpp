/*
 * Converts between JSON trees and Qt values: text, integers, dates and checked containers. The
 * optional-value readers first test for missing or null, then convert by kind, falling back on the
 * text form where a value is not of the expected type. Scalar readers answer a bad value with an
 * absent or default result, while parsing and the container checks throw JsonConversionError. The
 * functions keep no shared state, but returned object and array references point into the caller's
 * tree and last no longer than it does.
 */
#include "utils/json_utils.h"

#include <QTimeZone>
#include <algorithm>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <charconv>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace json_utils {

namespace {

QString fromUtf8(const boost::json::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Appends to one shared string while recursing, so nested containers need no intermediate strings.
// Recursion goes as deep as the value nests, which parseJson bounds with kMaxDepth for trees it
// produced.
void appendTextForm(QString &out, const boost::json::value &value)
{
    switch (value.kind()) {
    case boost::json::kind::null:
        out += u"null"_s;
        break;
    case boost::json::kind::bool_:
        out += value.get_bool() ? u"true"_s : u"false"_s;
        break;
    case boost::json::kind::int64:
        out += QString::number(value.get_int64());
        break;
    case boost::json::kind::uint64:
        out += QString::number(value.get_uint64());
        break;
    case boost::json::kind::double_:
        out += numberText(value.get_double());
        break;
    case boost::json::kind::string: {
        // Nested strings keep their JSON quoting and escapes.
        const std::string quoted = boost::json::serialize(value.get_string());
        out += QString::fromUtf8(quoted.data(), qsizetype(quoted.size()));
        break;
    }
    case boost::json::kind::array: {
        out += u'[';
        bool first = true;
        for (const auto &element : value.get_array()) {
            if (!first)
                out += u',';
            first = false;
            appendTextForm(out, element);
        }
        out += u']';
        break;
    }
    case boost::json::kind::object: {
        out += u'{';
        bool first = true;
        for (const auto &member : value.get_object()) {
            if (!first)
                out += u',';
            first = false;
            // Serializing the key adds its quotes and escapes, so a key holding a quote still
            // gives valid JSON.
            const std::string key = boost::json::serialize(member.key());
            out += QString::fromUtf8(key.data(), qsizetype(key.size()));
            out += u':';
            appendTextForm(out, member.value());
        }
        out += u'}';
        break;
    }
    }
}

// Reads `count` decimal digits at `pos`; -1 when they are not all digits.
int readDigits(QStringView text, qsizetype &pos, int count)
{
    // pos moves only on success, so after a failure it still points at the start of the field.
    if (pos + count > text.size())
        return -1;
    int result = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text[pos + i];
        // An explicit range, since QChar::isDigit also accepts digits of other scripts, for which
        // subtracting '0' gives a wrong value.
        if (c < u'0' || c > u'9')
            return -1;
        result = result * 10 + (c.unicode() - u'0');
    }
    pos += count;
    return result;
}

// The bounds check lets the parsers peek at the end of the text, where the answer is simply false.
bool at(QStringView text, qsizetype pos, QChar c)
{
    return pos < text.size() && text[pos] == c;
}

} // namespace

std::string_view kindName(const boost::json::value &value)
{
    switch (value.kind()) {
    case boost::json::kind::null:
        return "null";
    case boost::json::kind::bool_:
        return "true/false";
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
    case boost::json::kind::double_:
        return "number";
    case boost::json::kind::string:
        return "string";
    case boost::json::kind::array:
        return "array";
    case boost::json::kind::object:
        return "object";
    }
    return "unknown";
}

// The returned tree keeps its nodes in the given storage. A caller that passes a pointer to its
// own arena must keep that arena alive longer than the value.
boost::json::value parseJson(QByteArrayView bytes, boost::json::storage_ptr storage)
{
    boost::json::parse_options options;
    options.max_depth = kMaxDepth;
    boost::system::error_code ec;
    // The error-code overload reports bad input through ec, so it can be rethrown below as the one
    // exception type callers catch.
    boost::json::value value = boost::json::parse(
        boost::json::string_view(bytes.data(), std::size_t(bytes.size())), ec, std::move(storage), options);
    if (ec)
        throw JsonConversionError("malformed JSON: " + ec.message());
    return value;
}

QString numberText(double value)
{
    // NaN and the infinities have no digits or exponent to split, so they must leave before the
    // scientific form is taken apart.
    if (std::isnan(value))
        return u"NaN"_s;
    if (std::isinf(value))
        return value > 0 ? u"Infinity"_s : u"-Infinity"_s;
    // Negative zero compares equal to 0, so its sign has to come from signbit.
    if (value == 0)
        return std::signbit(value) ? u"-0.0"_s : u"0.0"_s;

    // Shortest round-trip digits in scientific form, e.g. "-1.2345e+29".
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view sci(buffer, std::size_t(result.ptr - buffer));

    QString out;
    std::size_t pos = 0;
    if (sci[0] == '-') {
        out += u'-';
        pos = 1;
    }
    // Splits the text into bare digits and an exponent: "-1.2345e+29" gives digits "12345" and
    // exponent 29, the sign being already written.
    const std::size_t e = sci.find('e');
    std::string digits;
    for (std::size_t i = pos; i < e; ++i) {
        if (sci[i] != '.')
            digits += sci[i];
    }
    int exponent = 0;
    // from_chars accepts a leading minus but not a plus, so the plus is stepped over.
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);

    // Place the decimal point the way script engines print numbers: n is the
    // position of the point relative to the first digit.
    const int k = int(digits.size());
    // Scientific form has one digit before the point, hence the 1: 12.5 is "1.25e+01", so n is 2
    // and the point follows the second digit.
    const int n = exponent + 1;
    const QString d = QString::fromLatin1(digits.data(), k);
    // Whole numbers: 1500 has digits "15" and n = 4, so two zeros are padded and ".0" marks it as
    // a fraction type, giving "1500.0".
    if (k <= n && n <= 21) {
        out += d + QString(n - k, u'0') + u".0"_s;
    } else if (0 < n && n <= 21) {
        out += d.left(n) + u'.' + d.mid(n);
    } else if (-6 < n && n <= 0) {
        // Small fractions: 0.00012 has digits "12" and n = -3, so three zeros go between the point
        // and the digits.
        out += u"0."_s + QString(-n, u'0') + d;
    } else {
        // Exponent form for the rest: 1e21 has n = 22 and gives "1e+21"; 1.5e-7 has n = -6 and
        // gives "1.5e-7". A single digit gets no point.
        out += d.left(1);
        if (k > 1)
            out += u'.' + d.mid(1);
        out += u'e' + QString(exponent >= 0 ? u"+"_s : u"-"_s) + QString::number(std::abs(exponent));
    }
    return out;
}

QString textForm(const boost::json::value &value)
{
    // A string at the top level comes back bare, while one inside an array or object goes through
    // appendTextForm and keeps its quotes.
    if (value.is_string())
        return fromUtf8(value.get_string());
    QString out;
    appendTextForm(out, value);
    return out;
}

std::optional<qint64> parseInteger(QStringView text)
{
    text = text.trimmed();
    qsizetype pos = 0;
    bool negative = false;
    if (at(text, 0, u'+') || at(text, 0, u'-')) {
        negative = text[0] == u'-';
        pos = 1;
    }
    // Rejects empty text and a lone sign, which the loop would otherwise read as 0.
    if (pos >= text.size())
        return std::nullopt;
    // Accumulate as a negative number so that the minimum of qint64 fits.
    qint64 result = 0;
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    for (; pos < text.size(); ++pos) {
        const QChar c = text[pos];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Tests before multiplying, because signed overflow is undefined. At -922337203685477580 a
        // next digit 8 passes and gives exactly the minimum, while 9 makes the limit
        // -922337203685477579 and is refused.
        if (result < (min + digit) / 10)
            return std::nullopt;
        result = result * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so "9223372036854775808" is absent although the
        // same digits with a minus are accepted.
        if (result == min)
            return std::nullopt;
        result = -result;
    }
    return result;
}

// Reads left to right with pos as the shared cursor: date, optional time, optional zone. Each step
// moves pos past what it used, and the final check demands that nothing is left over.
std::optional<PreciseDateTime> parseIsoDateTime(QStringView text)
{
    qsizetype pos = 0;
    const int year = readDigits(text, pos, 4);
    if (year < 0)
        return std::nullopt;
    // A dash after the year selects the dashed date form, which then requires the second dash too.
    const bool extended = at(text, pos, u'-');
    if (extended)
        ++pos;
    const int month = readDigits(text, pos, 2);
    if (extended && !at(text, pos++, u'-'))
        return std::nullopt;
    const int day = readDigits(text, pos, 2);
    const QDate date(year, month, day);
    // A failed read leaves -1 in month or day and is caught here, together with impossible dates
    // such as 30 February.
    if (month < 0 || day < 0 || !date.isValid())
        return std::nullopt;

    int hour = 0, minute = 0, second = 0, micros = 0;
    if (at(text, pos, u'T') || at(text, pos, u't') || at(text, pos, u' ')) {
        ++pos;
        hour = readDigits(text, pos, 2);
        if (hour < 0)
            return std::nullopt;
        // The character after the hour decides the style of the time on its own, whatever the date
        // used, so "20240501T08:30" is accepted.
        const bool colons = at(text, pos, u':');
        // Returns true with pos unmoved when the part is absent, and false when it starts but is
        // malformed. Callers compare pos to tell an absent part from one that was read.
        auto readPart = [&](int &part) {
            const qsizetype start = pos;
            if (colons) {
                if (!at(text, pos, u':'))
                    return true; // the part is optional
                ++pos;
            } else if (!(pos < text.size() && text[pos].isDigit())) {
                return true;
            }
            part = readDigits(text, pos, 2);
            if (part < 0) {
                pos = start;
                return false;
            }
            return true;
        };
        const qsizetype beforeMinute = pos;
        if (!readPart(minute))
            return std::nullopt;
        // Seconds are tried only after minutes, and a fraction only after seconds. A fraction
        // straight after the hour is left unread and fails the end check.
        if (pos != beforeMinute) {
            const qsizetype beforeSecond = pos;
            if (!readPart(second))
                return std::nullopt;
            if (pos != beforeSecond && (at(text, pos, u'.') || at(text, pos, u','))) {
                ++pos;
                int digits = 0;
                while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
                    if (digits < 6)
                        micros = micros * 10 + (text[pos].unicode() - u'0');
                    ++digits;
                    ++pos;
                }
                if (digits == 0)
                    return std::nullopt;
                // Scales a short fraction up to microseconds: ".5" leaves micros at 5 after one
                // digit, and five multiplications make it 500000.
                for (int i = digits; i < 6; ++i)
                    micros *= 10;
            }
        }
        // The sign of a failed read was handled above; this checks the upper limits, so 24:00 and
        // a leap second written as :60 are refused.
        if (hour > 23 || minute > 59 || second > 59)
            return std::nullopt;
    }

    // QTime takes whole milliseconds; the remainder is returned separately. A fraction of .123456
    // becomes 123 ms here and 456 extra microseconds. With no time part all fields are zero,
    // meaning midnight.
    const QTime time(hour, minute, second, micros / 1000);
    // Absent means local time, which differs from an offset of 0, meaning UTC.
    std::optional<int> offsetSeconds;
    if (at(text, pos, u'Z') || at(text, pos, u'z')) {
        ++pos;
        offsetSeconds = 0;
    } else if (at(text, pos, u'+') || at(text, pos, u'-')) {
        const int sign = text[pos] == u'-' ? -1 : 1;
        ++pos;
        const int oh = readDigits(text, pos, 2);
        int om = 0;
        if (at(text, pos, u':')) {
            ++pos;
            // Accepts "+07:00", "+0700" and "+07". Without a colon, anything after the hours must
            // be two minute digits.
            om = readDigits(text, pos, 2);
        } else if (pos < text.size()) {
            om = readDigits(text, pos, 2);
        }
        if (oh < 0 || om < 0 || oh > 23 || om > 59)
            return std::nullopt;
        offsetSeconds = sign * (oh * 3600 + om * 60);
    }
    if (pos != text.size())
        return std::nullopt;

    QDateTime result;
    if (offsetSeconds) {
        QDateTime utc(date, time, Qt::UTC);
        // Local time minus its offset is UTC: 08:30 at +07:00 subtracts 25200 seconds and gives
        // 01:30 UTC, which is then shown in the machine's zone.
        if (*offsetSeconds != 0)
            utc = utc.addSecs(-*offsetSeconds);
        result = utc.toLocalTime();
    } else
        result = QDateTime(date, time, Qt::LocalTime);
    if (!result.isValid())
        return std::nullopt;
    return PreciseDateTime {result, micros % 1000};
}

// Missing and empty text look alike in this result; toOptionalStr keeps them apart.
QString toStr(const boost::json::value *value)
{
    if (isAbsent(value))
        return QString();
    return textForm(*value);
}

std::optional<qint64> toInt(const boost::json::value *value)
{
    if (isAbsent(value))
        return std::nullopt;
    switch (value->kind()) {
    case boost::json::kind::int64:
        return value->get_int64();
    case boost::json::kind::uint64: {
        const auto u = value->get_uint64();
        // Values above the qint64 maximum are clamped, since a plain cast would turn them
        // negative.
        return u > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                               : qint64(u);
    }
    case boost::json::kind::double_: {
        // Clamp before converting: out-of-range conversion is undefined, and
        // the parser turns 1e400 into infinity.
        const double d = std::trunc(value->get_double());
        if (std::isnan(d))
            return std::nullopt;
        // This is 2^63, one above the qint64 maximum. The maximum itself has no exact double, so
        // the comparison uses 2^63 with >=.
        if (d >= 9223372036854775808.0)
            return std::numeric_limits<qint64>::max();
        if (d <= -9223372036854775808.0)
            return std::numeric_limits<qint64>::min();
        return qint64(d);
    }
    case boost::json::kind::string:
        // Text is stricter than numbers: "5.0" is absent though the number 5.0 gives 5, and digits
        // too large for 64 bits are absent instead of clamped.
        return parseInteger(fromUtf8(value->get_string()));
    default:
        // true/false and containers have text forms that never read as integers.
        return std::nullopt;
    }
}

int toIntOr(const boost::json::value *value, int fallback)
{
    const auto n = toInt(value);
    if (!n)
        return fallback;
    // Clamping keeps the narrowing from wrapping: 3000000000 becomes 2147483647. The fallback is
    // for absent values, not for large ones.
    return int(std::clamp<qint64>(*n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::optional<PreciseDateTime> toPreciseDate(const boost::json::value *value)
{
    if (isAbsent(value))
        return std::nullopt;
    // Numbers go through their text too, so the integer 20240501 reads as 1 May 2024, while
    // 20240501.0 fails on its trailing ".0".
    if (!value->is_string())
        return parseIsoDateTime(textForm(*value));
    const boost::json::string &text = value->get_string();
    if (text.empty())
        return std::nullopt;
    // Dates are short ASCII text, read from a copy on the stack: every message
    // carries one, and a QString for it would be an allocation each time.
    constexpr std::size_t kShort = 64;
    if (text.size() <= kShort) {
        char16_t wide[kShort];
        bool ascii = true;
        for (std::size_t i = 0; i < text.size() && ascii; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            // One byte equals one UTF-16 unit only below 0x80. A higher byte belongs to a
            // multi-byte sequence, so the copy stops and the full UTF-8 decoding below takes over.
            ascii = c < 0x80;
            wide[i] = c;
        }
        // The view covers just the filled part of the buffer. The parsed result holds values and
        // no view, so it may outlive the buffer.
        if (ascii)
            return parseIsoDateTime(QStringView(wide, qsizetype(text.size())));
    }
    return parseIsoDateTime(fromUtf8(text));
}

std::optional<QDateTime> toDate(const boost::json::value *value)
{
    // Uses the same parsing as toPreciseDate and drops the extra microseconds, so both agree on
    // which texts are dates.
    if (auto precise = toPreciseDate(value))
        return precise->dateTime;
    return std::nullopt;
}

bool toFlag(const boost::json::value *value)
{
    // Strict on purpose of type: the number 1 and the string "true" both give false.
    return value && value->is_bool() && value->get_bool();
}

std::optional<QString> toOptionalStr(const boost::json::value *value)
{
    if (isAbsent(value))
        return std::nullopt;
    return textForm(*value);
}

const boost::json::object &requireObject(const boost::json::value &value, std::string_view what)
{
    if (!value.is_object())
        throw JsonConversionError(
            std::string(what) + " must be an object, got " + std::string(kindName(value)));
    // A reference into the caller's value, so that value must outlive its use.
    return value.get_object();
}

const boost::json::object *optionalObject(const boost::json::object &object, std::string_view key)
{
    const boost::json::value *value = object.if_contains(key);
    if (isAbsent(value))
        return nullptr;
    return &requireObject(*value, '"' + std::string(key) + '"');
}

const boost::json::array *arrayOfObjects(const boost::json::value *value, std::string_view key)
{
    if (isAbsent(value))
        return nullptr;
    if (!value->is_array()) {
        throw JsonConversionError(
            '"' + std::string(key) + "\" must be an array of objects, got " + std::string(kindName(*value)));
    }
    const boost::json::array &array = value->get_array();
    // Checks all elements before returning, so listOf can call get_object on each one without
    // meeting another kind. The index goes into the message, as in "items"[3] must be an object,
    // got null.
    for (std::size_t i = 0; i < array.size(); ++i) {
        if (!array[i].is_object()) {
            throw JsonConversionError('"' + std::string(key) + "\"[" + std::to_string(i) +
                "] must be an object, got " + std::string(kindName(array[i])));
        }
    }
    return &array;
}

QByteArray compactText(const boost::json::value &value)
{
    const std::string text = boost::json::serialize(value);
    // Makes a deep copy, which is needed because the serialized string dies on return.
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace json_utils
