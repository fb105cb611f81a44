// libFuzzer target for hub records: the streaming reader (member by member,
// no tree) must give the same message as the tree reader for every record it
// accepts. A disagreement, a crash or a sanitizer report is a finding.

#include "models/message_dto.h"
#include "services/hub/hub_protocol.h"
#include "utils/json_utils.h"

#include <QString>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

bool wanted(std::string_view target)
{
    return QString::fromUtf8(target.data(), qsizetype(target.size())).toLower() ==
        QStringLiteral("receivemessage");
}

// Absent: no event; an empty optional inside: the event was dropped.
std::optional<std::optional<MessageDto>> throughTree(
    hub::protocol::MessageReader &reader, std::string_view record)
{
    const auto message = reader.read(record);
    if (!message || message->type != 1)
        return std::nullopt;
    const boost::json::value *target = message->body.if_contains("target");
    const boost::json::value *arguments = message->body.if_contains("arguments");
    if (!target || !target->is_string() || !wanted(target->get_string()) || !arguments ||
        !arguments->is_array() || arguments->get_array().empty())
        return std::nullopt;
    static const boost::json::object empty;
    const boost::json::value &first = arguments->get_array()[0];
    try {
        return std::optional(MessageDto::fromJson(first.is_object() ? first.get_object() : empty));
    } catch (const JsonConversionError &) {
        return std::optional<MessageDto>();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static hub::protocol::MessageReader fastReader;
    static hub::protocol::MessageReader treeReader;
    const std::string_view record(reinterpret_cast<const char *>(data), size);
    const auto event = fastReader.readObjectEvent(record, wanted);
    if (!event)
        return 0;
    std::optional<MessageDto> fast;
    try {
        fast = MessageDto::fromFields(
            hub::protocol::memberSlots<MessageDto::kJsonKeyCount>(event->members, &MessageDto::jsonKeyIndex));
    } catch (const JsonConversionError &) { }
    const auto tree = throughTree(treeReader, record);
    if (!tree || fast.has_value() != tree->has_value())
        std::abort();
    if (fast) {
        // Without a readable time both stamp the time of reading.
        MessageDto a = *fast;
        MessageDto b = **tree;
        if (qAbs(a.sentAt.msecsTo(b.sentAt)) < 10'000 &&
            a.sentAt.msecsTo(QDateTime::currentDateTime()) < 10'000)
            a.sentAt = b.sentAt;
        if (!(a == b))
            std::abort();
    }
    return 0;
}
