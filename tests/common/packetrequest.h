#pragma once

#include "datapacket.h"

#include <QByteArray>
#include <QCborStreamWriter>
#include <QString>

// The payload of a request for UpDPDetails whose arguments are `args` data packets of `rows` rows
// of `cells` null cells, written straight as CBOR: the kind of payload that inflates from a few
// KiB, for the tests of what a request may cost once decoded.
inline QByteArray packetRequestPayload(int args, int rows, int cells, const QString& session = {})
{
    QByteArray out;
    QCborStreamWriter w(&out);
    w.startMap(6);
    w.append(QLatin1StringView("v"));
    w.append(1);
    w.append(QLatin1StringView("object"));
    w.append(QLatin1StringView("QuorixDPUpdate.DPUpdate"));
    w.append(QLatin1StringView("method"));
    w.append(QLatin1StringView("UpDPDetails"));
    w.append(QLatin1StringView("session"));
    w.append(session);
    w.append(QLatin1StringView("byref"));
    w.startArray(0);
    w.endArray();
    w.append(QLatin1StringView("args"));
    w.startArray(quint64(args));
    for (int a = 0; a < args; ++a) {
        w.append(QCborTag(packetcodec::PacketTag));
        w.startMap(2);
        w.append(QLatin1StringView("fields"));
        w.startArray(quint64(cells));
        for (int c = 0; c < cells; ++c) {
            w.startArray(3);
            w.append(QStringLiteral("F%1").arg(c));
            w.append(1);
            w.append(0);
            w.endArray();
        }
        w.endArray();
        w.append(QLatin1StringView("rows"));
        w.startArray(quint64(rows));
        for (int r = 0; r < rows; ++r) {
            w.startArray(quint64(cells));
            for (int c = 0; c < cells; ++c)
                w.appendNull();
            w.endArray();
        }
        w.endArray();
        w.endMap();
    }
    w.endArray();
    w.endMap();
    return out;
}
