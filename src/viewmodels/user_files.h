#pragma once

#include <QByteArray>
#include <QString>

// The files that keep what belongs to one signed-in user (drafts, muted
// conversations): one file per user and kind in the application's data
// folder, private to the account.
namespace user_files {

// The id as hex: any id makes a safe file name.
QString fileOf(const QString &directory, const QString &kind, const QString &userId);
// What a user keeps is theirs alone: the folder is made private to the
// account (also a folder an earlier version made readable to everyone).
void makePrivateFolder(const QString &directory);
// Replaces the file whole or not at all, readable by the account only.
// Logs and returns false when it could not.
bool savePrivate(const QString &path, const QByteArray &bytes);

} // namespace user_files
