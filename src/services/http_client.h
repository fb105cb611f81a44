#pragma once

#include "net/http_message.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class StreamingRequest;

// Hooks one client runs around each of its requests.
class HttpInterceptor
{
public:
    virtual ~HttpInterceptor() = default;
    // Runs before every send (a retry included).
    virtual void onRequest(HttpRequest &request) = 0;
    // Runs when a send failed with a TransportError: either recovers a
    // response or throws (the same error to pass it on).
    virtual QCoro::Task<HttpResponse> onError(HttpRequest request, TransportError error) = 0;
};

// One HTTP client: a QNetworkAccessManager with the base URL, the time
// limits, body encoding and decoding, and an optional interceptor.
class HttpClient : public QObject
{
    Q_OBJECT
public:
    HttpClient(QUrl baseUrl, Timeouts timeouts, QObject *parent = nullptr);
    ~HttpClient() override;

    QNetworkAccessManager *manager() const { return m_manager; }
    const QUrl &baseUrl() const { return m_baseUrl; }
    Timeouts timeouts;
    // The largest answer read into memory; a longer one fails the request.
    // Answers are JSON records and pages, far below this.
    qint64 maxAnswerBytes = 16 * 1024 * 1024;
    // Redirects followed per request (to the same origin only).
    static constexpr int kMaxRedirects = 5;

    void setInterceptor(HttpInterceptor *interceptor) { m_interceptor = interceptor; }

    // Sends through the interceptor. Returns the 2xx response or throws
    // TransportError; a multipart body whose source cannot be read throws the
    // source's error.
    QCoro::Task<HttpResponse> send(HttpRequest request);

    // The URL a request goes to.
    QUrl urlFor(const HttpRequest &request) const;

    // Cancels every request in flight and refuses new ones.
    void close();
    bool isClosed() const { return m_closed; }
    // Requests sent and not yet answered.
    int inFlightCount() const { return int(m_inFlight.size() + m_streams.size()); }

private:
    QCoro::Task<HttpResponse> perform(HttpRequest request);
    // Multipart bodies (uploads) bypass QNetworkAccessManager; see StreamingRequest.
    QCoro::Task<HttpResponse> performStreaming(HttpRequest request);
    QNetworkReply *start(const HttpRequest &request);

    QNetworkAccessManager *m_manager;
    QUrl m_baseUrl;
    HttpInterceptor *m_interceptor = nullptr;
    QSet<QNetworkReply *> m_inFlight;
    QSet<StreamingRequest *> m_streams;
    bool m_closed = false;
};
