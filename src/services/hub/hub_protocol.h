#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/object.hpp>
#include <boost/json/parser.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_stack.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// A member of an event's first argument, read without building the
// argument's object.
struct ObjectMember
{
    std::string_view key;
    boost::json::value value;
};

// An invocation record whose first argument is an object, read member by
// member: the record's tree (envelope, argument list, the argument's object
// and its key index) is never built; only the members' values are, nested
// objects and arrays included. Everything lives in the reader's arena, as a
// message from read() does.
struct ObjectEvent
{
    // Keys and target may point into the record text: the event is only
    // valid while the record is.
    std::string_view target; // as sent
    // The first argument's members in the order sent; a key sent twice is
    // listed twice and the later one counts, as in a parsed object.
    std::span<const ObjectMember> members;
};

// Sorts members into slots by key, later members overriding earlier ones;
// slots of keys that were not sent stay nullptr.
template<std::size_t N>
std::array<const boost::json::value *, N> memberSlots(
    std::span<const ObjectMember> members, int (*keyIndex)(std::string_view key))
{
    std::array<const boost::json::value *, N> slots {};
    for (const ObjectMember &member : members) {
        const int slot = keyIndex(member.key);
        if (slot >= 0 && std::size_t(slot) < N)
            slots[std::size_t(slot)] = &member.value;
    }
    return slots;
}

class ObjectEventScanner;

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
    ~MessageReader();
    MessageReader(const MessageReader &) = delete;
    MessageReader &operator=(const MessageReader &) = delete;

    // The record as a message, or absent for anything else (truncated or
    // invalid JSON, a non-object, a missing or non-integer type), which the
    // connection drops.
    std::optional<Message> read(std::string_view record);

    // The record as an invocation of a wanted target whose first argument is
    // an object, read without its tree; absent for anything else, which
    // read() then takes: another type, a target `wanted` refuses (asked once,
    // as soon as the target is known), no arguments, a first argument of
    // another kind, the type, target or argument list sent twice, malformed
    // JSON. Stops early where it can, so a record of another kind costs
    // little before read() handles it. The event lives like a message from
    // read().
    std::optional<ObjectEvent> readObjectEvent(
        std::string_view record, const std::function<bool(std::string_view target)> &wanted);

    // Set by the caller while a message it read is still in use.
    bool inUse = false;

private:
    // A typical event tree fits in the first block; larger ones borrow more
    // from the heap until the next read.
    static constexpr std::size_t kFirstBlock = 16 * 1024;
    std::unique_ptr<unsigned char[]> m_firstBlock;
    boost::json::monotonic_resource m_arena;
    boost::json::parser m_parser;
    // The streaming reader behind readObjectEvent, made on first use.
    std::unique_ptr<ObjectEventScanner> m_scanner;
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
