/*
 * Names and writes the per-user files.
 */
#include "viewmodels/user_files.h"

#include "logging.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

using namespace Qt::Literals::StringLiterals;

namespace user_files {

QString fileOf(const QString &directory, const QString &kind, const QString &userId)
{
    // Kind "drafts" and id "aA" give "drafts-6141.json". Ids that differ only in case stay apart
    // even where file names ignore case.
    return directory + u'/' + kind + u'-' + QString::fromLatin1(userId.toUtf8().toHex()) + u".json"_s;
}

void makePrivateFolder(const QString &directory)
{
    QDir().mkpath(directory);
    QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool savePrivate(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // Permissions are narrowed before the first byte is written. Until commit() succeeds the old
    // file stays in place.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(lcChat) << "Not saved:" << QDir::toNativeSeparators(path) << file.errorString();
        return false;
    }
    return true;
}

} // namespace user_files
