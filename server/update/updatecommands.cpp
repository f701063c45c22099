/*
 * Runs the release commands of the server's command line: keygen makes the signing key, publish
 * copies a folder into the release store and signs it, releases lists what the store holds.
 * handles finds the command in the raw arguments without a parser, so a caller can tell these
 * commands from a normal start. run then parses the full option set, derives the store and key
 * paths from --data unless --releases or --key are given, and dispatches. Every failure goes
 * through fail, which prints to stderr and yields exit code 1.
 */
#include "updatecommands.h"

#include "releasestore.h"
#include "signingkey.h"

#include <QCommandLineParser>
#include <QDir>
#include <QTextStream>

namespace updatecommands {

namespace {

// The command words handles accepts; run recognises the same three.
const QStringList commands{QStringLiteral("keygen"), QStringLiteral("publish"), QStringLiteral("releases")};

// Options of the main command line that take a value, so that their value is not taken for
// the command.
const QStringList flagOptions{QStringLiteral("-h"),
                              QStringLiteral("--help"),
                              QStringLiteral("-?"),
                              QStringLiteral("--help-all"),
                              QStringLiteral("-v"),
                              QStringLiteral("--version"),
                              QStringLiteral("--no-call-log"),
                              QStringLiteral("--not-current")};

// Returns the first argument after the program name that does not start with '-'. An option
// outside flagOptions and without '=' is taken to carry its value in the next argument, which is
// skipped: for quorix-server --data /srv publish DIR the result is publish, while --data=/srv
// publish skips nothing extra. Without a command the result is an empty string.
QString commandOf(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a.startsWith(u'-')) {
            if (!flagOptions.contains(a) && !a.contains(u'='))
                ++i;
            continue;
        }
        return a;
    }
    return {};
}

int fail(const QString& message)
{
    QTextStream(stderr) << "quorix-server: " << message << Qt::endl;
    return 1;
}

} // namespace

QString defaultReleaseStore(const QString& dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("releases"));
}

QString defaultKeyFile(const QString& dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("update-signing.key"));
}

bool handles(const QStringList& arguments)
{
    return commands.contains(commandOf(arguments));
}

int run(const QStringList& arguments)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Releases for the updater.\n\nCommands:\n"
        "  keygen     make the publishing key (secret key file and FILE.pub)\n"
        "  publish    --app CODE --version VERMIN --name VERNAME --memo TEXT [--main VERMAIN] DIR\n"
        "  releases   list the published releases"));
    // The fourth argument is the default value, so without --data both paths lie under a folder
    // named data in the working directory.
    const QCommandLineOption data{QStringLiteral("data"), QStringLiteral("Data folder."),
                                  QStringLiteral("dir"), QStringLiteral("data")};
    const QCommandLineOption releases{QStringLiteral("releases"),
                                      QStringLiteral("Release store (default: <data>/releases)."),
                                      QStringLiteral("dir")};
    const QCommandLineOption key{QStringLiteral("key"),
                                 QStringLiteral("Secret signing key (default: <data>/update-signing.key)."),
                                 QStringLiteral("file")};
    const QCommandLineOption app{QStringLiteral("app"), QStringLiteral("Application code (empty: VAVED)."),
                                 QStringLiteral("code")};
    const QCommandLineOption version{QStringLiteral("version"), QStringLiteral("Version number (VerMin)."),
                                     QStringLiteral("vermin")};
    const QCommandLineOption verMain{QStringLiteral("main"), QStringLiteral("Main version line (VerMain)."),
                                     QStringLiteral("vermain")};
    const QCommandLineOption name{QStringLiteral("name"), QStringLiteral("Version name (VerName)."),
                                  QStringLiteral("vername")};
    const QCommandLineOption memo{QStringLiteral("memo"), QStringLiteral("What is new (VerMemo)."),
                                  QStringLiteral("text")};
    // Releases live in files beside the data whatever the database: a server on PostgreSQL is
    // named the same way for every command, and these commands take the database options and
    // leave them be.
    const QCommandLineOption pg{QStringLiteral("pg"),
                                QStringLiteral("PostgreSQL connection (not used here)."),
                                QStringLiteral("conninfo")};
    const QCommandLineOption pgSchema{QStringLiteral("pg-schema"),
                                      QStringLiteral("PostgreSQL schema (not used here)."),
                                      QStringLiteral("schema")};
    p.addOptions({data, releases, key, app, version, verMain, name, memo, pg, pgSchema});
    p.addHelpOption();
    p.addPositionalArgument(QStringLiteral("command"), QStringLiteral("keygen, publish or releases"));
    if (!p.parse(arguments))
        return fail(p.errorText());
    const QStringList positional = p.positionalArguments();
    const QString command = positional.value(0);
    const QString dataDir = p.value(data);
    // Explicit options win; otherwise the defaults are data/releases and data/update-signing.key.
    const QString storeDir = p.isSet(releases) ? p.value(releases) : defaultReleaseStore(dataDir);
    const QString keyFile = p.isSet(key) ? p.value(key) : defaultKeyFile(dataDir);
    QTextStream out(stdout);

    // keygen is handled before the store is constructed: it needs only the key file's folder,
    // created here if missing.
    if (command == u"keygen") {
        if (!QDir().mkpath(QFileInfo(keyFile).absolutePath()))
            return fail(QStringLiteral("cannot create the folder of %1").arg(keyFile));
        auto pair = signingkey::generate(keyFile);
        if (!pair)
            return fail(pair.error());
        out << "secret key: " << keyFile << "\npublic key: " << keyFile << ".pub\n"
            << pair->publicKey.toHex() << Qt::endl;
        return 0;
    }
    ReleaseStore store(storeDir);
    if (command == u"publish") {
        // Exactly the command and DIR: no folder or several folders are refused.
        if (positional.size() != 2)
            return fail(QStringLiteral("publish needs the release folder DIR"));
        if (!p.isSet(version))
            return fail(QStringLiteral("publish needs --version"));
        // The key is read before the store folder is created, so a missing or malformed key leaves
        // the disk untouched.
        auto secret = signingkey::loadSecret(keyFile);
        if (!secret)
            return fail(secret.error());
        if (!QDir().mkpath(storeDir))
            return fail(QStringLiteral("cannot create the release store %1").arg(storeDir));
        // Only --version is required; app, main, name and memo may be empty, and PublishRequest
        // gives meaning to an empty app and verMain.
        const PublishRequest request{p.value(app),  p.value(verMain), p.value(version),
                                     p.value(name), p.value(memo),    positional.at(1)};
        auto published = store.publish(request, *secret);
        if (!published)
            return fail(published.error());
        const ReleaseManifest& m = published->manifest;
        // The public key is derived from the secret and printed so the publisher can compare it
        // with the one installations trust.
        out << "published " << m.app << ' ' << m.verMin << ": " << m.files.size() << " files"
            << (m.carrier ? " and QuorixVer.dll" : "") << ", signed by "
            << signingkey::publicKeyOf(*secret).toHex() << Qt::endl;
        return 0;
    }
    if (command == u"releases") {
        for (const QString& code : store.apps()) {
            for (const StoredRelease& r : store.releases(code)) {
                // A 64-bit total of the listed file sizes.
                qint64 bytes = 0;
                for (const ReleaseEntry& e : r.manifest.files)
                    bytes += e.size;
                // One tab-separated line per release; the memo is copied before its newlines
                // become spaces, because replace works in place and the manifest is reached
                // through a const reference.
                out << r.manifest.app << '\t' << r.manifest.verMin << '\t' << r.manifest.verMain << '\t'
                    << r.manifest.verName << '\t' << r.manifest.files.size() << " files\t" << bytes
                    << " bytes\t" << (r.signature.isEmpty() ? "UNSIGNED" : "signed") << '\t'
                    << QString(r.manifest.memo).replace(u'\n', u' ') << '\n';
            }
        }
        out.flush();
        return 0;
    }
    // Also reached when no command is given.
    return fail(QStringLiteral("unknown command \"%1\"").arg(command));
}

} // namespace updatecommands
