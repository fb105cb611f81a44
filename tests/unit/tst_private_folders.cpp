// Each test process keeps its files in folders of its own: two runs of the
// same executable side by side, each as the UI tests are set up (test mode,
// the same application name), leave a draft in the same conversation, and
// neither they nor this process see another's.

#include "viewmodels/draft_store.h"

#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>
#include <array>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kUser = u"31"_s;
const QString kConversation = u"1"_s;

// Where the drafts go, as the application context puts them.
QString draftFolder()
{
    QStandardPaths::setTestModeEnabled(true);
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// The second process: leaves a draft behind and says what it saw first.
int leaveDraft()
{
    DraftStore drafts(draftFolder());
    const QString before = drafts.draft(kUser, kConversation).text;
    drafts.setDraft(kUser, kConversation, Draft {u"Gui sau"_s, std::nullopt});
    drafts.flush();
    std::printf("%s\n%s\n%s\n", qPrintable(qEnvironmentVariable("HOME")), qPrintable(drafts.fileOf(kUser)),
        qPrintable(before.isEmpty() ? u"-"_s : before));
    return QFile::exists(drafts.fileOf(kUser)) ? 0 : 1;
}

bool inside(const QString &path, const QString &folder)
{
    return QDir::cleanPath(path).startsWith(QDir::cleanPath(folder) + u'/');
}

} // namespace

class TestPrivateFolders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Everything a test may write goes under one folder of this process's,
    // with test mode on or off.
    void everyWritableLocationIsPrivate()
    {
        const QString home = qEnvironmentVariable("HOME");
        const QString root = QFileInfo(home).path();
        QVERIFY(QFileInfo(root).fileName().startsWith(u"vesk-test-"_s));
        QCOMPARE(QFileInfo(root).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        QVERIFY(inside(QDir::tempPath(), root));
        for (const bool testMode : {false, true}) {
            QStandardPaths::setTestModeEnabled(testMode);
            for (const auto location : {QStandardPaths::AppDataLocation, QStandardPaths::GenericDataLocation,
                     QStandardPaths::AppConfigLocation, QStandardPaths::GenericConfigLocation,
                     QStandardPaths::CacheLocation, QStandardPaths::GenericCacheLocation,
                     QStandardPaths::RuntimeLocation, QStandardPaths::TempLocation,
                     QStandardPaths::HomeLocation, QStandardPaths::PicturesLocation,
                     QStandardPaths::DocumentsLocation}) {
                const QString path = QStandardPaths::writableLocation(location);
                QVERIFY2(inside(path, root), qPrintable(u"%1 (test mode %2)"_s.arg(path).arg(testMode)));
            }
            QVERIFY(inside(QSettings().fileName(), root));
        }
    }

    void twoRunsSideBySideNeverMeet()
    {
        const QString ownFolder = draftFolder();
        std::array<QProcess, 2> runs;
        for (QProcess &run : runs) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(u"VESK_LEAVE_DRAFT"_s, u"1"_s);
            run.setProcessEnvironment(environment);
            run.start(QCoreApplication::applicationFilePath(), {});
        }
        QStringList homes;
        for (QProcess &run : runs) {
            QVERIFY(run.waitForFinished(60000));
            QCOMPARE(run.exitStatus(), QProcess::NormalExit);
            QCOMPARE(run.exitCode(), 0);
            const QStringList seen = QString::fromLocal8Bit(run.readAllStandardOutput()).split(u'\n');
            QCOMPARE(seen.size(), 4);
            // Neither found the other's draft, and the draft stayed in its home.
            QCOMPARE(seen[2], u"-"_s);
            QVERIFY2(inside(seen[1], seen[0]), qPrintable(seen[1]));
            QVERIFY(!inside(seen[1], ownFolder));
            // Gone with the process: no later run finds it either.
            QVERIFY(!QFileInfo::exists(QFileInfo(seen[0]).path()));
            homes.append(seen[0]);
        }
        QVERIFY(homes[0] != homes[1]);
        QVERIFY(homes[0] != qEnvironmentVariable("HOME"));
        DraftStore drafts(ownFolder);
        QCOMPARE(drafts.draft(kUser, kConversation).text, QString());
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("VESK_LEAVE_DRAFT"))
        return leaveDraft();
    TestPrivateFolders test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_private_folders.moc"
