// Helper of scripts/check-packages.sh, run against the installed packages in a clean root:
//
//   quorix-pkgcheck signin HOST PORT      asks the server for its demo teacher and signs in
//   quorix-pkgcheck screenshot FILE.png [PERCENT]
//                                         grabs the X screen ($DISPLAY) into FILE.png; exits 1
//                                         when windows cover less than PERCENT (default 1) of it
#include "datapacket.h"
#include "remoteconnection.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

// Reads the named field from the packet's first row. A missing field or a packet with no rows
// gives an empty string, which the callers treat as absent.
QString text(const DataPacket& p, const QString& field)
{
    const int i = p.fieldIndex(field);
    return i >= 0 && !p.rows.isEmpty() ? p.rows.first().value(i).toString() : QString();
}

int signin(const QString& host, quint16 port)
{
    QTextStream out(stdout), err(stderr);
    // Each call opens a fresh connection to the named object, so DemoHint and Login each use their
    // own.
    auto call = [&](const QString& object, const QString& method, QList<RemoteArg> args) {
        RemoteConnection c(host, port, object);
        c.setTimeouts(5000, 30000);
        return c.call(method, args);
    };
    const auto hint = call(QStringLiteral("QuorixPub.Session"), QStringLiteral("DemoHint"), {});
    if (!hint) {
        err << "DemoHint: " << hint.error() << Qt::endl;
        return 1;
    }
    const DataPacket h = hint->value<DataPacket>();
    // Only User is required. A missing Password field becomes an empty string and is still sent to
    // Login.
    const QString user = text(h, QStringLiteral("User"));
    if (user.isEmpty()) {
        err << "the server holds no demo school" << Qt::endl;
        return 1;
    }
    const auto login = call(QStringLiteral("QuorixPub.Session"), QStringLiteral("Login"),
                            {user, text(h, QStringLiteral("Password"))});
    if (!login) {
        err << "Login " << user << ": " << login.error() << Qt::endl;
        return 1;
    }
    const DataPacket who = login->value<DataPacket>();
    // A Login call that succeeds still counts as a failure with exit 1 when its packet carries no
    // Session text.
    if (text(who, QStringLiteral("Session")).isEmpty()) {
        err << "Login " << user << " gave no session" << Qt::endl;
        return 1;
    }
    out << "signed in as " << user << " (user code " << text(who, QStringLiteral("UserCode")) << ")"
        << Qt::endl;
    return 0;
}

int screenshot(const QString& file, double minPercent)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "no screen\n");
        return 1;
    }
    // Window id 0 grabs the whole screen, and QImage::save picks the file format from the suffix
    // of FILE.
    const QImage shot = screen->grabWindow(0).toImage();
    if (shot.isNull() || !shot.save(file)) {
        std::fprintf(stderr, "cannot grab the screen into %s\n", qPrintable(file));
        return 1;
    }
    // The X server runs with a black background: count what a window has drawn over it.
    const QRgb background = shot.pixel(0, 0);
    qint64 drawn = 0;
    // Every second pixel in each direction is sampled, a quarter of the screen. On 1024x768 that
    // is 512*384 = 196608 samples, so the default 1 percent needs at least 1967 pixels that differ
    // from the corner colour.
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            drawn += shot.pixel(x, y) != background;
    const qint64 sampled = qint64(shot.width() / 2) * (shot.height() / 2);
    std::printf("%s: %dx%d, %.1f%% drawn\n", qPrintable(file), shot.width(), shot.height(),
                100.0 * double(drawn) / double(sampled ? sampled : 1));
    // The test is made by multiplying both sides, so it needs no division. It exits 0 once the
    // drawn share reaches minPercent.
    return 100.0 * double(drawn) >= minPercent * double(sampled) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const QString command = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (command == u"signin" && argc == 4) {
        // signin needs no GUI, so a core application is enough. screenshot needs QGuiApplication
        // so that QScreen is available.
        QCoreApplication app(argc, argv);
        // A PORT argument that is not a number converts to 0 through toUInt.
        return signin(QString::fromLocal8Bit(argv[2]), quint16(QString::fromLocal8Bit(argv[3]).toUInt()));
    }
    if (command == u"screenshot" && (argc == 3 || argc == 4)) {
        QGuiApplication app(argc, argv);
        return screenshot(QString::fromLocal8Bit(argv[2]),
                          argc == 4 ? QString::fromLocal8Bit(argv[3]).toDouble() : 1.0);
    }
    // A wrong command or argument count exits with 2, which keeps it apart from exit 1 for a
    // failed check.
    std::fprintf(stderr, "usage: quorix-pkgcheck signin HOST PORT | screenshot FILE.png [PERCENT]\n");
    return 2;
}
