#pragma once

#include <QByteArray>
#include <QString>
#include <boost/json/object.hpp>
#include <optional>
#include <string>
#include <string_view>

// The JSON hub protocol (version 1) as this client speaks it: records are JSON
// objects each terminated by the record separator 0x1E.
namespace hub::protocol {

inline constexpr char kRecordSeparator = '\x1e';

enum class MessageType : int {
    Invocation = 1,
    StreamItem = 2,
    Completion = 3,
    StreamInvocation = 4,
    CancelInvocation = 5,
    Ping = 6,
    Close = 7,
};

// Collects the text the server sends and hands out complete records. A
// WebSocket message may carry several records and a record may be split
// across messages, so nothing is parsed until its separator has arrived.
class RecordBuffer
{
public:
    void append(const QByteArray &data);
    // The next complete record without its separator, or absent when the
    // buffer holds only a partial one. The view stays valid until the next
    // call to append, next or clear.
    std::optional<std::string_view> next();
    void clear();
    bool isEmpty() const { return m_pos >= m_data.size(); }

private:
    QByteArray m_data;
    qsizetype m_pos = 0;
};

// One record read as a JSON object with an integer "type". Absent for
// anything else (truncated or invalid JSON, a non-object, a missing or
// non-integer type), which the connection drops.
struct Message
{
    int type = 0;
    boost::json::object body;
};
std::optional<Message> parseMessage(std::string_view record);

// The server's answer to the handshake: absent error text on success.
struct HandshakeAnswer
{
    bool valid = false; // false when the record is not a JSON object
    std::optional<QString> error;
};
HandshakeAnswer parseHandshakeAnswer(std::string_view record);

// A string field of a message, absent when missing or not a string.
std::optional<QString> stringField(const boost::json::object &body, std::string_view key);

// Serialised records, separator included.
std::string handshakeRequest();
std::string pingMessage();
std::string invocationMessage(
    const QString &invocationId, const QString &target, const boost::json::array &arguments);

} // namespace hub::protocol
