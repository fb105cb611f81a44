// libFuzzer target for the wire readers: every record's entry point gets the
// same bytes. A JsonConversionError is the expected answer to junk; anything
// else (a crash, a sanitizer report, another exception) is a finding.

#include "models/wire_model.h"

#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

template<typename T>
void convert(const boost::json::value &value)
{
    try {
        (void)json_utils::recordFromValue<T>(value);
    } catch (const JsonConversionError &) { }
    try {
        (void)json_utils::recordListFromValue<T>(value);
    } catch (const JsonConversionError &) { }
}

// The scalar rules on every value of the document, with the number text
// checked to read back to the same double.
void scalars(const boost::json::value &value)
{
    (void)json_utils::toStr(&value);
    (void)json_utils::toInt(&value);
    (void)json_utils::toDate(&value);
    (void)json_utils::toFlag(&value);
    (void)json_utils::toEnum(&value, kMessageTypes, MessageType::text);
    if (value.is_double() && std::isfinite(value.get_double())) {
        bool ok = false;
        if (json_utils::numberText(value.get_double()).toDouble(&ok) != value.get_double() || !ok)
            std::abort();
    }
    if (value.is_array()) {
        for (const auto &element : value.get_array())
            scalars(element);
    } else if (value.is_object()) {
        for (const auto &member : value.get_object())
            scalars(member.value());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    // The text readers on the raw bytes as text.
    const QString text = QString::fromUtf8(bytes);
    (void)json_utils::parseIsoDateTime(text);
    (void)json_utils::parseInteger(text);

    try {
        (void)json_utils::recordFromBytes<MessageDto>(bytes);
    } catch (const JsonConversionError &) { }

    boost::json::value value;
    try {
        value = json_utils::parseJson(bytes);
    } catch (const JsonConversionError &) {
        return 0;
    }
    convert<AttachmentDto>(value);
    convert<ReactionSummaryDto>(value);
    convert<MessageDto>(value);
    convert<ReactionDto>(value);
    convert<MemberDto>(value);
    convert<ConversationDto>(value);
    convert<ContactDto>(value);
    convert<DivisionGroup>(value);
    convert<DepartmentGroup>(value);
    convert<SourceTypeDto>(value);
    scalars(value);
    return 0;
}
