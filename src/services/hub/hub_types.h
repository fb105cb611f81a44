#pragma once

#include <QString>
#include <boost/json/value.hpp>
#include <optional>

namespace hub {

// The client-side states of a hub connection.
enum class ConnectionState { Disconnected, Connecting, Connected, Disconnecting, Reconnecting };

// The outcome of a start attempt: ok, or the reason it failed.
struct StartResult
{
    bool ok = false;
    QString error;
    // The server answered the upgrade with 401: it did not accept the token.
    bool tokenRefused = false;
};

// The outcome of one invocation. `ok` is true when the server completed the
// call without error; `result` then holds what it returned (absent when it
// returned nothing). Otherwise `error` says why: the server's error text, or
// that the connection went away before the completion arrived.
struct InvocationResult
{
    bool ok = false;
    std::optional<boost::json::value> result;
    QString error;
};

} // namespace hub
