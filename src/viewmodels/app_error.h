#pragma once

#include <QString>
#include <stdexcept>

// A failure that is not the server's: its text is shown after "Lỗi: ".
class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    { }
    const QString &message() const { return m_message; }
    QString toString() const { return QStringLiteral("Exception: ") + m_message; }

private:
    QString m_message;
};
