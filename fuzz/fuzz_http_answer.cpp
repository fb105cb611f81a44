// libFuzzer target for the upload client's answer reader: status lines,
// heads, interim answers, Content-Length and chunked bodies. The answer
// comes from the front of the input; the sizes of the slices it is fed in,
// and the cap, come from the back, so split points are fuzzed as well as
// bytes. A crash, a sanitizer report or a broken invariant is a finding:
// - what the reader holds never passes its cap, whatever the slices;
// - it is always complete, failed or waiting for more, and once it is
//   complete or failed it stays so;
// - a complete answer has a final status and a body within the cap;
// - the same bytes fed at once and in slices give the same outcome.

#include "net/http_answer_reader.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkSettled(const HttpAnswerReader &reader)
{
    check(reader.buffered() <= reader.maxAnswer());
    switch (reader.state()) {
    case HttpAnswerReader::State::NeedMore:
        check(reader.failure() == HttpAnswerReader::Failure::None);
        break;
    case HttpAnswerReader::State::Complete:
        check(reader.failure() == HttpAnswerReader::Failure::None);
        check(reader.status() >= 200 && reader.status() <= 599);
        check(reader.body().size() <= reader.maxAnswer());
        break;
    case HttpAnswerReader::State::Failed:
        check(reader.failure() != HttpAnswerReader::Failure::None);
        check(!reader.error().isEmpty());
        check(reader.body().isEmpty());
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    // Small caps reach every bound quickly; the largest is the one uploads use.
    static constexpr qsizetype kCaps[] = {0, 1, 7, 64, 1024, 70 * 1024, HttpAnswerReader::kDefaultMaxAnswer};
    const qsizetype cap = provider.PickValueInArray(kCaps);
    const bool closeAtEnd = provider.ConsumeBool();

    // Slice sizes from the back; the rest, from the front, is the answer.
    std::vector<size_t> slices;
    while (provider.remaining_bytes() > 1 && slices.size() < 64)
        slices.push_back(provider.ConsumeIntegralInRange<size_t>(1, 300));
    const std::vector<char> answer = provider.ConsumeRemainingBytes<char>();
    const QByteArrayView bytes(answer.data(), qsizetype(answer.size()));

    HttpAnswerReader whole(cap);
    whole.feed(bytes);
    checkSettled(whole);

    HttpAnswerReader sliced(cap);
    qsizetype at = 0;
    size_t next = 0;
    while (at < bytes.size()) {
        // Past the chosen slices the rest goes a byte at a time.
        const qsizetype step =
            std::min<qsizetype>(next < slices.size() ? qsizetype(slices[next++]) : 1, bytes.size() - at);
        const HttpAnswerReader::State before = sliced.state();
        sliced.feed(bytes.sliced(at, step));
        at += step;
        checkSettled(sliced);
        if (before != HttpAnswerReader::State::NeedMore)
            check(sliced.state() == before);
    }

    if (closeAtEnd) {
        whole.finish();
        sliced.finish();
        checkSettled(whole);
        checkSettled(sliced);
        check(whole.state() != HttpAnswerReader::State::NeedMore);
    }

    check(whole.state() == sliced.state());
    check(whole.failure() == sliced.failure());
    check(whole.error() == sliced.error());
    check(whole.status() == sliced.status());
    check(whole.body() == sliced.body());
    check(whole.contentType() == sliced.contentType());
    return 0;
}
