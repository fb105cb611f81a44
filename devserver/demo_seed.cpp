/*
 * Fills a store with a ready-made organisation whose people, conversations and files refer to one
 * another by the ids the store returns. The run method creates the users first, then avatars, then
 * each conversation with its history, because each step needs ids from the one before. The helpers
 * share one clock that moves forward with each message, so message times follow the order of the
 * calls. File contents go to the files directory, while the store keeps the rows that describe
 * them. A run expects a fresh object, since the list of created people must start empty.
 */
#include "demo_seed.h"

#include "auth_tokens.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>

using namespace Qt::Literals::StringLiterals;

namespace devserver {

namespace {

// One row of the people table. The strings are plain UTF-16 literals, so the whole table can be
// constexpr, and they become QString values only when a user is created.
struct Person
{
    const char16_t *username;
    const char16_t *name;
    int division; // index into divisions
};

// A division together with the department it belongs to. The department name is repeated in each
// row, so renaming a department means changing all of its rows.
struct Division
{
    const char16_t *department;
    const char16_t *division;
};

// Person::division is a zero-based position in this table and is used without a range check. New
// rows belong at the end: inserting one earlier would move people to another division.
constexpr Division divisions[] = {
    {u"Khối Công nghệ", u"Phòng Phát triển phần mềm"},
    {u"Khối Công nghệ", u"Phòng Hạ tầng và Bảo mật"},
    {u"Khối Kinh doanh", u"Phòng Bán hàng"},
    {u"Khối Kinh doanh", u"Phòng Marketing"},
    {u"Khối Vận hành", u"Phòng Nhân sự"},
    {u"Khối Vận hành", u"Phòng Tài chính – Kế toán"},
};

// The first person is the demo account.
constexpr Person people[] = {
    {u"demo", u"Nguyễn Văn An", 0},
    {u"binh.tran", u"Trần Thị Bình", 0},
    {u"chi.le", u"Lê Minh Chi", 0},
    {u"dung.pham", u"Phạm Quốc Dũng", 0},
    {u"giang.hoang", u"Hoàng Thu Giang", 0},
    {u"hai.vu", u"Vũ Đức Hải", 1},
    {u"hoa.dang", u"Đặng Thị Hoa", 1},
    {u"khanh.bui", u"Bùi Gia Khánh", 1},
    {u"lam.do", u"Đỗ Tùng Lâm", 1},
    {u"lan.ho", u"Hồ Ngọc Lan", 1},
    {u"long.ngo", u"Ngô Thành Long", 2},
    {u"mai.duong", u"Dương Thanh Mai", 2},
    {u"minh.ly", u"Lý Nhật Minh", 2},
    {u"nga.dinh", u"Đinh Thúy Nga", 2},
    {u"nam.trinh", u"Trịnh Hoài Nam", 2},
    {u"oanh.mac", u"Mạc Kiều Oanh", 3},
    {u"phong.to", u"Tô Thanh Phong", 3},
    {u"phuong.la", u"La Thị Phương", 3},
    {u"quang.cao", u"Cao Minh Quang", 3},
    {u"quynh.luu", u"Lưu Diễm Quỳnh", 3},
    {u"son.ta", u"Tạ Hồng Sơn", 4},
    {u"tam.quach", u"Quách Thanh Tâm", 4},
    {u"thao.kieu", u"Kiều Phương Thảo", 4},
    {u"thang.lam", u"Lâm Đức Thắng", 4},
    {u"trang.phan", u"Phan Huyền Trang", 4},
    {u"tuan.chu", u"Chu Anh Tuấn", 5},
    {u"uyen.doan", u"Đoàn Tố Uyên", 5},
    {u"viet.nghiem", u"Nghiêm Quốc Việt", 5},
    {u"xuan.mai", u"Mai Thanh Xuân", 5},
    {u"yen.trieu", u"Triệu Hải Yến", 5},
};

// Sample lines for the long group. The seed walks through them in a cycle and takes the length
// from the array itself, so lines can be added or removed without touching the loop.
const char16_t *const chatter[] = {
    u"Mọi người xem giúp mình bản thiết kế mới nhé",
    u"Em đã cập nhật tài liệu trên thư mục chung rồi ạ",
    u"Chiều nay 3 giờ họp nhanh 15 phút được không?",
    u"Ok, mình sẽ kiểm tra lại phần này",
    u"Build mới đã lên môi trường thử nghiệm",
    u"Cảm ơn anh, em nhận được rồi 👍",
    u"Phần đăng nhập một lần chạy ổn định rồi",
    u"Ai rảnh review giúp em pull request với ạ",
    u"Tuần sau mình chốt phạm vi cho bản phát hành",
    u"Lỗi hiển thị tiếng Việt có dấu đã được sửa",
    u"Nhớ ghi lại thời gian làm việc trước thứ Sáu nhé",
    u"Khách hàng phản hồi tích cực về tính năng mới 🎉",
};

// Copies a literal into a QString. No length is passed, so reading stops at the terminating zero,
// and the argument must be a zero-terminated string.
QString text(const char16_t *value)
{
    return QString::fromUtf16(value);
}

} // namespace

// The store is kept by reference and must outlive this object. The files directory has to be the
// one the REST side serves from, otherwise the attachment rows would point at files it doesn't
// look for.
DemoSeed::DemoSeed(Store &store, const QString &filesDir, int passwordIterations)
    : m_store(store)
    , m_filesDir(filesDir)
    , m_iterations(passwordIterations)
{ }

// Creates the conversation row first, because members are added under its new id. The creation
// time is the current clock value, and the first message comes 47 seconds later. The member whose
// id equals the admin argument becomes the admin; with the default of 0 nobody does, as long as no
// user has id 0.
qint64 DemoSeed::conversation(
    ConversationKind kind, const QString &name, const QList<qint64> &members, qint64 admin)
{
    ConversationRow row;
    row.type = kind;
    row.name = name;
    row.createdMs = m_clockMs;
    const qint64 id = m_store.createConversation(row);
    for (qint64 member : members)
        m_store.addMember(id, member, member == admin);
    return id;
}

// Moves the clock before stamping the message, so no two seeded messages share a time and sorting
// by time gives the order of the calls. Returns the id of the message, which the caller keeps when
// it later replies to it, pins it or adds a reaction. A replyTo of 0 stands for no reply.
qint64 DemoSeed::say(qint64 conversationId, qint64 senderId, const QString &content, qint64 replyTo)
{
    m_clockMs += 47'000; // history reads more naturally with some time between messages
    MessageRow row;
    row.conversationId = conversationId;
    row.senderId = senderId;
    row.content = content;
    row.sentMs = m_clockMs;
    row.replyToId = replyTo;
    return m_store.insertMessage(row);
}

// Draws a PNG in memory from integer arithmetic alone, so the same size and seed give the same
// pixels on each run. The seed shifts the base colour and the height of the discs.
QByteArray DemoSeed::picture(int width, int height, int seed) const
{
    // A soft diagonal gradient with a few discs: no fonts needed, so no GUI application either.
    QImage image(width, height, QImage::Format_RGB32);
    // The remainders keep the base colour in range: red 40 to 199, green 90 to 209, blue 160 to
    // 249. Seed 2 gives red 40 + 140 = 180, green 90 + 80 = 170 and blue 160 + 50 = 210.
    const int r0 = 40 + (seed * 70) % 160;
    const int g0 = 90 + (seed * 40) % 120;
    const int b0 = 160 + (seed * 25) % 90;
    for (int y = 0; y < height; ++y) {
        // Format_RGB32 stores each pixel as 32 bits, the size of a QRgb, which is what makes this
        // cast and the indexing by x valid. Another image format would need different access.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Grows along the diagonal from 0 at the top left to just under 255 at the bottom
            // right. Adding it to a base colour can pass 255, so each channel is wrapped with a
            // remainder: with red starting at 180, the value returns to 0 where t reaches 76.
            const int t = (x + y) * 255 / (width + height);
            QRgb color = qRgb((r0 + t) % 256, (g0 + t / 2) % 256, (b0 + 255 - t) % 256);
            for (int k = 0; k < 3; ++k) {
                // The disc centres sit at one, two and three quarters of the width, and the
                // remainder moves each one up, leaves it in the middle or moves it down. For 640
                // by 400 with seed 2 they are (160, 280), (320, 120) and (480, 200).
                const int cx = width * (k + 1) / 4;
                const int cy = height / 2 + ((k + seed) % 3 - 1) * height / 5;
                const int dx = x - cx;
                const int dy = y - cy;
                // Compares squared distances, which avoids a square root per pixel. The loop
                // doesn't stop at a hit, so where discs overlap the later one is on top.
                if (dx * dx + dy * dy < (height / 6) * (height / 6))
                    color = qRgb(255, 255 - k * 40, 220 - k * 60);
            }
            line[x] = color;
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format must be named, since a buffer has no file name from which Qt could choose one.
    image.save(&buffer, "PNG");
    return bytes;
}

// Stores a file and posts the message that carries it. The returned id is that of the message, not
// of the attachment, so it can be passed to pin and setReaction just like the result of say.
qint64 DemoSeed::attach(qint64 conversationId, qint64 senderId, const QString &fileName,
    const QString &contentType, const QByteArray &bytes)
{
    AttachmentRow row;
    row.id = QString::fromLatin1(randomToken(18));
    row.fileName = fileName;
    row.contentType = contentType;
    row.sizeBytes = bytes.size();
    // The random id is also the name on disk. Two attachments can therefore share a display name
    // without overwriting each other, and the display name never becomes part of a path.
    row.storagePath = QDir(m_filesDir).absoluteFilePath(row.id);
    row.ownerId = senderId;
    row.conversationId = conversationId;
    QDir().mkpath(m_filesDir);
    QFile file(row.storagePath);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    m_store.insertAttachment(row);

    // Takes the same clock step as say, so files and text messages stay in one sequence. The
    // message is built here because it also needs a kind and an attachment id.
    m_clockMs += 47'000;
    MessageRow message;
    message.conversationId = conversationId;
    message.senderId = senderId;
    message.content = fileName;
    // The content type alone decides the kind: image/png gives an image message, text/csv a file
    // message.
    message.type = contentType.startsWith(u"image/"_s) ? MessageKind::Image : MessageKind::File;
    message.attachmentId = row.id;
    message.sentMs = m_clockMs;
    return m_store.insertMessage(message);
}

// Inserts everything between beginBatch and endBatch, with no early return that could leave the
// batch open. The order of the calls matters throughout: it sets the message times and decides
// which messages come after a read mark.
void DemoSeed::run()
{
    m_store.beginBatch();
    // Starts three days back. The roughly 330 messages at 47 seconds each cover a little over four
    // hours, so the whole history stays in the past.
    m_clockMs = QDateTime::currentMSecsSinceEpoch() - 3LL * 24 * 3600 * 1000;

    // Everyone shares the demo password. PBKDF2 is the slow part of the seed, so it runs twice, not
    // thirty times: one salted hash for the demo account and one for all the colleagues.
    const QString demoHash = hashPassword(text(DemoSeed::password), m_iterations);
    const QString colleagueHash = hashPassword(text(DemoSeed::password), m_iterations);
    for (const Person &person : people) {
        UserRow user;
        user.username = text(person.username);
        user.displayName = text(person.name);
        user.email = QString(text(person.username) + u"@vesk.vn"_s);
        // The list is empty only on the first pass, because the new id is appended at the end of
        // the loop body. That is how the first person gets a separate hash and, below, the single
        // sign-on digest.
        user.passwordHash = m_people.isEmpty() ? demoHash : colleagueHash;
        user.department = text(divisions[person.division].department);
        user.division = text(divisions[person.division].division);
        if (m_people.isEmpty())
            user.ssoDigest = tokenDigest(text(DemoSeed::ssoToken).toUtf8());
        m_people.append(m_store.createUser(user));
    }
    const qint64 an = m_people[0];
    // Ids are appended in table order, so p(5) is the user made from people[5]. Reordering the
    // people table would change who belongs to each conversation below.
    const auto p = [this](int index) { return m_people[index]; };
    const QList<qint64> devTeam {p(0), p(1), p(2), p(3), p(4)};
    QList<qint64> everyone = m_people;

    // A profile picture for a few people.
    for (int i : {1, 3, 6, 11}) {
        AttachmentRow avatar;
        const QByteArray bytes = picture(96, 96, i);
        avatar.id = QString::fromLatin1(randomToken(18));
        avatar.fileName = u"avatar.png"_s;
        avatar.contentType = u"image/png"_s;
        avatar.sizeBytes = bytes.size();
        avatar.storagePath = QDir(m_filesDir).absoluteFilePath(avatar.id);
        avatar.ownerId = p(i);
        QDir().mkpath(m_filesDir);
        QFile file(avatar.storagePath);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        m_store.insertAttachment(avatar);
        m_store.setAvatar(p(i), QString(u"files/"_s + avatar.id));
    }

    // 1. The 300-message group, for paging.
    const qint64 devGroup =
        conversation(ConversationKind::Group, u"Phòng Phát triển phần mềm"_s, devTeam, an);
    for (int i = 0; i < 300; ++i) {
        // Since 7 and 5 share no factor, the senders rotate through all five members in the order
        // 3, 0, 2, 4, 1. The twelve texts repeat at a different pace, so the same person repeats a
        // text only after 60 messages, and the number at the end keeps every message distinct.
        const qint64 sender = devTeam[(i * 7 + 3) % devTeam.size()];
        say(devGroup, sender,
            QString(text(chatter[i % std::size(chatter)]) + u" (#"_s + QString::number(i + 1) + u')'));
    }
    // The two messages below come after this read mark, so the demo account has something unread
    // here. The same pattern is used in other conversations.
    m_store.markRead(devGroup, an);
    say(devGroup, p(2), u"Sáng mai ai đi sớm mua giúp cà phê nhé ☕"_s);
    say(devGroup, p(4), u"Em đăng ký ạ"_s);

    // 2. A project group with pictures, a file, a reply, reactions and pins.
    const qint64 project = conversation(
        ConversationKind::Group, u"Dự án VESK Chat"_s, {p(0), p(1), p(2), p(5), p(10), p(15)}, an);
    const qint64 kickoff = say(project, an, u"Chào cả nhóm, mình bắt đầu dự án từ tuần này nhé!"_s);
    const qint64 plan = attach(project, p(1), u"ke-hoach-du-an.csv"_s, u"text/csv"_s,
        QString(u"Hạng mục,Người phụ trách,Hạn\nĐăng nhập,Bình,15/06\nDanh bạ,Chi,22/06\n"
                u"Nhóm chat,An,29/06\n"_s)
            .toUtf8());
    const qint64 mockup =
        attach(project, p(2), u"giao-dien-trang-chu.png"_s, u"image/png"_s, picture(640, 400, 2));
    const qint64 question = say(project, p(5), u"Máy chủ thử nghiệm dùng cổng 55874 phải không?"_s);
    say(project, an, u"Đúng rồi, cổng 55874 nhé"_s, question);
    say(project, p(10), u"Khách hàng hỏi khi nào có bản demo"_s);
    const qint64 deadline = say(project, an, u"Bản demo dự kiến ngày 30/06"_s);
    attach(project, p(15), u"anh-su-kien.png"_s, u"image/png"_s, picture(480, 320, 5));
    m_store.setReaction(kickoff, p(1), u"👍"_s);
    m_store.setReaction(kickoff, p(2), u"👍"_s);
    m_store.setReaction(kickoff, p(5), u"❤️"_s);
    m_store.setReaction(mockup, an, u"😍"_s);
    m_store.setReaction(deadline, p(10), u"🎉"_s);
    m_store.pin(plan, project, an);
    m_store.pin(deadline, project, an);
    m_store.markRead(project, an);
    say(project, p(15), u"Em gửi thêm ảnh minh hoạ trong chiều nay ạ"_s);

    // 3. A locked announcements group with everyone.
    const qint64 news = conversation(ConversationKind::Group, u"Thông báo công ty"_s, everyone, p(20));
    say(news, p(20), u"Công ty nghỉ lễ Quốc khánh từ 31/8 đến hết 3/9"_s);
    const qint64 policy = attach(news, p(20), u"quy-dinh-nghi-le.txt"_s, u"text/plain"_s,
        u"Quy định nghỉ lễ năm nay: mọi người bàn giao công việc trước kỳ nghỉ.\n"_s.toUtf8());
    m_store.pin(policy, news, p(20));
    // Locked last, once the group's history and its pin are in place.
    m_store.setLocked(news, true);

    // 4-7. Direct conversations of the demo account.
    const qint64 withBinh = conversation(ConversationKind::Direct, {}, {an, p(1)});
    const qint64 hello = say(withBinh, p(1), u"Anh An ơi, chiều nay anh có rảnh không ạ?"_s);
    say(withBinh, an, u"Có em, 4 giờ nhé"_s, hello);
    attach(withBinh, p(1), u"so-do-he-thong.png"_s, u"image/png"_s, picture(400, 300, 7));
    m_store.markRead(withBinh, an);
    const qint64 thanks = say(withBinh, p(1), u"Em gửi anh sơ đồ rồi đó"_s);
    m_store.setReaction(thanks, an, u"👍"_s);

    const qint64 withChi = conversation(ConversationKind::Direct, {}, {an, p(2)});
    say(withChi, p(2), u"Anh xem giúp em báo cáo tuần"_s);
    attach(withChi, p(2), u"bao-cao-tuan.txt"_s, u"text/plain"_s,
        u"Báo cáo tuần: hoàn thành màn hình đăng nhập, đang làm danh bạ.\n"_s.toUtf8());
    say(withChi, an, u"Ok em, mình xem rồi, ổn nhé"_s);
    m_store.markRead(withChi, an);

    const qint64 withHoa = conversation(ConversationKind::Direct, {}, {an, p(6)});
    say(withHoa, p(6), u"Chứng chỉ TLS của máy chủ thử nghiệm sắp hết hạn"_s);
    say(withHoa, p(6), u"Anh duyệt giúp em yêu cầu gia hạn nhé"_s);

    const qint64 withLong = conversation(ConversationKind::Direct, {}, {an, p(10)});
    say(withLong, an, u"Chào anh Long, hẹn anh buổi demo tuần sau"_s);
    m_store.markRead(withLong, an);

    // 8-11. More groups.
    const qint64 sales = conversation(
        ConversationKind::Group, u"Khối Kinh doanh"_s, {an, p(10), p(11), p(12), p(15), p(16)}, p(10));
    say(sales, p(11), u"Doanh số tháng này vượt 12% so với kế hoạch 🎯"_s);
    say(sales, p(16), u"Chiến dịch quảng cáo mới chạy từ thứ Hai"_s);
    m_store.markRead(sales, an);

    const qint64 football = conversation(
        ConversationKind::Group, u"Bóng đá cuối tuần ⚽"_s, {an, p(3), p(7), p(13), p(21), p(25)}, p(3));
    say(football, p(3), u"Thứ Bảy 7 giờ sân Mỹ Đình nhé anh em"_s);
    const qint64 join = say(football, p(7), u"Mình tham gia!"_s);
    m_store.setReaction(join, p(3), u"⚽"_s);

    const qint64 infra = conversation(
        ConversationKind::Group, u"Hạ tầng và Bảo mật"_s, {an, p(5), p(6), p(7), p(8), p(9)}, p(5));
    say(infra, p(8), u"Đã vá bản cập nhật bảo mật cho máy chủ cơ sở dữ liệu"_s);
    m_store.markRead(infra, an);

    // Built by hand because the conversation helper has no parameters for the source type and
    // code. No member is made an admin.
    ConversationRow source;
    source.type = ConversationKind::Group;
    source.name = u"Dự án DA-2024-01"_s;
    source.sourceType = u"DU_AN"_s;
    source.sourceCode = u"DA-2024-01"_s;
    source.createdMs = m_clockMs;
    const qint64 sourceGroup = m_store.createConversation(source);
    for (int i : {0, 2, 11, 26})
        m_store.addMember(sourceGroup, p(i), false);
    say(sourceGroup, p(26), u"Hồ sơ thanh toán đợt 1 đã được duyệt"_s);
    m_store.markRead(sourceGroup, an);

    // 12. A group the demo account is not in: its id must be refused to the demo account.
    const qint64 accounting = conversation(
        ConversationKind::Group, u"Phòng Tài chính – Kế toán"_s, {p(25), p(26), p(27), p(28), p(29)}, p(25));
    say(accounting, p(25), u"Nhắc mọi người nộp chứng từ trước ngày 25"_s);

    m_store.endBatch();
}

} // namespace devserver
