#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <array>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/object.hpp>
#include <boost/json/parser.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_stack.hpp>
#include <cstring>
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
//
// Only the unfinished record at the end of what arrived is kept: records
// that arrive whole are handed out straight from the caller's bytes, and
// every byte is searched for a separator once, however the text is sliced.
// A record longer than the limit is refused (a server that never ends one
// would otherwise take all our memory), and a buffer that grew for a large
// record lets its memory go once that record has been handed out.
class RecordBuffer
{
public:
    // Hub events are small; the largest record we take is far above any of them.
    static constexpr std::size_t kDefaultMaxRecordSize = 16 * 1024 * 1024;
    // Memory kept between records for the next unfinished one.
    static constexpr std::size_t kKeptCapacity = 1024 * 1024;

    explicit RecordBuffer(std::size_t maxRecordSize = kDefaultMaxRecordSize)
        : m_maxRecordSize(maxRecordSize)
    { }

    enum class Outcome {
        Done, // every byte was taken
        Stopped, // `onRecord` asked to stop; the buffer was not touched since
        TooLarge, // a record passed the limit; what was buffered is dropped
    };

    // Takes the next bytes and calls `onRecord(std::string_view record)`
    // for every record they complete, in order, without its separator. The
    // view is valid only during the call. `onRecord` returns false to stop at
    // once (it may then have destroyed the buffer: nothing of it is touched
    // after that); the rest of `data` is left unread.
    template<typename OnRecord>
    Outcome append(QByteArrayView data, OnRecord &&onRecord);

    void clear();
    std::size_t maxRecordSize() const { return m_maxRecordSize; }
    // Bytes of the unfinished record held.
    std::size_t size() const { return m_size; }
    // Memory held, at most maxRecordSize().
    std::size_t capacity() const { return m_capacity; }
    // Bytes searched for a separator so far, for tests: each byte is searched once.
    quint64 scannedBytes() const { return m_scanned; }

private:
    // Appends `size` bytes to the unfinished record, growing the block up to
    // the record limit.
    void keep(const char *data, std::size_t size);
    void releaseIfLarge();

    // A plain block rather than a std::string: bytes are copied straight
    // into the free space, which a string would first fill with zeros.
    std::unique_ptr<char[]> m_data;
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;
    const std::size_t m_maxRecordSize;
    quint64 m_scanned = 0;
};

template<typename OnRecord>
RecordBuffer::Outcome RecordBuffer::append(QByteArrayView data, OnRecord &&onRecord)
{
    const char *next = data.constData();
    const char *const end = next + data.size();
    while (next < end) {
        const auto *separator =
            static_cast<const char *>(std::memchr(next, kRecordSeparator, std::size_t(end - next)));
        const auto piece = std::size_t((separator ? separator : end) - next);
        m_scanned += piece + (separator ? 1 : 0);
        // Checked before anything is copied: the unfinished record is all
        // the buffer holds, so it never holds more than the limit.
        if (m_size + piece > m_maxRecordSize) {
            clear();
            return Outcome::TooLarge;
        }
        if (!separator) {
            keep(next, piece);
            return Outcome::Done;
        }
        std::string_view record(next, piece);
        const bool buffered = m_size > 0;
        if (buffered) {
            keep(next, piece);
            record = std::string_view(m_data.get(), m_size);
            // Emptied now, so that a call to clear() or append() from the
            // handler finds a consistent buffer.
            m_size = 0;
        }
        next = separator + 1;
        if (!onRecord(record))
            return Outcome::Stopped;
        if (buffered)
            releaseIfLarge();
    }
    return Outcome::Done;
}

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
