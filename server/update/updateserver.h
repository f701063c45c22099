#pragma once

#include "releasestore.h"
#include "result.h"

#include <QHostAddress>

#include <memory>

class QThread;
class UpdateListener;

// The update port (8887 by default): a listener on a thread of its own that serves the updater's
// remote object from the release store. File chunks are large and need no database, so they stay
// away from the client port's workers.
class UpdateServer
{
public:
    UpdateServer(QString storeRoot, QHostAddress listen, quint16 port, int idleTimeoutMs);
    ~UpdateServer();

    Status start();
    // Stops listening and closes every connection; safe to call twice.
    void stop();
    quint16 port() const { return m_boundPort; }

private:
    ReleaseStore m_store;
    QHostAddress m_listen;
    quint16 m_port;
    int m_idleTimeoutMs;
    quint16 m_boundPort = 0;
    std::unique_ptr<QThread> m_thread;
    UpdateListener* m_listener = nullptr; // lives on m_thread, deleted when it finishes
};

namespace updateframes {
// One reply frame. Chunks of files that do not compress (archives, images, programs) go as
// stored deflate blocks, still a zlib stream for any reader: compressing them costs the server
// far more than it saves on the network.
Result<QByteArray> encodeReply(const QCborValue& reply, bool bulk);
} // namespace updateframes
