#pragma once

#include <QString>
#include <stdexcept>

// The error every REST operation raises for a failed request. `message` is
// Vietnamese text ready to show to the user as it stands.
class ApiException : public std::runtime_error
{
public:
    explicit ApiException(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    { }

    const QString &message() const { return m_message; }

private:
    QString m_message;
};
