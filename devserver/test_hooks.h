#pragma once

#include "http_types.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace devserver {

// Fault injection state for tests. Paths are matched exactly ("api/auth/refresh") or by prefix
// when the rule ends in '*' ("api/conversations/*"); "*" alone matches every request.
class TestHooks
{
public:
    // The next `count` requests to `path` are answered with `status` and `body` (JSON when the body
    // parses as JSON, text otherwise) without reaching the real handler.
    void failNext(const QString &path, int count, int status, const QByteArray &body);
    // Answers to `path` wait `delayMs` first; `count` < 0 means until reset.
    void delay(const QString &path, int delayMs, int count = -1);
    // The next `count` answers to `path` are made as soon as their request arrives, then kept
    // until DevServer::releaseHeld(): what changes meanwhile is missing from them, as from an
    // answer that was slow on the way back.
    void hold(const QString &path, int count = 1);
    void setRefuseRefresh(bool refuse) { m_refuseRefresh = refuse; }
    bool refuseRefresh() const { return m_refuseRefresh; }

    void countRequest(const QString &path) { ++m_counts[path]; }
    int requestCount(const QString &path) const { return m_counts.value(path); }
    const QHash<QString, int> &counts() const { return m_counts; }
    void resetCounts() { m_counts.clear(); }

    std::optional<HttpResponse> takeFailure(const QString &path);
    int takeDelay(const QString &path);
    bool takeHold(const QString &path);
    void reset();

private:
    struct FailRule
    {
        QString path;
        int remaining = 0;
        HttpResponse response;
    };
    struct DelayRule
    {
        QString path;
        int delayMs = 0;
        int remaining = -1;
    };

    QList<FailRule> m_failures;
    QList<DelayRule> m_delays;
    QList<DelayRule> m_holds; // delayMs unused
    QHash<QString, int> m_counts;
    bool m_refuseRefresh = false;
};

bool pathMatches(const QString &rule, const QString &path);

} // namespace devserver
