#include "services/hub/hub_protocol.h"

#include <algorithm>
#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <cstring>

namespace hub::protocol {

void RecordBuffer::keep(const char *data, std::size_t size)
{
    if (size == 0)
        return;
    if (m_size + size > m_capacity) {
        // Doubling keeps the copies linear in the record's length; the
        // record limit caps the block.
        const std::size_t capacity = std::min(std::max(m_size + size, 2 * m_capacity), m_maxRecordSize);
        auto grown = std::make_unique_for_overwrite<char[]>(capacity);
        if (m_size > 0)
            std::memcpy(grown.get(), m_data.get(), m_size);
        m_data = std::move(grown);
        m_capacity = capacity;
    }
    std::memcpy(m_data.get() + m_size, data, size);
    m_size += size;
}

void RecordBuffer::releaseIfLarge()
{
    // A small block is kept for the next unfinished record; one grown for a
    // rare large record is not kept for the rest of the connection.
    if (m_size == 0 && m_capacity > kKeptCapacity) {
        m_data.reset();
        m_capacity = 0;
    }
}

void RecordBuffer::clear()
{
    // The memory goes too: a dropped connection may have left a large partial record.
    m_data.reset();
    m_capacity = 0;
    m_size = 0;
}

namespace {

// Hub records are read without checking that their text is valid UTF-8: the
// check is most of the parser's work on text that is mostly non-ASCII, and
// the server only ever sends valid text. Should a bad byte come anyway, it
// becomes U+FFFD where the text is turned into a QString (QString::fromUtf8
// never lets an invalid or overlong sequence through), so the message still
// arrives and is shown safely, rather than being dropped.
boost::json::parse_options hubParseOptions()
{
    boost::json::parse_options options;
    options.allow_invalid_utf8 = true;
    return options;
}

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

// The handler boost::json::basic_parser calls as it walks a record: it
// follows the envelope and keeps the first argument's members, building
// values only for them. Any surprise gives up (an error stops the parser),
// leaving the record to the tree reader, so this never has to reproduce how
// odd records are treated.
class ObjectEventHandler
{
public:
    // Sizes the parser enforces on our behalf: none beyond its own.
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);

    explicit ObjectEventHandler(boost::json::monotonic_resource *arena)
        : m_arena(arena)
        , m_storage(arena)
    { }

    void begin(std::string_view record, const std::function<bool(std::string_view)> *wanted)
    {
        m_record = record;
        m_wanted = wanted;
        m_level = Level::Outside;
        m_envelopeKey = EnvelopeKey::Other;
        m_sawType = m_sawTarget = m_sawArguments = m_targetWanted = m_haveArgument = false;
        m_type = 0;
        m_target = {};
        m_argumentIndex = 0;
        m_skip = 0;
        m_capture = 0;
        m_memberKey = {};
        m_scratch.clear();
        m_members.clear();
    }

    // The event once the parser has read the whole record.
    std::optional<ObjectEvent> event() const
    {
        if (m_level != Level::Finished || !m_sawType || m_type != int(MessageType::Invocation) ||
            !m_targetWanted || !m_haveArgument)
            return std::nullopt;
        return ObjectEvent {m_target, m_members};
    }

    // Values hold memory of the arena: they go before the arena is released.
    void clear() { m_members.clear(); }

    bool on_document_begin(boost::system::error_code &) { return true; }
    bool on_document_end(boost::system::error_code &) { return true; }
    bool on_object_begin(boost::system::error_code &ec) { return open(false, ec); }
    bool on_array_begin(boost::system::error_code &ec) { return open(true, ec); }
    bool on_object_end(std::size_t n, boost::system::error_code &) { return close(false, n); }
    bool on_array_end(std::size_t n, boost::system::error_code &) { return close(true, n); }

    bool on_key_part(boost::json::string_view part, std::size_t, boost::system::error_code &)
    {
        if (m_capture)
            m_stack.push_chars(part);
        else if (!m_skip)
            m_scratch.append(part.data(), part.size());
        return true;
    }

    bool on_key(boost::json::string_view last, std::size_t, boost::system::error_code &ec)
    {
        if (m_skip)
            return true;
        if (m_capture) {
            m_stack.push_key(last);
            return true;
        }
        const std::string_view key = joined(last);
        if (m_level == Level::Argument) {
            m_memberKey = copy(key);
        } else if (m_level == Level::Envelope) {
            // A key sent twice is left to the tree reader, where the later one counts.
            if (key == "type")
                return mark(m_sawType, EnvelopeKey::Type, ec);
            if (key == "target")
                return mark(m_sawTarget, EnvelopeKey::Target, ec);
            if (key == "arguments")
                return mark(m_sawArguments, EnvelopeKey::Arguments, ec);
            m_envelopeKey = EnvelopeKey::Other;
        }
        m_scratch.clear();
        return true;
    }

    bool on_string_part(boost::json::string_view part, std::size_t, boost::system::error_code &)
    {
        return on_key_part(part, 0, m_unused);
    }

    bool on_string(boost::json::string_view last, std::size_t, boost::system::error_code &ec)
    {
        if (m_skip)
            return true;
        if (m_capture) {
            m_stack.push_string(last);
            return true;
        }
        const std::string_view text = joined(last);
        bool ok = true;
        switch (m_level) {
        case Level::Envelope:
            if (m_envelopeKey == EnvelopeKey::Target) {
                m_target = copy(text);
                m_targetWanted = (*m_wanted)(m_target);
                ok = m_targetWanted;
            } else {
                ok = m_envelopeKey == EnvelopeKey::Other;
            }
            break;
        case Level::Argument:
            m_members.push_back({m_memberKey, boost::json::value(text, m_storage)});
            break;
        default:
            ok = scalarElsewhere();
            break;
        }
        m_scratch.clear();
        return ok || giveUp(ec);
    }

    bool on_number_part(boost::json::string_view, boost::system::error_code &) { return true; }

    bool on_int64(std::int64_t number, boost::json::string_view, boost::system::error_code &ec)
    {
        if (m_capture)
            m_stack.push_int64(number);
        else if (!m_skip && m_level == Level::Envelope && m_envelopeKey == EnvelopeKey::Type) {
            // Only an invocation is read here; any other type (pings,
            // completions) stops at once and goes to the tree reader.
            m_type = number == int(MessageType::Invocation) ? int(number) : -1;
            return m_type > 0 || giveUp(ec);
        }
        return m_skip || m_capture || scalar(boost::json::value(number), ec);
    }

    bool on_uint64(std::uint64_t number, boost::json::string_view, boost::system::error_code &ec)
    {
        // Only integers beyond the signed range come here: never a type we read.
        if (m_capture)
            m_stack.push_uint64(number);
        return m_skip || m_capture || scalar(boost::json::value(number), ec);
    }

    bool on_double(double number, boost::json::string_view, boost::system::error_code &ec)
    {
        if (m_capture)
            m_stack.push_double(number);
        return m_skip || m_capture || scalar(boost::json::value(number), ec);
    }

    bool on_bool(bool flag, boost::system::error_code &ec)
    {
        if (m_capture)
            m_stack.push_bool(flag);
        return m_skip || m_capture || scalar(boost::json::value(flag), ec);
    }

    bool on_null(boost::system::error_code &ec)
    {
        if (m_capture)
            m_stack.push_null();
        return m_skip || m_capture || scalar(boost::json::value(nullptr), ec);
    }

    // Comments are not allowed by the parser's options, so these never run.
    bool on_comment_part(boost::json::string_view, boost::system::error_code &) { return true; }
    bool on_comment(boost::json::string_view, boost::system::error_code &) { return true; }

private:
    enum class Level {
        Outside, // before the record's object
        Envelope, // the record's object: type, target, arguments, ...
        Arguments, // the argument list
        Argument, // the first argument's object
        Finished, // after the record's object
    };
    enum class EnvelopeKey { Other, Type, Target, Arguments };

    bool giveUp(boost::system::error_code &ec)
    {
        ec = boost::system::errc::make_error_code(boost::system::errc::operation_canceled);
        return false;
    }

    bool mark(bool &seen, EnvelopeKey key, boost::system::error_code &ec)
    {
        m_scratch.clear();
        if (seen)
            return giveUp(ec);
        seen = true;
        m_envelopeKey = key;
        return true;
    }

    // The whole text of a key or string that may have come in parts.
    std::string_view joined(boost::json::string_view last)
    {
        if (m_scratch.empty())
            return {last.data(), last.size()};
        m_scratch.append(last.data(), last.size());
        return m_scratch;
    }

    // Text that outlives the callback: a key or string without escapes is
    // handed over as a view into the record, which outlives the event;
    // anything else sits in the parser's scratch space and is copied.
    std::string_view copy(std::string_view text)
    {
        if (text.empty())
            return {};
        const std::less_equal<const char *> notAfter;
        if (notAfter(m_record.data(), text.data()) &&
            notAfter(text.data() + text.size(), m_record.data() + m_record.size()))
            return text;
        auto *data = static_cast<char *>(m_arena->allocate(text.size(), 1));
        std::memcpy(data, text.data(), text.size());
        return {data, text.size()};
    }

    // A number, true, false or null outside any captured value.
    bool scalar(boost::json::value value, boost::system::error_code &ec)
    {
        if (m_level == Level::Argument) {
            m_members.push_back({m_memberKey, std::move(value)});
            return true;
        }
        if (m_level == Level::Envelope)
            return m_envelopeKey == EnvelopeKey::Other || giveUp(ec);
        return scalarElsewhere() || giveUp(ec);
    }

    // A scalar that is not a member of the first argument: fine as a later
    // argument, a surprise anywhere else.
    bool scalarElsewhere()
    {
        if (m_level != Level::Arguments || m_argumentIndex == 0)
            return false;
        ++m_argumentIndex;
        return true;
    }

    bool open(bool array, boost::system::error_code &ec)
    {
        if (m_skip) {
            ++m_skip;
            return true;
        }
        if (m_capture) {
            ++m_capture; // the stack builds containers when they end
            return true;
        }
        switch (m_level) {
        case Level::Outside:
            if (array)
                return giveUp(ec);
            m_level = Level::Envelope;
            return true;
        case Level::Envelope:
            if (m_envelopeKey == EnvelopeKey::Arguments) {
                if (!array)
                    return giveUp(ec);
                m_level = Level::Arguments;
                return true;
            }
            if (m_envelopeKey != EnvelopeKey::Other)
                return giveUp(ec);
            m_skip = 1;
            return true;
        case Level::Arguments:
            if (m_argumentIndex > 0) {
                m_skip = 1; // later arguments are not read
                return true;
            }
            if (array)
                return giveUp(ec);
            m_level = Level::Argument;
            return true;
        case Level::Argument:
            m_stack.reset(m_storage);
            m_capture = 1;
            return true;
        case Level::Finished:
            break;
        }
        return giveUp(ec);
    }

    bool close(bool array, std::size_t size)
    {
        if (m_skip) {
            if (--m_skip == 0 && m_level == Level::Arguments)
                ++m_argumentIndex;
            return true;
        }
        if (m_capture) {
            if (array)
                m_stack.push_array(size);
            else
                m_stack.push_object(size);
            if (--m_capture == 0)
                m_members.push_back({m_memberKey, m_stack.release()});
            return true;
        }
        switch (m_level) {
        case Level::Argument:
            m_level = Level::Arguments;
            m_haveArgument = true;
            ++m_argumentIndex;
            break;
        case Level::Arguments:
            m_level = Level::Envelope;
            break;
        case Level::Envelope:
            m_level = Level::Finished;
            break;
        case Level::Outside:
        case Level::Finished:
            break;
        }
        return true;
    }

    boost::json::monotonic_resource *m_arena;
    boost::json::storage_ptr m_storage;
    std::string_view m_record;
    const std::function<bool(std::string_view)> *m_wanted = nullptr;
    Level m_level = Level::Outside;
    EnvelopeKey m_envelopeKey = EnvelopeKey::Other;
    bool m_sawType = false;
    bool m_sawTarget = false;
    bool m_sawArguments = false;
    bool m_targetWanted = false;
    bool m_haveArgument = false;
    int m_type = 0;
    std::string_view m_target;
    std::size_t m_argumentIndex = 0;
    int m_skip = 0; // depth inside a value nobody reads
    int m_capture = 0; // depth inside a member's container being built
    std::string_view m_memberKey;
    std::string m_scratch; // a key or string that came in parts (escapes)
    std::vector<ObjectMember> m_members;
    boost::json::value_stack m_stack;
    boost::system::error_code m_unused;
};

class ObjectEventScanner
{
public:
    explicit ObjectEventScanner(boost::json::monotonic_resource *arena)
        : m_parser(hubParseOptions(), arena)
    { }

    void clear() { m_parser.handler().clear(); }

    std::optional<ObjectEvent> scan(
        std::string_view record, const std::function<bool(std::string_view)> &wanted)
    {
        m_parser.reset();
        m_parser.handler().begin(record, &wanted);
        boost::system::error_code ec;
        const std::size_t used = m_parser.write_some(false, record.data(), record.size(), ec);
        if (ec || used != record.size() || !m_parser.done())
            return std::nullopt;
        return m_parser.handler().event();
    }

private:
    boost::json::basic_parser<ObjectEventHandler> m_parser;
};

MessageReader::MessageReader()
    : m_firstBlock(new unsigned char[kFirstBlock])
    , m_arena(m_firstBlock.get(), kFirstBlock)
    , m_parser(boost::json::storage_ptr(), hubParseOptions())
{ }

MessageReader::~MessageReader() = default;

std::optional<ObjectEvent> MessageReader::readObjectEvent(
    std::string_view record, const std::function<bool(std::string_view)> &wanted)
{
    if (!m_scanner)
        m_scanner = std::make_unique<ObjectEventScanner>(&m_arena);
    m_scanner->clear();
    m_arena.release();
    return m_scanner->scan(record, wanted);
}

std::optional<Message> MessageReader::read(std::string_view record)
{
    // Whatever the previous record left in the arena is gone by now.
    if (m_scanner)
        m_scanner->clear();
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
