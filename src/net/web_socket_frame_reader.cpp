/*
 * Turns bytes that may be cut anywhere into WebSocket events. next() gathers a header in m_header,
 * parseHeader() checks it and sets m_payloadLeft, and finishFrame() ends the frame and resets the
 * header state. In between, data payload goes out as slices while control payload collects in
 * m_control. Both helpers return NeedMore to mean "carry on", so only other events leave the loop.
 * m_inMessage and m_messageSize outlive a frame and control frames leave them alone, so a ping may
 * arrive between two fragments.
 */
#include "net/web_socket_frame_reader.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace net {

bool WebSocketFrameReader::isValidCloseCode(int code)
{
    // 1004 is reserved, 1005, 1006 and 1015 only stand for what happened and
    // must never be sent, 1016-2999 are not assigned.
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

WebSocketFrameReader::Event WebSocketFrameReader::next(QByteArrayView &input)
{
    // The input is emptied too, so a caller that loops until it is used up also stops after a
    // Close or an Error.
    if (m_finished) {
        input = {};
        return {};
    }
    // A data frame whose last slice went out with the previous event.
    if (m_inFrame && m_payloadLeft == 0) {
        // This runs even when the input is empty. An unfragmented frame holding "Hi" gives Data on
        // one call and MessageEnd on the next; a fragment that is not the last gives NeedMore here
        // and reading goes on.
        Event event = finishFrame();
        if (event.type != Event::NeedMore)
            return event;
    }
    while (!input.isEmpty()) {
        if (!m_inFrame) {
            // m_headerNeeded is at most 10, the size of m_header, so the copy stays inside the
            // array.
            const auto take = std::min<qsizetype>(m_headerNeeded - m_headerSize, input.size());
            std::memcpy(m_header + m_headerSize, input.data(), std::size_t(take));
            m_headerSize += int(take);
            input = input.sliced(take);
            if (m_headerSize < m_headerNeeded)
                continue;
            // Called with 2 bytes, and for a longer length again with 4 or 10. After the first of
            // two calls m_inFrame is still false, so the loop collects more header.
            Event event = parseHeader();
            if (event.type != Event::NeedMore)
                return event;
            // A frame without payload is finished at once. Its header may be the last of the
            // input, and the loop would then end before an empty ping is reported.
            if (m_inFrame && m_payloadLeft == 0) {
                event = finishFrame();
                if (event.type != Event::NeedMore)
                    return event;
            }
            continue;
        }
        const auto take = qsizetype(std::min<quint64>(m_payloadLeft, quint64(input.size())));
        const QByteArrayView slice = input.first(take);
        input = input.sliced(take);
        m_payloadLeft -= quint64(take);
        // Input and m_payloadLeft have already moved on, so the next call resumes right behind
        // this slice. Comparing with Close is enough because parseHeader() has refused the unknown
        // opcodes below it.
        if (m_opcode < Close)
            return {Event::Data, slice, 0, {}};
        m_control.append(slice);
        if (m_payloadLeft == 0) {
            Event event = finishFrame();
            if (event.type != Event::NeedMore)
                return event;
        }
    }
    return {};
}

WebSocketFrameReader::Event WebSocketFrameReader::parseHeader()
{
    if (m_headerSize == 2) {
        const unsigned char first = m_header[0];
        const unsigned char second = m_header[1];
        m_fin = (first & 0x80) != 0;
        // A first byte of 0x81 gives m_fin true and opcode 1, a whole text message in one frame.
        m_opcode = first & 0x0F;
        if ((first & 0x70) != 0) {
            // No extension was negotiated, so nothing may use these bits.
            return fail(kCloseProtocolError, u"The server sent a WebSocket frame with reserved bits set"_s);
        }
        if ((second & 0x80) != 0)
            return fail(kCloseProtocolError, u"The server sent a masked WebSocket frame"_s);
        const int length = second & 0x7F;
        switch (m_opcode) {
        case Continuation:
            if (!m_inMessage) {
                return fail(
                    kCloseProtocolError, u"The server continued a WebSocket message it had not started"_s);
            }
            break;
        case Text:
        case Binary:
            if (m_inMessage) {
                return fail(kCloseProtocolError,
                    u"The server started a WebSocket message before finishing the last one"_s);
            }
            // Only a new message resets the sum; a continuation adds to what the earlier fragments
            // declared.
            m_messageSize = 0;
            break;
        case Close:
        case Ping:
        case Pong:
            // The markers 126 and 127 exceed the limit as well, so a control frame never gets to
            // the extended lengths below.
            if (!m_fin || length > kMaxControlPayload) {
                return fail(kCloseProtocolError,
                    u"The server sent a fragmented or oversized WebSocket control frame"_s);
            }
            break;
        default:
            return fail(kCloseProtocolError,
                u"The server sent a WebSocket frame with an unknown opcode (%1)"_s.arg(m_opcode));
        }
        if (length == 126 || length == 127) {
            // 126 announces two length bytes and 127 eight, on top of the two already read.
            m_headerNeeded = length == 126 ? 4 : 10;
            return {};
        }
        m_payloadLeft = quint64(length);
    } else if (m_headerNeeded == 4) {
        m_payloadLeft = qFromBigEndian<quint16>(m_header + 2);
        // Lengths up to 125 fit in the second header byte: the bytes 0x00 0x7D (125) are refused
        // here, 0x00 0x7E (126) pass.
        if (m_payloadLeft < 126) {
            return fail(kCloseProtocolError,
                u"The server sent a WebSocket frame whose length is not in its shortest form"_s);
        }
    } else {
        m_payloadLeft = qFromBigEndian<quint64>(m_header + 2);
        if ((m_payloadLeft >> 63) != 0)
            return fail(kCloseProtocolError, u"The server sent a WebSocket frame with an invalid length"_s);
        if (m_payloadLeft <= 0xFFFF) {
            return fail(kCloseProtocolError,
                u"The server sent a WebSocket frame whose length is not in its shortest form"_s);
        }
    }
    if (m_opcode < Close) {
        // Refused on the declared length, before any of its bytes: a frame
        // that claims more than we take is not worth waiting for.
        if (m_payloadLeft > kMaxMessageSize - m_messageSize) {
            return fail(kCloseMessageTooBig,
                u"The server sent a WebSocket message larger than %1 MiB"_s.arg(kMaxMessageSize >> 20));
        }
        m_messageSize += m_payloadLeft;
        m_inMessage = !m_fin;
    } else {
        m_control.resize(0); // keeps its memory for the next one
    }
    m_inFrame = true;
    return {};
}

WebSocketFrameReader::Event WebSocketFrameReader::finishFrame()
{
    // m_opcode and m_fin are kept, since the switch below still needs them; the next header
    // overwrites them.
    m_inFrame = false;
    m_headerSize = 0;
    m_headerNeeded = 2;
    switch (m_opcode) {
    case Ping:
        return {Event::Ping, m_control, 0, {}};
    case Pong:
        return {Event::Pong, m_control, 0, {}};
    case Close: {
        if (m_control.isEmpty()) {
            m_finished = true;
            return {Event::Close, {}, kCloseNoStatus, {}};
        }
        if (m_control.size() == 1)
            return fail(kCloseProtocolError, u"The server sent a WebSocket close frame with a broken code"_s);
        // The code is the first two bytes, high byte first: 0x03 0xE8 is 1000.
        const int code = qFromBigEndian<quint16>(m_control.constData());
        if (!isValidCloseCode(code)) {
            return fail(kCloseProtocolError,
                u"The server sent a WebSocket close frame with an invalid code (%1)"_s.arg(code));
        }
        const QByteArrayView reason = QByteArrayView(m_control).sliced(2);
        if (!reason.isValidUtf8()) {
            return fail(kCloseProtocolError,
                u"The server sent a WebSocket close frame whose reason is not valid UTF-8"_s);
        }
        m_finished = true;
        return {Event::Close, reason, code, {}};
    }
    default:
        // The end of a fragment is no event; m_inMessage stays set and the next data frame must be
        // a continuation.
        if (!m_fin)
            return {};
        m_messageSize = 0;
        return {Event::MessageEnd, {}, 0, {}};
    }
}

WebSocketFrameReader::Event WebSocketFrameReader::fail(int code, const QString &error)
{
    m_finished = true;
    return {Event::Error, {}, code, error};
}

} // namespace net
