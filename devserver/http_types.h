#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

namespace devserver {

// One parsed HTTP request, detached from the socket so that answers can be delayed.
struct HttpRequest
{
    QByteArray method; // upper case: GET, POST, ...
    QString path; // without the leading slash, percent-decoded: "api/auth/login"
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QHostAddress remoteAddress;
    QString baseUrl; // scheme://host:port/ as the caller addressed us, for absolute file URLs

    QByteArray header(const QByteArray &lowerName) const { return headers.value(lowerName); }
    QByteArray bearerToken() const;
    QByteArray contentType() const { return header("content-type"); }
};

struct HttpResponse
{
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> extraHeaders;

    static HttpResponse json(const QJsonObject &object, int status = 200);
    static HttpResponse json(const QJsonArray &array, int status = 200);
    // Every refusal carries a JSON object with a human-readable "message" (Vietnamese, shown by clients).
    static HttpResponse error(int status, const QString &message);
    static HttpResponse empty(int status = 204);
};

QByteArray reasonPhrase(int status);

// Parses the body as a JSON object; on failure sets `error` to a 400 answer.
bool parseJsonObject(const HttpRequest &request, QJsonObject *out, HttpResponse *error);

} // namespace devserver
