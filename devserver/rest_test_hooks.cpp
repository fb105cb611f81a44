// The fault hooks over REST, under "api/_test/".
#include "dev_server.h"
#include "wire_json.h"

#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

namespace devserver {

qint64 idArgument(const QJsonValue &value);

// Requests are sorted by method first: the two GET hooks answer at once, then anything that is not
// POST is refused, and the body is parsed a single time for all the POST hooks below. Each branch
// returns its own answer, so reaching the end means that no name matched.
HttpResponse DevServer::handleTestHook(const HttpRequest &request)
{
    // The prefix is ten characters and is cut off by length, not compared here, so the path must
    // already start with it: "api/_test/hub/drop" becomes "hub/drop".
    const QString hook = request.path.mid(QStringView(u"api/_test/").size());
    if (request.method == "GET" && hook == u"counts"_s) {
        QJsonObject out;
        for (auto it = m_hooks.counts().cbegin(); it != m_hooks.counts().cend(); ++it)
            out.insert(it.key(), it.value());
        return HttpResponse::json(out);
    }
    if (request.method == "GET" && hook == u"hub/connections"_s)
        return HttpResponse::json(QJsonObject {{u"count"_s, hubConnectionCount()}});
    // A GET for a POST hook, or for a name that does not exist, ends here with 405; the 404 at the
    // end is reached by POST alone.
    if (request.method != "POST")
        return HttpResponse::error(405, u"Phương thức không được hỗ trợ"_s);

    QJsonObject body;
    HttpResponse error;
    // An empty body is accepted and leaves the object empty, so a hook then runs on the defaults
    // given to toInt, toBool and toString.
    if (!request.body.isEmpty() && !parseJsonObject(request, &body, &error))
        return error;

    if (hook == u"reset"_s) {
        m_hooks.reset();
        // Hub silence is switched separately from m_hooks, so a full reset has to clear it too.
        setHubSilent(false);
        return HttpResponse::empty();
    }
    if (hook == u"counts/reset"_s) {
        m_hooks.resetCounts();
        return HttpResponse::empty();
    }
    if (hook == u"fail"_s) {
        const QString path = body.value(u"path"_s).toString();
        const int status = body.value(u"status"_s).toInt(500);
        if (path.isEmpty() || status < 100 || status > 599)
            return HttpResponse::error(400, u"path and a status between 100 and 599 are required"_s);
        const QJsonValue bodyValue = body.value(u"body"_s);
        // A string is sent as its raw UTF-8 text and an object or array as compact JSON. A number,
        // a boolean, null or a missing body leaves the answer empty.
        QByteArray answer;
        if (bodyValue.isString())
            answer = bodyValue.toString().toUtf8();
        else if (bodyValue.isObject())
            answer = QJsonDocument(bodyValue.toObject()).toJson(QJsonDocument::Compact);
        else if (bodyValue.isArray())
            answer = QJsonDocument(bodyValue.toArray()).toJson(QJsonDocument::Compact);
        // A count of 0 or -3 is raised to 1, so the call arms at least one failure.
        m_hooks.failNext(path, std::max(1, body.value(u"count"_s).toInt(1)), status, answer);
        return HttpResponse::empty();
    }
    if (hook == u"delay"_s) {
        const QString path = body.value(u"path"_s).toString();
        const int delayMs = body.value(u"delayMs"_s).toInt(0);
        if (path.isEmpty() || delayMs < 1 || delayMs > 600'000)
            return HttpResponse::error(400, u"path and delayMs (1..600000) are required"_s);
        // Unlike the count for "fail", this one is passed on unclamped, and a missing count
        // arrives as -1.
        m_hooks.delay(path, delayMs, body.value(u"count"_s).toInt(-1));
        return HttpResponse::empty();
    }
    if (hook == u"refuse-refresh"_s) {
        m_hooks.setRefuseRefresh(body.value(u"refuse"_s).toBool(true));
        return HttpResponse::empty();
    }
    if (hook == u"hub/drop"_s) {
        dropHubConnections(body.value(u"closeMessage"_s).toBool(false),
            body.value(u"allowReconnect"_s).toBool(true), idArgument(body.value(u"userId"_s)));
        return HttpResponse::empty();
    }
    if (hook == u"hub/silence"_s) {
        setHubSilent(body.value(u"silent"_s).toBool(true));
        return HttpResponse::empty();
    }
    if (hook == u"hub/push"_s) {
        const qint64 userId = idArgument(body.value(u"userId"_s));
        const QString target = body.value(u"target"_s).toString();
        if (!userId || target.isEmpty() || !body.value(u"arguments"_s).isArray())
            return HttpResponse::error(400, u"userId, target and an arguments array are required"_s);
        const int copies = body.value(u"copies"_s).toInt(1);
        // Only a count above 1 takes the repeated path, where perMessage is read; 1, 0 or a
        // negative number pushes once.
        const int delivered = copies > 1
            ? pushEventRepeated(userId, target, body.value(u"arguments"_s).toArray(), copies,
                  body.value(u"perMessage"_s).toInt(1))
            : pushEvent(userId, target, body.value(u"arguments"_s).toArray());
        return HttpResponse::json(QJsonObject {{u"delivered"_s, delivered}});
    }
    if (hook == u"users"_s) {
        // Test users for benchmarks and scripts; weak password hashing keeps hundreds of them fast.
        const QString username = body.value(u"username"_s).toString();
        const QString password = body.value(u"password"_s).toString();
        if (username.isEmpty() || password.isEmpty())
            return HttpResponse::error(400, u"username and password are required"_s);
        const qint64 id = createUser(username, password, body.value(u"displayName"_s).toString(username),
            body.value(u"department"_s).toString(), body.value(u"division"_s).toString(), 1000);
        // An id of 0 is how a refused creation shows itself, and it is reported as a conflict.
        if (!id)
            return HttpResponse::error(409, u"user exists"_s);
        return HttpResponse::json(QJsonObject {{u"userId"_s, idText(id)}});
    }
    if (hook == u"conversations/lock"_s) {
        const qint64 id = idArgument(body.value(u"conversationId"_s));
        if (!setConversationLocked(id, body.value(u"locked"_s).toBool(true)))
            return HttpResponse::error(404, u"No such group"_s);
        return HttpResponse::empty();
    }
    return HttpResponse::error(404, u"Unknown test hook"_s);
}

} // namespace devserver
