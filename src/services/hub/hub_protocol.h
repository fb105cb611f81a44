#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/object.hpp>
#include <boost/json/parser.hpp>
#include <memory>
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
    void append(QByteArrayView data);
    // The next complete record without its separator, or absent when the
    // buffer holds only a partial one. The view stays valid until the next
    // call to append, next or clear.
    std::optional<std::string_view> next();
    void clear();
    bool isEmpty() const { return m_pos >= m_size; }

private:
    // Drops what has been consumed and makes room for `more` bytes at the end.
    // The memory is kept from one message to the next.
    char *makeRoom(std::size_t more);

    // A plain block rather than a std::string: text is encoded straight into
    // the free space, which a string would first fill with zeros.
    std::unique_ptr<char[]> m_data;
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;
    std::size_t m_pos = 0;
};

// One record read as a JSON object with an integer "type".
struct Message
{
    int type = 0;
    boost::json::object body;
};

// Reads records one after the other into a scratch arena. A message tree is
// read once and thrown away, so building it in a reused block of memory
// instead of one heap allocation per string, array and object is most of the
// cost of reading an event saved.
//
// A message returned by read() lives in the arena: it and everything copied
// from it with the default copy (which keeps the source's memory) must be gone
// before the next call to read(). Copy with an explicit storage,
// boost::json::value(v, {}), to keep a value longer.
class MessageReader
{
public:
    MessageReader();
    MessageReader(const MessageReader &) = delete;
    MessageReader &operator=(const MessageReader &) = delete;

    // The record as a message, or absent for anything else (truncated or
    // invalid JSON, a non-object, a missing or non-integer type), which the
    // connection drops.
    std::optional<Message> read(std::string_view record);

    // Set by the caller while a message it read is still in use.
    bool inUse = false;

private:
    // A typical event tree fits in the first block; larger ones borrow more
    // from the heap until the next read.
    static constexpr std::size_t kFirstBlock = 16 * 1024;
    std::unique_ptr<unsigned char[]> m_firstBlock;
    boost::json::monotonic_resource m_arena;
    boost::json::parser m_parser;
};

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
