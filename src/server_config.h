#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace server_config {

// The chat server's base URL: built in at compile time, overridable for
// development and tests with VESK_CHAT_SERVER_URL. Always ends with "/".
QUrl baseUrl();

// Checks one candidate base URL. Plain http is accepted only for loopback
// hosts; everything else must be https. Returns the normalised URL (with a
// trailing "/") or absent with a reason in `error`.
std::optional<QUrl> validate(const QString &text, QString *error = nullptr);

} // namespace server_config
