#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The message a later launch sends to the running instance: its argument
// list. Plain C++ with UTF-16 texts, so the Qt side on Linux and the Win32
// core on Windows speak exactly the same bytes whatever the platform's
// wchar_t or byte order.
//
// Layout, all integers little-endian 32-bit: "VESH", payload size, then the
// payload: argument count, and per argument its length in UTF-16 code units
// followed by the code units.
namespace single_instance_message {

// The largest whole message accepted, header included.
inline constexpr std::size_t kMaxBytes = 256 * 1024;

// Absent when the list does not fit in kMaxBytes.
std::optional<std::string> encode(const std::vector<std::u16string> &arguments);

enum class Status {
    Incomplete, // more bytes may still make a valid message
    Complete,
    Malformed, // never a valid message, whatever follows
};

struct Decoded
{
    Status status = Status::Incomplete;
    std::vector<std::u16string> arguments;
};

// Reads a message from the bytes received so far.
Decoded decode(std::string_view received);

} // namespace single_instance_message
