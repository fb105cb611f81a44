/*
 * Checks the wording a user reads outside the message list: the unread badge and the title and
 * body of a desktop notification. Each pair of slots is table-driven, so Qt Test runs the plain
 * slot once per row that its _data slot lists, and a row holds both the input and the expected
 * text. Notification rows are turned into JSON and parsed into a message first, then handed to the
 * title and body functions, so parsing is exercised on the way.
 */
#include "models/conversation_dto.h"
#include "models/message_dto.h"
#include "utils/text_formatters.h"
#include "views/home/home_notifications.h"

#include <QtTest>
#include <boost/json.hpp>

using namespace Qt::Literals::StringLiterals;

// A new case is a new row here, and a slot's QFETCH names and types must match its columns
// exactly, or the run aborts at the fetch.
class TestHomeTexts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void unreadTexts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("badge");
        QTest::newRow("none") << 0 << QString();
        QTest::newRow("negative is none") << -3 << QString();
        QTest::newRow("one") << 1 << u"1"_s;
        QTest::newRow("99 in full") << 99 << u"99"_s;
        // 99 is the last number written out; 100 and 12345 give the same "99+", so the badge has a
        // bounded width.
        QTest::newRow("100 capped") << 100 << u"99+"_s;
        QTest::newRow("thousands") << 12345 << u"99+"_s;
    }
    void unreadTexts()
    {
        QFETCH(int, count);
        QFETCH(QString, badge);
        QCOMPARE(text_formatters::unreadBadgeText(count), badge);
    }

    // The desktop notification of an incoming message.
    void notificationTexts_data()
    {
        QTest::addColumn<int>("conversation"); // 0 none in the list, 1 direct, 2 group
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        // The enumerators are cast to int because the column is int, and the same number goes
        // straight into the "type" field of the JSON.
        const int text = int(MessageType::text), image = int(MessageType::image),
                  file = int(MessageType::file);
        QTest::newRow("direct text") << 1 << text << u"Chào em"_s << QString() << QString() << u"Bình"_s
                                     << u"Chào em"_s;
        QTest::newRow("group text") << 2 << text << u"Họp nhé"_s << QString() << QString()
                                    << u"Phòng Kế hoạch · Bình"_s << u"Họp nhé"_s;
        QTest::newRow("conversation not in the list")
            << 0 << text << u"Xin chào"_s << QString() << QString() << u"Bình"_s << u"Xin chào"_s;
        QTest::newRow("image") << 2 << image << QString() << u"anh.png"_s << u"image/png"_s
                               << u"Phòng Kế hoạch · Bình"_s << u"Đã gửi một ảnh"_s;
        // A file whose content type says picture is shown as a picture.
        QTest::newRow("file that is a picture")
            << 1 << file << QString() << u"chup.jpg"_s << u"image/jpeg"_s << u"Bình"_s << u"Đã gửi một ảnh"_s;
        QTest::newRow("file") << 1 << file << u"xem giúp"_s << u"báo cáo.pdf"_s << u"application/pdf"_s
                              << u"Bình"_s << u"Đã gửi tệp báo cáo.pdf"_s;
        // Markup stays text: the notifier shows it as it came.
        QTest::newRow("markup") << 1 << text << u"<b>đậm</b>"_s << QString() << QString() << u"Bình"_s
                                << u"<b>đậm</b>"_s;
    }
    void notificationTexts()
    {
        QFETCH(int, conversation);
        QFETCH(int, type);
        QFETCH(QString, content);
        QFETCH(QString, fileName);
        QFETCH(QString, contentType);
        QFETCH(QString, title);
        QFETCH(QString, body);
        ConversationDto chat;
        chat.id = u"c1"_s;
        chat.name = u"Phòng Kế hoạch"_s;
        // For 0 this still makes a direct chat, but it is not used: a null pointer goes to the
        // title function instead, which then falls back to the sender's name.
        chat.type = conversation == 2 ? ConversationType::group : ConversationType::direct;
        // Built from the wire, as the hub delivers it, so the picture test is the real one.
        boost::json::object json {{"id", "m1"}, {"conversationId", "c1"}, {"senderId", "u2"},
            {"senderName", "Bình"}, {"content", content.toStdString()}, {"type", type},
            {"sentAt", "2026-01-02T03:04:05Z"}};
        // Text rows leave fileName empty and so carry no "attachment" key at all, which is
        // different from sending an empty attachment.
        if (!fileName.isEmpty()) {
            json["attachment"] = boost::json::object {{"id", "a1"}, {"fileName", fileName.toStdString()},
                {"contentType", contentType.toStdString()}, {"url", "/files/a1"}, {"sizeBytes", 10}};
        }
        const MessageDto message = MessageDto::fromJson(json);
        QCOMPARE(HomeNotifications::notificationTitle(message, conversation ? &chat : nullptr), title);
        QCOMPARE(HomeNotifications::notificationBody(message), body);
    }
};

QTEST_MAIN(TestHomeTexts)
#include "tst_home_texts.moc"
