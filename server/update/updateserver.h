#pragma once

#include "releasestore.h"
#include "result.h"

#include <QHostAddress>
#include <QSslConfiguration>

#include <optional>

#include <memory>
#include <vector>

class ChunkFrameCache;
class QThread;
class UpdateListener;
class UpdateService;

// The update port (8887 by default): a listener on a thread of its own deals connections out to
// a few worker threads that serve the updater's remote object from the release store. File
// chunks are large and need no database, so they stay away from the client port's workers.
class UpdateServer
{
public:
    // Reply frames of chunks kept for other updaters asking for the same (a release of a few
    // hundred megabytes fits).
    static constexpr qint64 CacheBytes = qint64(256) << 20;

    UpdateServer(QString storeRoot, QHostAddress listen, quint16 port, int idleTimeoutMs, int workers = 2);
    ~UpdateServer();

    // With a configuration (certificate and key): the port speaks TLS only, as the client port
    // does. Before start().
    void setTls(QSslConfiguration tls) { m_tls = std::move(tls); }
    // A fault aid for tests: chunks of these files are answered with no data (UpdateService).
    // Before start().
    void setNoChunks(const QStringList& fileNames);
    Status start();
    // Stops listening and closes every connection; safe to call twice.
    void stop();
    quint16 port() const { return m_boundPort; }

private:
    ReleaseStore m_store;
    std::unique_ptr<UpdateService> m_service;
    std::unique_ptr<ChunkFrameCache> m_cache;
    QHostAddress m_listen;
    quint16 m_port;
    int m_idleTimeoutMs;
    int m_workerCount;
    std::optional<QSslConfiguration> m_tls;
    quint16 m_boundPort = 0;
    std::vector<std::unique_ptr<QThread>> m_threads; // the listener's first, then the workers'
    UpdateListener* m_listener = nullptr;            // lives on the first thread, deleted when it finishes
};

namespace updateframes {
// One reply frame. Chunks of files that do not compress (archives, images, programs) go as
// stored deflate blocks, still a zlib stream for any reader: compressing them costs the server
// far more than it saves on the network.
Result<QByteArray> encodeReply(const QCborValue& reply, bool bulk);
} // namespace updateframes
