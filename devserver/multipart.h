#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace devserver {

struct FormPart
{
    QString name;
    QString fileName; // empty for a plain field
    QByteArray contentType;
    QByteArray data;
    bool isFile() const { return !fileName.isEmpty(); }
};

// Splits a multipart/form-data body. Returns false for a missing boundary or a malformed body.
bool parseMultipart(const QByteArray &contentType, const QByteArray &body, QList<FormPart> *parts);

const FormPart *findPart(const QList<FormPart> &parts, const QString &name);

} // namespace devserver
