#include "versioncheck.h"

#include "datapacket.h"
#include "releasemanifest.h"
#include "remoteconnection.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <QCursor>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace {

const QString updateObject = remote::objectName(remote::object::Update);

// What a worker leaves behind. Shared between the worker and the waiting caller; once the caller
// has given up, only the worker holds it.
struct WorkerState
{
    std::atomic<int> exitCode{VersionCheck::StillRunning};
    std::mutex mutex;
    QString appName;
    DataPacket packet;
    QString error;
};

// How often a wait looks at its worker's exit code within a poll interval: a worker that has
// ended is noticed within milliseconds instead of at the end of the interval, which cost every
// start a third of a second.
constexpr int kExitCheckMs = 5;

// Starts fn on its own thread and waits for its exit code, polling every pollMs (looking at the
// exit code every few milliseconds) while window messages run, at most limitMs.
int runWorker(const std::shared_ptr<WorkerState>& state, std::function<int(WorkerState&)> fn, int pollMs,
              int limitMs)
{
    try {
        std::thread([state, fn = std::move(fn)] {
            const int code = fn(*state);
            state->exitCode.store(code);
        }).detach();
    } catch (const std::system_error&) {
        return 0;
    }
    QElapsedTimer started;
    started.start();
    while (state->exitCode.load() == VersionCheck::StillRunning && started.elapsed() < limitMs)
        delayWithMessages(std::min(pollMs, kExitCheckMs));
    return state->exitCode.load();
}

} // namespace

void delayWithMessages(int ms)
{
    if (!QCoreApplication::instance()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

VersionCheck::VersionCheck(UpdaterSettings& settings, int limitMs)
    : m_settings(settings)
    , m_limitMs(limitMs)
{
}

QString VersionCheck::networkFailedText()
{
    return QStringLiteral("获取版本信息失败，网络繁忙或不可用，请稍后再试！");
}

QString VersionCheck::failedText(const QString& reason)
{
    // The reason tells a busy network from a setting to correct (an encryption the service
    // requires, a certificate that does not fit).
    return reason.isEmpty() ? networkFailedText() : networkFailedText() + u'\n' + reason;
}

bool VersionCheck::connectServer()
{
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (gui)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    bool connected = false;
    for (;;) {
        QCoreApplication::processEvents();
        auto state = std::make_shared<WorkerState>();
        const QString host = m_settings.host();
        const quint16 port = m_settings.port();
        const TlsSettings tls = m_settings.tls();
        const int limit = m_limitMs;
        const int code = runWorker(
            state,
            [host, port, tls, limit](WorkerState& s) {
                RemoteConnection c(host, port, updateObject);
                c.setTimeouts(limit, limit);
                c.setTls(tls);
                const Status opened = c.open();
                std::lock_guard lock(s.mutex);
                s.error = opened ? QString() : opened.error();
                return opened ? 1 : 2;
            },
            200, m_limitMs);
        if (code == 1) {
            connected = true;
            break;
        }
        if (code == 2) {
            std::lock_guard lock(state->mutex);
            m_error = state->error;
        }
        if (code == 0 || m_settings.failoverLeft() < 1 || !m_settings.switchServer())
            break;
        QCoreApplication::processEvents();
        delayWithMessages(200);
    }
    if (gui)
        QGuiApplication::restoreOverrideCursor();
    return connected;
}

int VersionCheck::checkNewVersion(const QString& installedVersion)
{
    m_versions.clear();
    m_error.clear();
    if (!connectServer()) {
        m_message = failedText(m_error);
        return Failed;
    }
    auto state = std::make_shared<WorkerState>();
    state->appName = m_settings.appName();
    const QString host = m_settings.host();
    const quint16 port = m_settings.port();
    const TlsSettings tls = m_settings.tls();
    const int limit = m_limitMs;
    const int code = runWorker(
        state,
        [host, port, tls, limit, installedVersion](WorkerState& s) {
            RemoteConnection c(host, port, updateObject);
            // Bounded on its own as well, so that an abandoned worker ends some time after.
            c.setTimeouts(limit, 2 * limit);
            c.setTls(tls);
            QList<RemoteArg> args{installedVersion, RemoteArg::ref(s.appName)};
            auto r = c.call(remote::GetAppNewVersion, args);
            std::lock_guard lock(s.mutex);
            if (!r) {
                s.error = r.error();
                return int(Failed);
            }
            s.appName = args.at(1).value.toString();
            if (r->canConvert<DataPacket>())
                s.packet = r->value<DataPacket>();
            return s.packet.rows.isEmpty() ? int(NothingNew) : int(Found);
        },
        100, m_limitMs);
    if (code == StillRunning) {
        // The worker's results go nowhere; the page says what happened rather than nothing.
        m_message = networkFailedText();
        return code;
    }
    std::lock_guard lock(state->mutex);
    if (code == Failed || code == 0) {
        m_message = failedText(state->error);
        return Failed;
    }
    m_settings.setAppName(state->appName);
    const DataPacket& p = state->packet;
    const auto field = [&](const Row& row, const char* name) {
        const int i = p.fieldIndex(QString::fromLatin1(name));
        return i >= 0 && i < row.size() ? row.at(i).toString() : QString();
    };
    for (const Row& row : p.rows) {
        VersionRow v{field(row, "VerMain"), field(row, "VerName"), field(row, "VerMin"),
                     field(row, "VerMemo")};
        // The service's word alone never installs an older or equal version.
        if (versions::isNewer(v.verMin, installedVersion))
            m_versions.append(v);
    }
    std::stable_sort(m_versions.begin(), m_versions.end(), [](const VersionRow& a, const VersionRow& b) {
        return versions::compare(a.verMin, b.verMin) < 0;
    });
    if (m_versions.isEmpty()) {
        m_message = QStringLiteral("没有新版本可升级，您当前版本<") + installedVersion +
                    QStringLiteral(">已是最新的！");
        return NothingNew;
    }
    return Found;
}
