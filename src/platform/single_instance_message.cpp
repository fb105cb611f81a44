/*
 * Turns an argument list into one length-prefixed byte message and parses it back from a growing
 * buffer. encode() adds up the size before writing, so an oversized list gives no message at all.
 * decode() keeps no state: the caller passes everything received so far and acts on the returned
 * status.
 */
#include "platform/single_instance_message.h"

#include <algorithm>
#include <cstdint>

namespace single_instance_message {

namespace {

constexpr std::string_view kMagic {"VESH", 4};
constexpr std::size_t kHeaderBytes = 8;

// Lowest byte first whatever the host's byte order: 258 is written as 02 01 00 00.
void putU32(std::string &out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(char((value >> shift) & 0xFF));
}

// The caller must ensure that four bytes exist at `at`. Without the unsigned cast, a byte of 0x80
// or more could sign-extend into the higher bits.
std::uint32_t getU32(std::string_view bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= std::uint32_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

} // namespace

std::optional<std::string> encode(const std::vector<std::u16string> &arguments)
{
    // Header plus argument count. A single argument "ab" adds 4 + 4, giving 20 bytes in all and a
    // payload size of 12.
    std::size_t size = kHeaderBytes + 4;
    for (const std::u16string &argument : arguments) {
        size += 4 + 2 * argument.size();
        if (size > kMaxBytes)
            return std::nullopt;
    }
    std::string out;
    out.reserve(size);
    out.append(kMagic);
    putU32(out, std::uint32_t(size - kHeaderBytes));
    putU32(out, std::uint32_t(arguments.size()));
    for (const std::u16string &argument : arguments) {
        putU32(out, std::uint32_t(argument.size()));
        for (const char16_t unit : argument) {
            out.push_back(char(unit & 0xFF));
            out.push_back(char(unit >> 8));
        }
    }
    return out;
}

Decoded decode(std::string_view received)
{
    // A wrong start is refused at once, before a peer can make us wait for
    // the rest of a message that never comes.
    const std::size_t magicSeen = std::min(received.size(), kMagic.size());
    // Compares just the bytes present: "VE" may still become valid, "VX" cannot.
    if (received.substr(0, magicSeen) != kMagic.substr(0, magicSeen))
        return {Status::Malformed, {}};
    if (received.size() < kHeaderBytes)
        return {};
    const std::uint32_t payloadSize = getU32(received, 4);
    // The payload must at least hold the count, and its upper limit matches the one in encode().
    if (payloadSize < 4 || payloadSize > kMaxBytes - kHeaderBytes)
        return {Status::Malformed, {}};
    if (received.size() < kHeaderBytes + payloadSize)
        return {};
    if (received.size() > kHeaderBytes + payloadSize)
        return {Status::Malformed, {}}; // one message per connection

    const std::string_view payload = received.substr(kHeaderBytes, payloadSize);
    const std::uint32_t count = getU32(payload, 0);
    // Every argument takes at least its length field.
    if (count > (payload.size() - 4) / 4)
        return {Status::Malformed, {}};
    Decoded decoded {Status::Complete, {}};
    decoded.arguments.reserve(count);
    std::size_t at = 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (payload.size() - at < 4)
            return {Status::Malformed, {}};
        const std::uint32_t units = getU32(payload, at);
        at += 4;
        // Dividing the remainder avoids overflow from doubling `units`; 7 bytes left allow at most
        // 3 units.
        if (units > (payload.size() - at) / 2)
            return {Status::Malformed, {}};
        std::u16string argument(units, u'\0');
        for (std::uint32_t u = 0; u < units; ++u, at += 2)
            argument[u] = char16_t(
                static_cast<unsigned char>(payload[at]) | (static_cast<unsigned char>(payload[at + 1]) << 8));
        decoded.arguments.push_back(std::move(argument));
    }
    // Bytes left after the last argument mean that the declared size and the contents disagree.
    if (at != payload.size())
        return {Status::Malformed, {}};
    return decoded;
}

} // namespace single_instance_message
