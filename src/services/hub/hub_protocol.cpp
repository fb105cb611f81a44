#include "services/hub/hub_protocol.h"

#include <algorithm>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <cstring>

namespace hub::protocol {

char *RecordBuffer::makeRoom(std::size_t more)
{
    // Drop what has been consumed before growing, so a long-lived connection
    // does not keep every record it ever received.
    if (m_pos > 0) {
        std::memmove(m_data.get(), m_data.get() + m_pos, m_size - m_pos);
        m_size -= m_pos;
        m_pos = 0;
    }
    if (m_size + more > m_capacity) {
        const std::size_t capacity = std::max(m_size + more, 2 * m_capacity);
        auto grown = std::make_unique_for_overwrite<char[]>(capacity);
        if (m_size > 0)
            std::memcpy(grown.get(), m_data.get(), m_size);
        m_data = std::move(grown);
        m_capacity = capacity;
    }
    return m_data.get() + m_size;
}

void RecordBuffer::append(QByteArrayView data)
{
    const auto size = std::size_t(data.size());
    if (size == 0)
        return;
    std::memcpy(makeRoom(size), data.constData(), size);
    m_size += size;
}

std::optional<std::string_view> RecordBuffer::next()
{
    if (m_pos >= m_size)
        return std::nullopt;
    const char *const begin = m_data.get() + m_pos;
    const auto *separator = static_cast<const char *>(std::memchr(begin, kRecordSeparator, m_size - m_pos));
    if (!separator)
        return std::nullopt;
    std::string_view record(begin, std::size_t(separator - begin));
    m_pos += record.size() + 1;
    return record;
}

void RecordBuffer::clear()
{
    // The memory goes too: a dropped connection may have left a large partial record.
    m_data.reset();
    m_capacity = 0;
    m_size = 0;
    m_pos = 0;
}

namespace {

std::optional<Message> toMessage(boost::json::value value)
{
    if (!value.is_object())
        return std::nullopt;
    boost::json::object &object = value.get_object();
    const boost::json::value *type = object.if_contains("type");
    if (!type)
        return std::nullopt;
    int typeNumber = 0;
    if (type->is_int64())
        typeNumber = int(type->get_int64());
    else if (type->is_uint64() && type->get_uint64() < 1000)
        typeNumber = int(type->get_uint64());
    else
        return std::nullopt;
    // Move-constructed, so the body keeps the memory it was parsed into (a
    // move assignment between different memory would copy the whole tree).
    return Message {typeNumber, boost::json::object(std::move(object))};
}

} // namespace

MessageReader::MessageReader()
    : m_firstBlock(new unsigned char[kFirstBlock])
    , m_arena(m_firstBlock.get(), kFirstBlock)
{ }

std::optional<Message> MessageReader::read(std::string_view record)
{
    // Whatever the previous record left in the arena is gone by now.
    m_arena.release();
    m_parser.reset(&m_arena);
    boost::system::error_code ec;
    m_parser.write(record.data(), record.size(), ec);
    if (ec)
        return std::nullopt;
    return toMessage(m_parser.release());
}

HandshakeAnswer parseHandshakeAnswer(std::string_view record)
{
    boost::system::error_code ec;
    const boost::json::value value = boost::json::parse(record, ec);
    if (ec || !value.is_object())
        return {};
    // A hub message (it has a type) where the answer should be is a server
    // that skipped the handshake: not an answer we can accept.
    if (value.get_object().contains("type"))
        return {};
    HandshakeAnswer answer;
    answer.valid = true;
    if (const boost::json::value *error = value.get_object().if_contains("error")) {
        if (error->is_string())
            answer.error =
                QString::fromUtf8(error->get_string().data(), qsizetype(error->get_string().size()));
        else
            answer.error = QStringLiteral("Handshake was rejected");
    }
    return answer;
}

std::optional<QString> stringField(const boost::json::object &body, std::string_view key)
{
    const boost::json::value *field = body.if_contains(key);
    if (!field || !field->is_string())
        return std::nullopt;
    const boost::json::string &text = field->get_string();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string handshakeRequest()
{
    return std::string(R"({"protocol":"json","version":1})") + kRecordSeparator;
}

std::string pingMessage()
{
    return std::string(R"({"type":6})") + kRecordSeparator;
}

std::string invocationMessage(
    const QString &invocationId, const QString &target, const boost::json::array &arguments)
{
    boost::json::object message;
    message["type"] = int(MessageType::Invocation);
    message["invocationId"] = invocationId.toStdString();
    message["target"] = target.toStdString();
    message["arguments"] = arguments;
    std::string text = boost::json::serialize(message);
    text.push_back(kRecordSeparator);
    return text;
}

} // namespace hub::protocol
