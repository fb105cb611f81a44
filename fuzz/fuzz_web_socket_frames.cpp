// libFuzzer target for the WebSocket frame reader: the input is a script of
// slices to feed it (bytes taken from the input, or long runs of zero bytes
// so that payloads can reach the message cap), and every event it gives back
// is checked against what the protocol allows. A broken invariant, a crash, a
// hang or a sanitizer report is a finding.

#include "net/web_socket_frame_reader.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArrayView>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using net::WebSocketFrameReader;
using Event = WebSocketFrameReader::Event;

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// RFC 3629 by hand, independent of the reader's own check: no overlong
// forms, no surrogates, nothing past U+10FFFF.
bool strictUtf8(QByteArrayView bytes)
{
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        int extra = 0;
        char32_t point = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            point = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            point = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            point = c & 0x07;
        } else {
            return false;
        }
        if (bytes.size() - i <= extra)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            point = (point << 6) | (next & 0x3F);
        }
        const char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (point < smallest[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

constexpr qsizetype kZeroRun = 64 * 1024;
constexpr int kMaxZeroRuns = 320; // 20 MiB: past the message cap

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::vector<char> zeroes(kZeroRun, 0);
    FuzzedDataProvider script(data, size);
    WebSocketFrameReader reader;
    quint64 messageBytes = 0;
    bool ended = false; // an Error or a Close came out

    // Returns how many bytes came out as data.
    const auto feed = [&](QByteArrayView input) -> qsizetype {
        qsizetype delivered = 0;
        const char *const begin = input.data();
        const char *const end = begin + input.size();
        int eventsWithoutProgress = 0;
        for (;;) {
            const qsizetype before = input.size();
            const Event event = reader.next(input);
            check(input.size() <= before, "input grew");
            eventsWithoutProgress = input.size() < before ? 0 : eventsWithoutProgress + 1;
            check(eventsWithoutProgress <= 2, "events without consuming input");
            if (event.type == Event::NeedMore) {
                check(input.isEmpty(), "NeedMore with input left");
                return delivered;
            }
            check(!ended, "an event after an error or a close");
            switch (event.type) {
            case Event::NeedMore:
                break;
            case Event::Data:
                check(!event.bytes.isEmpty(), "an empty data slice");
                check(event.bytes.data() >= begin && event.bytes.data() + event.bytes.size() <= end,
                    "a data slice outside the input");
                messageBytes += quint64(event.bytes.size());
                delivered += event.bytes.size();
                check(messageBytes <= WebSocketFrameReader::kMaxMessageSize, "a message past the cap");
                break;
            case Event::MessageEnd:
                messageBytes = 0;
                break;
            case Event::Ping:
            case Event::Pong:
                check(event.bytes.size() <= WebSocketFrameReader::kMaxControlPayload,
                    "a control payload over 125 bytes");
                break;
            case Event::Close:
                check(event.bytes.size() <= WebSocketFrameReader::kMaxControlPayload - 2,
                    "a close reason too long");
                if (event.code == WebSocketFrameReader::kCloseNoStatus)
                    check(event.bytes.isEmpty(), "a reason without a code");
                else
                    check(WebSocketFrameReader::isValidCloseCode(event.code), "an invalid close code");
                check(strictUtf8(event.bytes), "a close reason that is not UTF-8");
                check(reader.finished(), "not finished after a close");
                ended = true;
                break;
            case Event::Error:
                check(event.code == WebSocketFrameReader::kCloseProtocolError ||
                        event.code == WebSocketFrameReader::kCloseMessageTooBig,
                    "an error with an unexpected close code");
                check(!event.error.isEmpty(), "an error without a text");
                check(reader.finished(), "not finished after an error");
                ended = true;
                break;
            }
        }
    };

    while (script.remaining_bytes() > 0) {
        if (script.ConsumeIntegralInRange<int>(0, 15) == 0) {
            // Runs of zero bytes: payload that costs the fuzzer nothing, so
            // that messages can reach the cap. Only while they are taken as
            // payload: read as frame heads they would cost a lot and find
            // nothing a short input cannot.
            const auto runs = script.ConsumeIntegralInRange<int>(1, kMaxZeroRuns);
            for (int run = 0; run < runs; ++run) {
                if (feed(QByteArrayView(zeroes.data(), kZeroRun)) < kZeroRun)
                    break;
            }
            continue;
        }
        const std::string slice = script.ConsumeBytesAsString(script.ConsumeIntegralInRange<size_t>(1, 300));
        feed(QByteArrayView(slice.data(), qsizetype(slice.size())));
    }
    return 0;
}
