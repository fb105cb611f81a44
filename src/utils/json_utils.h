#pragma once

// Tolerant reading of the server's JSON.
//
// Scalar fields never fail: a missing key, a null or a value of another type
// falls back as each rule says. Structure is strict: a list key that does not
// hold an array of objects, or an object key that holds something else, makes
// the whole conversion fail.
//
// Errors: every failure (malformed JSON, wrong structure) is thrown as
// `JsonConversionError`, whose what() names the offending key. Nothing else is
// thrown by these readers, apart from std::bad_alloc.
//
// The functions take `const boost::json::value *` so that "missing" (nullptr)
// and "null" can both be passed; `obj.if_contains("key")` gives exactly that.

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>
#include <array>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// A server answer or hub argument that cannot be turned into our records.
class JsonConversionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

namespace json_utils {

// The nesting limit of parseJson. Our deepest record (directory: list of
// departments, of divisions, of people) needs 6 levels; anything near the
// limit is junk, and the limit keeps recursion bounded everywhere after it.
inline constexpr std::size_t kMaxDepth = 32;

// Parses raw bytes (a response body) as one JSON document. Integers stay
// integers and fractions stay fractions; an integer too large for 64 bits
// becomes a fraction instead of failing. Throws JsonConversionError when the
// bytes are not well-formed JSON (invalid UTF-8 included) or nest too deep.
// The value lives in `storage` (the default heap when none is given).
boost::json::value parseJson(QByteArrayView bytes, boost::json::storage_ptr storage = {});

// "object", "array", "string", "number", "true/false" or "null", for errors.
std::string_view kindName(const boost::json::value &value);

// The text form of any JSON value: strings as they are, 5 as "5", 5.0 as
// "5.0", true as "true", null as "null", arrays and objects as compact JSON.
QString textForm(const boost::json::value &value);

// The text form of a fractional number: the shortest decimal that reads back
// to the same double, ".0" after whole numbers, exponent form outside
// [1e-6, 1e21) ("1e+21", "1e-7").
QString numberText(double value);

// Decimal integer text with optional sign and surrounding white space; absent
// when it is anything else or does not fit in 64 bits.
std::optional<qint64> parseInteger(QStringView text);

// An ISO 8601 instant with the microseconds QDateTime cannot hold.
struct PreciseDateTime
{
    QDateTime dateTime; // local time, millisecond precision
    int extraMicros = 0; // microseconds beyond dateTime's millisecond, 0..999
};

// "2024-05-01T08:30:00.123456Z", "2024-05-01 08:30", "2024-05-01T08:30:00+07:00",
// "20240501T083000", "2024-05-01". A zone ("Z" or an offset) fixes the
// instant; without one the text is local time. Digits beyond the sixth of a
// fraction are dropped. Absent when the text is not such a date-time.
std::optional<PreciseDateTime> parseIsoDateTime(QStringView text);

// Compact JSON text of a value we built (request bodies, hub arguments);
// object keys keep their insertion order.
QByteArray compactText(const boost::json::value &value);

// null or missing → empty; anything else → textForm.
QString toStr(const boost::json::value *value);
// null or missing → absent; a number → truncated toward zero (clamped to 64
// bits); anything else → its text form through parseInteger.
std::optional<qint64> toInt(const boost::json::value *value);
// null, missing or empty text → absent; else the text form as an ISO 8601
// date-time in local time, absent when it does not parse.
std::optional<QDateTime> toDate(const boost::json::value *value);
std::optional<PreciseDateTime> toPreciseDate(const boost::json::value *value);
// True only for the JSON literal true.
bool toFlag(const boost::json::value *value);
// null or missing → absent; anything else → textForm.
std::optional<QString> toOptionalStr(const boost::json::value *value);

// toInt of the value as a 0-based index into `values`; `fallback` when absent
// or out of range.
template<typename E, std::size_t N>
E toEnum(const boost::json::value *value, const std::array<E, N> &values, E fallback)
{
    const auto index = toInt(value);
    if (!index || *index < 0 || std::size_t(*index) >= N)
        return fallback;
    return values[std::size_t(*index)];
}

// toInt narrowed to int (clamped), `fallback` when absent.
int toIntOr(const boost::json::value *value, int fallback);

// Key-based shorthands: field(o, "key") is o.if_contains("key").
inline const boost::json::value *field(const boost::json::object &object, std::string_view key)
{
    return object.if_contains(key);
}

// True when the key is missing or holds null.
inline bool isAbsent(const boost::json::value *value)
{
    return value == nullptr || value->is_null();
}

// The value as an object, or JsonConversionError naming `what`.
const boost::json::object &requireObject(const boost::json::value &value, std::string_view what);

// The object under `key`, nullptr when missing or null, JsonConversionError
// when it is anything else.
const boost::json::object *optionalObject(const boost::json::object &object, std::string_view key);

// The array under a list key, nullptr when missing or null; JsonConversionError
// when it is not an array or one of its elements is not an object.
const boost::json::array *arrayOfObjects(const boost::json::value *value, std::string_view key);

// Runs `convert` and prefixes any JsonConversionError with `context`, so an
// error deep in a list says where it happened ("[3].lastMessage: ...").
template<typename F>
auto withContext(std::string_view context, F &&convert) -> decltype(convert())
{
    try {
        return convert();
    } catch (const JsonConversionError &error) {
        throw JsonConversionError(std::string(context) + ": " + error.what());
    }
}

// Converts each element of a list key with T::fromJson; missing or null → empty.
template<typename T>
QList<T> listOf(const boost::json::value *value, std::string_view key)
{
    QList<T> result;
    const boost::json::array *array = arrayOfObjects(value, key);
    if (!array)
        return result;
    result.reserve(qsizetype(array->size()));
    for (std::size_t i = 0; i < array->size(); ++i) {
        // The context text is built only when an element fails.
        try {
            result.append(T::fromJson((*array)[i].get_object()));
        } catch (const JsonConversionError &error) {
            throw JsonConversionError(std::string(key) + '[' + std::to_string(i) + "]: " + error.what());
        }
    }
    return result;
}

// Converts a parsed value that must be an object.
template<typename T>
T recordFromValue(const boost::json::value &value)
{
    return T::fromJson(requireObject(value, "record"));
}

// Converts a parsed value that must be an array of objects.
template<typename T>
QList<T> recordListFromValue(const boost::json::value &value)
{
    if (!value.is_array())
        throw JsonConversionError("expected an array of records, got " + std::string(kindName(value)));
    return listOf<T>(&value, "list");
}

// One step from a response body to a record: parse, then convert. Throws
// JsonConversionError for malformed JSON and for a wrong structure.
// The parsed tree is thrown away after conversion, so it lives in a
// monotonic arena: one allocation pattern instead of one per node.
template<typename T>
T recordFromBytes(QByteArrayView body)
{
    boost::json::monotonic_resource arena;
    return recordFromValue<T>(parseJson(body, &arena));
}

template<typename T>
QList<T> recordListFromBytes(QByteArrayView body)
{
    boost::json::monotonic_resource arena;
    return recordListFromValue<T>(parseJson(body, &arena));
}

} // namespace json_utils
