#pragma once

#include "result.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The publisher keys the updater trusts and the check of a release's signed file list. Keys come
// from "LMVUpdate.pub" in the application folder (one hex key a line, installed with the updater)
// and from the key built into the program (QUORIX_UPDATE_PUBLIC_KEY at configure time).
namespace releasetrust {

QString keyFileName();
QList<QByteArray> trustedKeys(const QString& appDir);
// Ok when one of the keys signed exactly these bytes.
Status verify(const QByteArray& manifest, const QByteArray& signature, const QList<QByteArray>& keys);

} // namespace releasetrust
