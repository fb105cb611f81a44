#pragma once

#include <array>

// On the wire each enumeration is the 0-based index of its member, in this order.

enum class MessageType { text = 0, image = 1, file = 2, system = 3 };
inline constexpr std::array kMessageTypes {
    MessageType::text, MessageType::image, MessageType::file, MessageType::system};

enum class ConversationType { direct = 0, group = 1 };
inline constexpr std::array kConversationTypes {ConversationType::direct, ConversationType::group};

// The server knows more states; the client only ever reports its own user as online.
enum class OnlineStatus { online = 0 };
