#include "uDM.h"

#include "quorixpub.h"
#include "uAppConst.h"
#include "uConstDP.h"

#include <QFile>
#include <QResource>
#include <QScopeGuard>

Result<std::unique_ptr<Tdm>> Tdm::create(QWidget* owner)
{
    std::unique_ptr<Tdm> dm(new Tdm(owner));

    // The initials table is installation data: without it the module cannot search names.
    const QString tablePath = GetAppPath() + appconst::kInitialsTable;
    QFile table(tablePath);
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
        return Error{QStringLiteral("无法读取拼音首字母表 %1：%2").arg(tablePath, table.errorString())};
    const QString text = QString::fromUtf8(table.readAll());
    dm->m_initials = text.split(QLatin1Char('\n'));
    for (QString& line : dm->m_initials) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    // A final line break ends the last line; it does not start another one.
    if (!dm->m_initials.isEmpty() && dm->m_initials.constLast().isEmpty())
        dm->m_initials.removeLast();
    return dm;
}

Tdm::Tdm(QWidget* owner)
    : sconnDPQuery(appconst::kDefaultHost, appconst::kDefaultPort,
                   remote::objectName(remote::object::DPQuery))
    , sconnDPUpdate(appconst::kDefaultHost, appconst::kDefaultPort,
                    remote::objectName(remote::object::DPUpdate))
    , m_owner(owner)
{
    RDMCreate(owner);

    // A missing style library is not fatal here: each picture asked from it reports the failure.
    m_style.path = GetAppPath() + appconst::kStyleLibrary;
    m_style.loaded = QResource::registerResource(m_style.path);

    // Digits and dots: an address; anything else: a host name. Both go to the socket as they are
    // (it resolves names itself); an empty setting keeps the loopback default.
    const QString address = GetServerIP();
    if (!address.isEmpty()) {
        sconnDPQuery.setHost(address);
        sconnDPUpdate.setHost(address);
    }
    const int port = GetServerPort();
    if (port > 0 && port <= 65535) {
        sconnDPQuery.setPort(quint16(port));
        sconnDPUpdate.setPort(quint16(port));
    }

    // Group totals are never stored: they follow the two score fields on every row change.
    (void)cdsGroupInfo.addCalculatedField(FieldDef{QStringLiteral("TotalScore"), FieldType::Integer, 0});
    cdsGroupInfo.setCalcFieldsHandler([](RecordSet& rs) {
        (void)rs.setValue(u"TotalScore", rs.asInteger(u"BYScore") + rs.asInteger(u"PPScore"));
    });
}

Tdm::~Tdm()
{
    RDMDestory();
    m_initials.clear();
    if (m_style.loaded)
        QResource::unregisterResource(m_style.path);
}

bool Tdm::IsIpAddressText(const QString& address)
{
    for (const QChar c : address) {
        if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('.'))
            return false;
    }
    return true;
}

Result<QVariant> Tdm::call(RemoteConnection& connection, const RemoteMethod& method, QList<RemoteArg>& args)
{
    connection.setSessionToken(GetSessionToken());
    const bool keepOpen = m_holdConnections;
    auto closeConnection = qScopeGuard([&connection, keepOpen] {
        if (!keepOpen)
            connection.close();
    });
    ++m_callCount;
    return connection.call(method, args);
}

Tdm::HoldConnections::HoldConnections(Tdm& dm)
    : m_dm(dm)
{
    m_dm.m_holdConnections = true;
}

Tdm::HoldConnections::~HoldConnections()
{
    m_dm.m_holdConnections = false;
    m_dm.sconnDPQuery.close();
    m_dm.sconnDPUpdate.close();
}

Result<QVariant> Tdm::callQuery(const RemoteMethod& method, QList<RemoteArg>& args)
{
    return call(sconnDPQuery, method, args);
}

Result<QVariant> Tdm::callUpdate(const RemoteMethod& method, QList<RemoteArg>& args)
{
    return call(sconnDPUpdate, method, args);
}

void Tdm::showError(const QString& prefix, const QString& message) const
{
    QuorixMsgBoxError(prefix + message, m_owner);
}

bool Tdm::saveDelta(RecordSet& recordSet, const RemoteMethod& method)
{
    if (recordSet.changeCount() == 0)
        return true;
    QList<RemoteArg> args{QVariant::fromValue(recordSet.delta()), RemoteArg::ref(qint64(0)),
                          RemoteArg::ref(qint64(0))};
    const Result<QVariant> reply = callUpdate(method, args);
    if (!reply) {
        showError(dpconst::kSaveError, reply.error());
        return false;
    }
    const qint64 errorCount = args.at(2).value.toLongLong();
    if (errorCount != 0)
        return false; // the changes stay pending and go again with the next save
    recordSet.mergeChangeLog();
    return true;
}
