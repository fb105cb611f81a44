#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

namespace net {

// Reads the frames a WebSocket server sends (RFC 6455), however the bytes are
// cut: bytes in, events out, no socket. WebSocketClient feeds it what it
// reads; the fuzz target feeds it whatever it likes.
//
// Data frames come out as slices of the input while their bytes arrive (the
// hub's record reader needs no message boundaries, and a copy would cost);
// control frames come out whole, once their payload is complete. Anything
// that breaks the protocol, or a message larger than we accept, ends the
// stream with one Error that names the close code to send. After an Error or
// a Close nothing else comes out: the rest of the input is ignored.
class WebSocketFrameReader
{
public:
    // The largest data message we accept (the sum of its frames' payloads).
    // A hub record is a few kilobytes; 16 MiB leaves room for any message a
    // person writes while keeping what a broken or hostile server can make
    // us hold (the hub keeps an unfinished record) to a bounded amount.
    static constexpr quint64 kMaxMessageSize = 16 * 1024 * 1024;
    static constexpr qsizetype kMaxControlPayload = 125;

    static constexpr int kCloseProtocolError = 1002;
    static constexpr int kCloseMessageTooBig = 1009;
    static constexpr int kCloseNoStatus = 1005; // a close frame without a code

    enum Opcode : int { Continuation = 0, Text = 1, Binary = 2, Close = 8, Ping = 9, Pong = 10 };

    struct Event
    {
        enum Type {
            NeedMore, // the input is used up
            Data, // `bytes`: payload of a text, binary or continuation frame (a slice of the input)
            MessageEnd, // the last frame of a data message is complete
            Ping, // `bytes`: the payload (valid until the next call)
            Pong,
            Close, // `code` (kCloseNoStatus when the frame had none), `bytes`: the reason in UTF-8
            Error, // `code`: the close code to send; `error`: what went wrong
        };
        Type type = NeedMore;
        QByteArrayView bytes;
        int code = 0;
        QString error;
    };

    // Consumes input from the front of `input` up to the next event and
    // returns it; NeedMore once `input` is empty.
    Event next(QByteArrayView &input);

    // An Error or a Close came out; nothing more will.
    bool finished() const { return m_finished; }

    // Whether a server may send this code in a close frame: the codes
    // registered for use on the wire and those left to applications
    // (3000-4999).
    static bool isValidCloseCode(int code);

private:
    // Reads the header once it is complete; returns an Error or NeedMore.
    Event parseHeader();
    // Acts on a frame whose payload is complete.
    Event finishFrame();
    Event fail(int code, const QString &error);

    unsigned char m_header[10] = {}; // frames from the server carry no mask
    int m_headerSize = 0; // bytes of the header read so far
    int m_headerNeeded = 2; // bytes the header has, once known
    bool m_inFrame = false; // the header is read, the payload is coming
    int m_opcode = 0;
    bool m_fin = false;
    quint64 m_payloadLeft = 0;
    bool m_inMessage = false; // a fragmented message waits for its continuation
    quint64 m_messageSize = 0; // payload of the current data message so far
    QByteArray m_control; // payload of a control frame (at most 125 bytes)
    bool m_finished = false;
};

} // namespace net
