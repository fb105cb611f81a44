/*
 * Parses an HTTP/1.x answer from pieces of any size and collects its body within a cap. feed()
 * runs a state machine: status line, header lines, then a body that is empty, of fixed length,
 * chunked or open until the connection closes. takeLine() and takeBody() consume input, the read
 * methods interpret lines and choose the next phase, and complete() or fail() ends the parse for
 * good. The caller feeds data while the state is NeedMore and calls finish() when the connection
 * closes.
 */
#include "net/http_answer_reader.h"

#include "net/http_head.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Far above any cap we use, and low enough that a size of up to 16 digits
// times 16 never overflows while it is being read.
constexpr qsizetype kLargestCap = qsizetype(1) << 40;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Returns -1 for a character that is no hex digit, which readChunkSize() takes as the end of the
// size.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Without the optional white space (spaces and tabs) around a value.
QByteArrayView withoutBlanks(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

const QString kMalformed = u"malformed answer: "_s;

} // namespace

HttpAnswerReader::HttpAnswerReader(qsizetype maxAnswer)
    : m_maxAnswer(std::clamp<qsizetype>(maxAnswer, 0, kLargestCap))
{ }

QByteArray HttpAnswerReader::header(QByteArrayView name) const
{
    // The first of several equal names wins. A missing header and an empty one both give an empty
    // value.
    for (const auto &[key, value] : m_headers) {
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpAnswerReader::State HttpAnswerReader::feed(QByteArrayView input)
{
    QByteArray line;
    // Input left over once the answer is complete or has failed is ignored.
    while (m_state == State::NeedMore && !input.isEmpty()) {
        switch (m_phase) {
        case Phase::StatusLine:
        case Phase::HeaderLine:
            // False means either that the line is still incomplete, with all input consumed, or
            // that the parse failed; both end the loop.
            if (!takeLine(input, kMaxHead - m_headBytes, line))
                break;
            // The 2 stands for the CRLF that takeLine() removed. The count is not reset after an
            // interim answer, so kMaxHead bounds all heads together.
            m_headBytes += line.size() + 2;
            if (m_phase == Phase::StatusLine)
                readStatusLine(line);
            else
                readHeaderLine(line);
            break;
        case Phase::FixedBody:
        case Phase::ChunkData:
            takeBody(input, m_remaining);
            // takeBody() may have failed, and then the phase must not be changed any more.
            if (m_state == State::NeedMore && m_remaining == 0) {
                if (m_phase == Phase::FixedBody) {
                    complete();
                } else {
                    m_phase = Phase::ChunkEnd;
                    m_remaining = 2;
                }
            }
            break;
        case Phase::ChunkEnd:
            // The CRLF that ends a chunk's data, perhaps split between reads.
            if (input.front() != "\r\n"[2 - m_remaining]) {
                fail(Failure::Malformed, kMalformed + u"bad chunked encoding"_s);
                break;
            }
            input = input.sliced(1);
            // m_remaining counts the two line-end characters down: at 2 a CR is expected, at 1 an
            // LF.
            if (--m_remaining == 0)
                m_phase = Phase::ChunkSize;
            break;
        case Phase::ChunkSize:
            if (takeLine(input, kMaxChunkLine, line))
                readChunkSize(line);
            break;
        case Phase::Trailer:
            if (!takeLine(input, kMaxHead - m_trailerBytes, line))
                break;
            m_trailerBytes += line.size() + 2;
            readTrailer(line);
            break;
        case Phase::UntilClose:
            takeBody(input, input.size());
            break;
        case Phase::Done:
            input = {};
            break;
        }
    }
    return m_state;
}

HttpAnswerReader::State HttpAnswerReader::finish()
{
    if (m_state != State::NeedMore)
        return m_state;
    // Only a body without a declared length may end with the connection; anywhere else the answer
    // was cut short.
    if (m_phase == Phase::UntilClose)
        complete();
    else
        fail(Failure::Closed, u"the server closed the connection"_s);
    return m_state;
}

bool HttpAnswerReader::takeLine(QByteArrayView &input, qsizetype limit, QByteArray &line)
{
    const bool inHead = m_phase == Phase::StatusLine || m_phase == Phase::HeaderLine;
    // Within the line's own bound, and within the cap together with the body.
    const qsizetype room = std::min(limit, m_maxAnswer - m_body.size());
    const qsizetype end = input.indexOf('\n');
    const qsizetype taken = end < 0 ? input.size() : end + 1;
    // Checked before anything is stored, so m_line cannot grow past the bound even when no line
    // end arrives.
    if (m_line.size() + taken > room) {
        fail(Failure::TooLarge, inHead ? u"the answer's head is too large"_s : u"the answer is too large"_s);
        return false;
    }
    m_line += input.first(taken);
    input = input.sliced(taken);
    // The part read so far waits in m_line for the next feed().
    if (end < 0)
        return false;
    // Takes the line out and leaves m_line empty for the next one.
    line = std::exchange(m_line, {});
    line.chop(1);
    // Only CRLF ends a line; a lone CR or LF anywhere is refused.
    if (!line.endsWith('\r') || line.first(line.size() - 1).contains('\r')) {
        fail(Failure::Malformed, kMalformed + u"bad line ending"_s);
        return false;
    }
    line.chop(1);
    return true;
}

void HttpAnswerReader::readStatusLine(const QByteArray &line)
{
    // HTTP-version SP 3DIGIT [SP reason-phrase]
    const bool ok = line.size() >= 12 && line.startsWith("HTTP/1.") && isDigit(line[7]) && line[8] == ' ' &&
        isDigit(line[9]) && isDigit(line[10]) && isDigit(line[11]) &&
        (line.size() == 12 || line[12] == ' ') && http_head::isValidHeaderValue(line);
    // "HTTP/1.1 200" is the shortest form, 12 characters with the code at positions 9 to 11. A
    // line that does not match gives 0 and fails the range check below.
    const int status = ok ? (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0') : 0;
    if (status < 100 || status > 599) {
        fail(Failure::Malformed, kMalformed + u"bad status line"_s);
        return;
    }
    m_status = status;
    m_headers.clear();
    m_phase = Phase::HeaderLine;
}

void HttpAnswerReader::readHeaderLine(const QByteArray &line)
{
    if (line.isEmpty()) {
        endOfHead();
        return;
    }
    // field-name ":" OWS field-value OWS, the name a token right up to the
    // colon: white space there, or a folded line, is refused.
    const qsizetype colon = line.indexOf(':');
    // Without a colon indexOf() gives -1, which first() does not accept; the name is then empty
    // and the line is refused below.
    const QByteArrayView name = QByteArrayView(line).first(std::max<qsizetype>(colon, 0));
    const QByteArrayView value =
        colon < 0 ? QByteArrayView() : withoutBlanks(QByteArrayView(line).sliced(colon + 1));
    if (colon <= 0 || !http_head::isValidHeaderName(name) || !http_head::isValidHeaderValue(value)) {
        fail(Failure::Malformed, kMalformed + u"bad header line"_s);
        return;
    }
    m_headers.append({name.toByteArray(), value.toByteArray()});
}

void HttpAnswerReader::endOfHead()
{
    // Codes 100 to 199 announce an interim answer, which is dropped together with its headers.
    if (m_status < 200) {
        // After a 101 the connection would go on in another protocol, so no HTTP answer could
        // follow.
        if (m_status == 101) {
            fail(Failure::Malformed, kMalformed + u"unexpected 101 Switching Protocols"_s);
            return;
        }
        if (++m_interim > kMaxInterim) {
            fail(Failure::TooManyInterim, u"too many interim answers"_s);
            return;
        }
        // The real answer follows.
        m_status = 0;
        m_headers.clear();
        m_phase = Phase::StatusLine;
        return;
    }

    m_contentType = header("Content-Type");
    QList<QByteArray> codings;
    QList<QByteArray> lengths;
    bool hasCodings = false;
    bool hasLength = false;
    // Repeated headers and comma-separated lists are gathered alike, so two headers of 5 and one
    // reading "5, 5" are treated the same.
    for (const auto &[name, value] : m_headers) {
        const bool coding = name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0;
        const bool length = name.compare("Content-Length", Qt::CaseInsensitive) == 0;
        if (!coding && !length)
            continue;
        (coding ? hasCodings : hasLength) = true;
        for (const QByteArray &item : value.split(','))
            (coding ? codings : lengths).append(withoutBlanks(item).toByteArray());
    }
    // The two could disagree about where the body ends. This is checked before the status, so it
    // also applies to a 204.
    if (hasCodings && hasLength) {
        fail(Failure::Malformed, kMalformed + u"both Content-Length and Transfer-Encoding"_s);
        return;
    }
    // These answers have no body, whatever length they declare; waiting for one would stall the
    // parse.
    if (m_status == 204 || m_status == 304) {
        complete();
        return;
    }
    if (hasCodings) {
        if (codings.size() != 1 || codings.front().compare("chunked", Qt::CaseInsensitive) != 0) {
            fail(Failure::Malformed, kMalformed + u"unsupported Transfer-Encoding"_s);
            return;
        }
        m_phase = Phase::ChunkSize;
        return;
    }
    if (hasLength) {
        // Every value the same run of digits; each read only while it stays
        // within the cap.
        qsizetype length = -1;
        for (const QByteArray &text : lengths) {
            qsizetype value = 0;
            for (const char c : text) {
                if (!isDigit(c)) {
                    fail(Failure::Malformed, kMalformed + u"bad Content-Length"_s);
                    return;
                }
                value = value * 10 + (c - '0');
                if (value > m_maxAnswer) {
                    fail(Failure::TooLarge, u"the answer is too large"_s);
                    return;
                }
            }
            // "5, 5" is accepted as 5, while "5, 6" and "5," are refused.
            if (text.isEmpty() || (length >= 0 && value != length)) {
                fail(Failure::Malformed, kMalformed + u"bad Content-Length"_s);
                return;
            }
            length = value;
        }
        // Has to complete here: feed() leaves its loop when the input runs out, so an empty body
        // would otherwise wait for data that never comes.
        if (length == 0) {
            complete();
            return;
        }
        m_remaining = length;
        m_phase = Phase::FixedBody;
        return;
    }
    // With neither header, the body runs until finish() is called.
    m_phase = Phase::UntilClose;
}

void HttpAnswerReader::readChunkSize(const QByteArray &line)
{
    // chunk-size [BWS ";" chunk-ext] with the size in hex digits, read only
    // while it fits in what the cap leaves.
    const qsizetype room = m_maxAnswer - m_body.size();
    // For "1a;x=y" the size becomes 1, then 1 * 16 + 10 = 26, and reading stops at the semicolon.
    qsizetype size = 0;
    qsizetype digits = 0;
    for (; digits < line.size(); ++digits) {
        const int value = hexValue(line[digits]);
        if (value < 0)
            break;
        size = size * 16 + value;
        if (size > room) {
            fail(Failure::TooLarge, u"the answer is too large"_s);
            return;
        }
    }
    // An extension after the semicolon is checked for valid characters and otherwise ignored.
    const QByteArrayView rest = withoutBlanks(QByteArrayView(line).sliced(digits));
    if (digits == 0 || (!rest.isEmpty() && !rest.startsWith(';')) || !http_head::isValidHeaderValue(rest)) {
        fail(Failure::Malformed, kMalformed + u"bad chunked encoding"_s);
        return;
    }
    // A chunk of size 0 ends the body and has no data or CRLF of its own; trailer lines up to an
    // empty line follow.
    if (size == 0) {
        m_phase = Phase::Trailer;
        return;
    }
    m_remaining = size;
    m_phase = Phase::ChunkData;
}

void HttpAnswerReader::readTrailer(const QByteArray &line)
{
    if (line.isEmpty()) {
        complete();
        return;
    }
    // Trailers are of no interest, but they are header lines all the same.
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0 || !http_head::isValidHeaderName(QByteArrayView(line).first(colon)) ||
        !http_head::isValidHeaderValue(line))
        fail(Failure::Malformed, kMalformed + u"bad trailer line"_s);
}

void HttpAnswerReader::takeBody(QByteArrayView &input, qsizetype count)
{
    const qsizetype n = std::min(count, input.size());
    // A piece that would exceed the cap is refused whole; nothing of it is appended.
    if (m_body.size() + m_line.size() + n > m_maxAnswer) {
        fail(Failure::TooLarge, u"the answer is too large"_s);
        return;
    }
    m_body += input.first(n);
    input = input.sliced(n);
    // A body that runs until the close has no declared length to count down.
    if (m_phase != Phase::UntilClose)
        m_remaining -= n;
}

void HttpAnswerReader::complete()
{
    // Leaving NeedMore stops the loop in feed() and makes later calls to feed() and finish()
    // return this result unchanged.
    m_state = State::Complete;
    m_phase = Phase::Done;
    m_line.clear();
}

void HttpAnswerReader::fail(Failure failure, const QString &error)
{
    m_state = State::Failed;
    m_failure = failure;
    m_error = error;
    m_phase = Phase::Done;
    m_line.clear();
    // A partial body is not kept, and squeeze() releases its memory as well.
    m_body.clear();
    m_body.squeeze();
}
