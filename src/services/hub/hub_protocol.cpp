#include "services/hub/hub_protocol.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

namespace hub::protocol {

void RecordBuffer::append(const QByteArray &data)
{
    // Drop what has been consumed before growing, so a long-lived connection
    // does not keep every record it ever received.
    if (m_pos > 0) {
        m_data.remove(0, m_pos);
        m_pos = 0;
    }
    m_data.append(data);
}

std::optional<std::string_view> RecordBuffer::next()
{
    const qsizetype end = m_data.indexOf(kRecordSeparator, m_pos);
    if (end < 0)
        return std::nullopt;
    std::string_view record(m_data.constData() + m_pos, size_t(end - m_pos));
    m_pos = end + 1;
    return record;
}

void RecordBuffer::clear()
{
    m_data.clear();
    m_pos = 0;
}

std::optional<Message> parseMessage(std::string_view record)
{
    boost::system::error_code ec;
    boost::json::value value = boost::json::parse(record, ec);
    if (ec || !value.is_object())
        return std::nullopt;
    boost::json::object &object = value.get_object();
    const boost::json::value *type = object.if_contains("type");
    if (!type)
        return std::nullopt;
    Message message;
    if (type->is_int64())
        message.type = int(type->get_int64());
    else if (type->is_uint64() && type->get_uint64() < 1000)
        message.type = int(type->get_uint64());
    else
        return std::nullopt;
    message.body = std::move(object);
    return message;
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
