#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <utility>

// Reads the answer to one HTTP/1.1 request as its bytes arrive, split
// anywhere: interim (1xx) heads, the final head, then a body framed by
// Content-Length, by chunked coding or by the end of the connection. It owns
// no socket: bytes go in, and out come the status, the headers and the body,
// or why the answer is refused.
//
// Bounds that hold for any input:
// - the heads of one answer, interim ones included, take at most kMaxHead
//   bytes together, and there are at most kMaxInterim interim answers;
// - the body collected so far and the bytes waiting to be parsed never take
//   more than `maxAnswer` together; a size the server declares (a
//   Content-Length or a chunk's size) that would pass it is refused as soon
//   as its digits do, before any arithmetic with it;
// - a chunk's size line (extensions included) and the trailers are bounded
//   too (kMaxChunkLine, kMaxHead).
//
// Stricter than many readers on purpose, because the server may be broken or
// hostile: the status is exactly three digits from 100 to 599; every line
// ends in CRLF; a header name is a token directly followed by its colon (no
// white space, no folded lines); values hold no CR, LF or NUL; two
// Content-Length values that differ are refused; the CRLF after a chunk's
// data is checked; the only transfer coding read is "chunked", and an answer
// that has both Transfer-Encoding and Content-Length is refused rather than
// guessed at (the two together are how answers get smuggled past a reader
// that picks the other one). A "101 Switching Protocols" is refused: we never
// ask for an upgrade here.
class HttpAnswerReader
{
public:
    enum class State { NeedMore, Complete, Failed };
    enum class Failure {
        None,
        Malformed, // not an answer we accept
        TooLarge, // past one of the bounds above
        TooManyInterim,
        Closed, // the connection ended before the answer did
    };

    // An answer to an upload is a small JSON object; anything far larger is
    // not one, and is not worth the memory.
    static constexpr qsizetype kDefaultMaxAnswer = 16 * 1024 * 1024;
    static constexpr qsizetype kMaxHead = 64 * 1024;
    static constexpr qsizetype kMaxChunkLine = 4096;
    // "100 Continue", "102 Processing", "103 Early Hints": a server has no
    // reason to send more than a few of them.
    static constexpr int kMaxInterim = 8;

    explicit HttpAnswerReader(qsizetype maxAnswer = kDefaultMaxAnswer);

    // Reads the next bytes of the answer. Bytes after a complete answer are
    // ignored; nothing is read after a failure.
    State feed(QByteArrayView bytes);
    // The connection ended: a body that runs until the close is complete;
    // any other unfinished answer fails.
    State finish();

    State state() const { return m_state; }
    Failure failure() const { return m_failure; }
    // Why the answer was refused, for the log ("malformed answer: bad status
    // line"); never holds the server's bytes.
    const QString &error() const { return m_error; }

    // The final answer's status and headers once its head is read.
    int status() const { return m_status; }
    const QList<std::pair<QByteArray, QByteArray>> &headers() const { return m_headers; }
    QByteArray header(QByteArrayView name) const;
    const QByteArray &contentType() const { return m_contentType; }
    const QByteArray &body() const { return m_body; }

    qsizetype maxAnswer() const { return m_maxAnswer; }
    // What the reader holds of the answer: the body so far and the bytes of
    // a line not yet complete. Never more than maxAnswer().
    qsizetype buffered() const { return m_body.size() + m_line.size(); }

private:
    enum class Phase {
        StatusLine,
        HeaderLine,
        FixedBody,
        ChunkSize,
        ChunkData,
        ChunkEnd,
        Trailer,
        UntilClose,
        Done
    };

    // Takes the next line from `input` (advancing it) into `line` without
    // its CRLF; false when the line is not complete yet or the reader failed.
    // `limit` bounds the line with its CRLF.
    bool takeLine(QByteArrayView &input, qsizetype limit, QByteArray &line);
    void readStatusLine(const QByteArray &line);
    void readHeaderLine(const QByteArray &line);
    void endOfHead();
    void readChunkSize(const QByteArray &line);
    void readTrailer(const QByteArray &line);
    void takeBody(QByteArrayView &input, qsizetype count);
    void complete();
    void fail(Failure failure, const QString &error);

    qsizetype m_maxAnswer;
    State m_state = State::NeedMore;
    Failure m_failure = Failure::None;
    QString m_error;
    Phase m_phase = Phase::StatusLine;

    QByteArray m_line; // a line not complete yet, without its end
    qsizetype m_headBytes = 0; // every head so far, interim ones included
    qsizetype m_trailerBytes = 0;
    int m_interim = 0;
    qsizetype m_remaining = 0; // of the fixed body, of the chunk, of a chunk's CRLF

    int m_status = 0;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
    QByteArray m_contentType;
    QByteArray m_body;
};
