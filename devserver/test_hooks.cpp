/*
 * Keeps lists of rules that tests queue up and request handling later consumes. failNext, delay
 * and hold append to separate lists; the take functions scan their list from the front, so the
 * oldest matching rule wins, use up one of its counts and drop it once spent.
 */
#include "test_hooks.h"

#include <QJsonDocument>

namespace devserver {

bool pathMatches(const QString &rule, const QString &path)
{
    if (rule.endsWith(u'*'))
        return path.startsWith(QStringView(rule).chopped(1));
    return rule == path;
}

void TestHooks::failNext(const QString &path, int count, int status, const QByteArray &body)
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    if (!body.isEmpty())
        response.contentType = QJsonDocument::fromJson(body).isNull() ? "text/plain; charset=utf-8"
                                                                      : "application/json; charset=utf-8";
    m_failures.append({path, count, response});
}

void TestHooks::delay(const QString &path, int delayMs, int count)
{
    m_delays.append({path, delayMs, count});
}

std::optional<HttpResponse> TestHooks::takeFailure(const QString &path)
{
    for (auto it = m_failures.begin(); it != m_failures.end(); ++it) {
        if (pathMatches(it->path, path)) {
            // Copied before the erase below, which destroys the stored rule.
            const HttpResponse response = it->response;
            if (--it->remaining <= 0)
                m_failures.erase(it);
            return response;
        }
    }
    return std::nullopt;
}

int TestHooks::takeDelay(const QString &path)
{
    for (auto it = m_delays.begin(); it != m_delays.end(); ++it) {
        if (pathMatches(it->path, path)) {
            const int delayMs = it->delayMs;
            // A negative count is never decremented, so such a rule stays; a count of 2 goes to 1,
            // then 0, and is erased.
            if (it->remaining > 0 && --it->remaining == 0)
                m_delays.erase(it);
            return delayMs;
        }
    }
    return 0;
}

void TestHooks::hold(const QString &path, int count)
{
    // takeHold decrements before it tests, so a stored count of 0 would still hold one answer.
    if (count > 0)
        m_holds.append({path, 0, count});
}

bool TestHooks::takeHold(const QString &path)
{
    for (auto it = m_holds.begin(); it != m_holds.end(); ++it) {
        if (pathMatches(it->path, path)) {
            if (--it->remaining <= 0)
                m_holds.erase(it);
            return true;
        }
    }
    return false;
}

void TestHooks::reset()
{
    m_failures.clear();
    m_delays.clear();
    m_holds.clear();
    m_counts.clear();
    m_refuseRefresh = false;
}

} // namespace devserver
