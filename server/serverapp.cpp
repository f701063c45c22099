/*
 * Runs the server's command line: parses the options, opens the database and upgrades its schema,
 * then runs one admin command or serves clients until SIGTERM or SIGINT. Update commands are
 * handled before any parsing, and backup and restore run before the schema upgrade. Serving starts
 * the application server and then the update service, turns signals into one byte on a socket pair
 * that the event loop reads, and stops both services after the loop ends. Every failure prints one
 * line on stderr and ends with exit code 1.
 */
#include "serverapp.h"

#include "admin/admin.h"
#include "admin/backup.h"
#include "admin/csvimport.h"
#include "admin/demostore.h"
#include "auth/passwords.h"
#include "net/appserver.h"
#include "net/calllog.h"
#include "net/serveoptions.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "update/updatecommands.h"
#include "update/updateserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler writes to end 1 and the notifier in serve() reads end 0; both stay -1 until
// serve() creates the pair.
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    // Only a write, which a signal handler may call, happens here; quitting is left to the event
    // loop, and a failed write is ignored.
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

QTextStream& out()
{
    // Created on first use and shared by every command.
    static QTextStream s(stdout);
    return s;
}

QTextStream& err()
{
    static QTextStream s(stderr);
    return s;
}

// Returns 1 so that callers can end with "return fail(...)".
int fail(const QString& message)
{
    err() << "quorix-server: " << message << Qt::endl;
    return 1;
}

// All options of every command, registered on one parser; the options are members so that commands
// can ask the parser about them after parsing.
struct Options
{
    QCommandLineParser parser;
    // The default "data" is relative to the working directory.
    QCommandLineOption data{QStringLiteral("data"),
                            QStringLiteral("Data folder (SQLite database, photo store)."),
                            QStringLiteral("dir"), QStringLiteral("data")};
    QCommandLineOption pg{QStringLiteral("pg"), QStringLiteral("PostgreSQL connection string (libpq form)."),
                          QStringLiteral("conninfo")};
    QCommandLineOption pgSchema{QStringLiteral("pg-schema"), QStringLiteral("PostgreSQL schema to use."),
                                QStringLiteral("name")};
    QCommandLineOption photos{QStringLiteral("photos"),
                              QStringLiteral("Photo store (default: <data>/photos)."), QStringLiteral("dir")};
    QCommandLineOption pwhash{
        QStringLiteral("pwhash-level"),
        QStringLiteral("Cost of new password hashes: interactive, moderate or min (tests)."),
        QStringLiteral("level")};
    // Options given a default value always parse to a number, so intOption checks them even when
    // they are not set.
    QCommandLineOption port{QStringLiteral("port"), QStringLiteral("Client port (0: any free port)."),
                            QStringLiteral("port"), QStringLiteral("8081")};
    QCommandLineOption updatePort{QStringLiteral("update-port"),
                                  QStringLiteral("Update service port (0: any free port)."),
                                  QStringLiteral("port"), QStringLiteral("8887")};
    QCommandLineOption releases{
        QStringLiteral("releases"),
        QStringLiteral("Release store of the update service (default: <data>/releases)."),
        QStringLiteral("dir")};
    QCommandLineOption listen{QStringLiteral("listen"), QStringLiteral("Address to listen on."),
                              QStringLiteral("address"), QStringLiteral("0.0.0.0")};
    // No default value: serve() reads it only when it is set, otherwise it picks 2 or 4 by
    // database.
    QCommandLineOption workers{QStringLiteral("workers"),
                               QStringLiteral("Worker threads (default 2 on SQLite, 4 on PostgreSQL)."),
                               QStringLiteral("n")};
    QCommandLineOption maxConnections{QStringLiteral("max-connections"),
                                      QStringLiteral("Open connections at most."), QStringLiteral("n"),
                                      QStringLiteral("256")};
    QCommandLineOption idleTimeout{QStringLiteral("idle-timeout"),
                                   QStringLiteral("Seconds a connection may stay silent."),
                                   QStringLiteral("s"), QStringLiteral("120")};
    QCommandLineOption sessionTimeout{QStringLiteral("session-timeout"),
                                      QStringLiteral("Minutes of inactivity after which a session ends."),
                                      QStringLiteral("min"), QStringLiteral("480")};
    QCommandLineOption failCalls{
        QStringLiteral("fail-calls"),
        QStringLiteral("Answer these methods (comma-separated) with an error (fault tests)."),
        QStringLiteral("methods")};
    QCommandLineOption loseReplies{
        QStringLiteral("lose-replies"),
        QStringLiteral("Run and commit these methods (comma-separated), but answer "
                       "with an error as if the reply were lost (fault tests)."),
        QStringLiteral("methods")};
    QCommandLineOption withoutMethods{
        QStringLiteral("without-methods"),
        QStringLiteral("Answer these methods (comma-separated) as a server that does not have "
                       "them (tests of clients talking to an older server)."),
        QStringLiteral("methods")};
    QCommandLineOption noChunks{
        QStringLiteral("no-chunks"),
        QStringLiteral("Answer the update service's chunks of these files (comma-separated "
                       "names) with no data, from the first (fault tests)."),
        QStringLiteral("files")};
    QCommandLineOption noCallLog{QStringLiteral("no-call-log"),
                                 QStringLiteral("Do not log one line per call.")};
    QCommandLineOption school{QStringLiteral("school"), QStringLiteral("School code."),
                              QStringLiteral("code")};
    QCommandLineOption schoolName{QStringLiteral("school-name"), QStringLiteral("School name."),
                                  QStringLiteral("name")};
    QCommandLineOption login{QStringLiteral("login"), QStringLiteral("Login name."), QStringLiteral("login")};
    QCommandLineOption name{QStringLiteral("name"), QStringLiteral("Display name (user, grade or class)."),
                            QStringLiteral("name")};
    QCommandLineOption password{QStringLiteral("password"),
                                QStringLiteral("Password (else $QUORIX_PASSWORD, else one line on stdin)."),
                                QStringLiteral("password")};
    QCommandLineOption type{QStringLiteral("type"), QStringLiteral("User type (1 = whole school)."),
                            QStringLiteral("n"), QStringLiteral("0")};
    QCommandLineOption code{QStringLiteral("code"), QStringLiteral("Teacher code (braced GUID)."),
                            QStringLiteral("guid")};
    QCommandLineOption grade{QStringLiteral("grade"), QStringLiteral("Grade code."), QStringLiteral("code")};
    QCommandLineOption year{QStringLiteral("year"), QStringLiteral("Entry year."), QStringLiteral("year")};
    QCommandLineOption leader{QStringLiteral("leader"), QStringLiteral("Grade teacher (login)."),
                              QStringLiteral("login")};
    QCommandLineOption deputy{QStringLiteral("deputy"), QStringLiteral("Deputy grade teacher (login)."),
                              QStringLiteral("login")};
    QCommandLineOption notCurrent{QStringLiteral("not-current"), QStringLiteral("The grade is not current.")};
    QCommandLineOption classKey{QStringLiteral("class"), QStringLiteral("Class key year,grade,class."),
                                QStringLiteral("key")};
    QCommandLineOption alias{QStringLiteral("alias"), QStringLiteral("Class alias name."),
                             QStringLiteral("text")};
    QCommandLineOption head{QStringLiteral("head"), QStringLiteral("Head teacher (login)."),
                            QStringLiteral("login")};
    QCommandLineOption seed{QStringLiteral("seed"), QStringLiteral("Demo seed."), QStringLiteral("n"),
                            QStringLiteral("2024")};
    QCommandLineOption today{QStringLiteral("today"), QStringLiteral("Demo day (yyyy-MM-dd)."),
                             QStringLiteral("date")};
    // Adds its own options to the parser in the constructor and applies them to the network
    // settings in serve().
    ServeOptions serveOptions;

    Options()
    {
        parser.setApplicationDescription(QStringLiteral(
            "Quorix application server.\n\nCommands:\n"
            "  init              create or upgrade the database (--school/--school-name add a school)\n"
            "  add-school        --school CODE --school-name NAME\n"
            "  add-user          --login L --name N [--type 1] [--code GUID] [--password P] [--school CODE]\n"
            "  set-password      --login L [--password P]\n"
            "  disable-user      --login L\n"
            "  enable-user       --login L\n"
            "  add-grade         --grade G --year Y [--name N] [--leader L] [--deputy L] [--not-current]\n"
            "  add-class         --class Y,G,C [--name N] [--alias A] [--head L]\n"
            "  link-class        --login L --class Y,G,C\n"
            "  import-students   FILE.csv (code,name,sex,class number,photo file,year,grade,class)\n"
            "  demo              create the demo school [--seed N] [--today yyyy-MM-dd]\n"
            "  serve             serve clients [--port 8081] [--update-port 8887] [--listen ADDR] [--workers "
            "N]\n"
            "  backup            FILE: copy the SQLite database into FILE (also while serving)\n"
            "  restore           FILE: replace the SQLite database by the backup in FILE\n"
            "  keygen            make the key that signs releases for the updater\n"
            "  publish           --app CODE --version VERMIN --name VERNAME --memo TEXT DIR\n"
            "  releases          list the releases of the update service"));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOptions({data,           pg,        pgSchema,   photos,   pwhash,         port,
                           updatePort,     releases,  listen,     workers,  maxConnections, idleTimeout,
                           sessionTimeout, noCallLog, failCalls,  school,   schoolName,     login,
                           name,           password,  type,       code,     grade,          year,
                           leader,         deputy,    notCurrent, classKey, alias,          head,
                           seed,           today});
        // The serve options and the last three fault options come after the main list, in this
        // order.
        parser.addOptions(serveOptions.options());
        parser.addOption(loseReplies);
        parser.addOption(withoutMethods);
        parser.addOption(noChunks);
        parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("What to do (see above)."));
    }

    // The SQLite path is filled in from --data even when --pg is given.
    DbConfig dbConfig() const
    {
        DbConfig c;
        c.pgConnection = parser.value(pg);
        c.pgSchema = parser.value(pgSchema);
        c.sqlitePath = QDir(parser.value(data)).filePath(QStringLiteral("quorix.db"));
        return c;
    }

    // Without --photos, the store is the "photos" folder inside the data folder.
    QString photoRoot() const
    {
        return parser.isSet(photos) ? parser.value(photos)
                                    : QDir(parser.value(data)).filePath(QStringLiteral("photos"));
    }
};

// Empty text or text that is not a number fails like one out of range, e.g. "--port 70000" gives
// "--port must be a number from 0 to 65535".
Result<int> intOption(const Options& o, const QCommandLineOption& opt, int min, int max)
{
    bool ok = false;
    const int v = o.parser.value(opt).toInt(&ok);
    if (!ok || v < min || v > max)
        return Error{
            QStringLiteral("--%1 must be a number from %2 to %3").arg(opt.names().first()).arg(min).arg(max)};
    return v;
}

// "2024,0701,001" gives year 2024, grade "0701" and class "001": only the year must be a number,
// and grade and class stay text so their leading zeros are kept.
Result<ClassRef> classOption(const Options& o, const QString& school)
{
    const QStringList parts = o.parser.value(o.classKey).split(u',');
    bool ok = false;
    const qint64 y = parts.value(0).trimmed().toLongLong(&ok);
    if (parts.size() != 3 || !ok)
        return Error{QStringLiteral("--class must be year,grade,class (e.g. 2024,0701,001)")};
    return ClassRef{school, y, parts.at(1).trimmed(), parts.at(2).trimmed()};
}

// An empty $QUORIX_PASSWORD counts as unset; stdin is read for one line only, and its end gives an
// empty password.
QString passwordInput(const Options& o)
{
    if (o.parser.isSet(o.password))
        return o.parser.value(o.password);
    const QString env = qEnvironmentVariable("QUORIX_PASSWORD");
    if (!env.isEmpty())
        return env;
    QTextStream in(stdin);
    return in.readLine();
}

// --school wins; otherwise the database must hold exactly one school, whose code is the first
// column of the only row.
Result<QString> schoolOption(const Options& o, Database& db)
{
    if (o.parser.isSet(o.school))
        return o.parser.value(o.school);
    try {
        const auto rows = db.rows(QStringLiteral("SELECT code FROM schools ORDER BY code"));
        if (rows.size() == 1)
            return rows.first().first().toString();
        return Error{rows.isEmpty()
                         ? QStringLiteral("no school yet: run init --school CODE --school-name NAME")
                         : QStringLiteral("several schools: name one with --school")};
    } catch (const DbError& e) {
        // A database error becomes an error result rather than ending the command.
        return Error{e.message()};
    }
}

int serve(Options& o, const DbConfig& dbConfig)
{
    const auto port = intOption(o, o.port, 0, 65535);
    // A server asked for any free client port (tests, a second server on one machine) takes any
    // free update port too, unless one is named.
    const auto updatePort = (port && *port == 0 && !o.parser.isSet(o.updatePort))
                                ? Result<int>(0)
                                : intOption(o, o.updatePort, 0, 65535);
    // PostgreSQL gains from concurrent calls sharing its commit flushes; SQLite takes one writer
    // at a time, so there the calls that write go to one writer thread (docs/server.md).
    const Result<int> workers = o.parser.isSet(o.workers) ? intOption(o, o.workers, 1, 64)
                                                          : Result<int>(dbConfig.isPostgres() ? 4 : 2);
    // Caps: 100000 connections, one day of idle time (86400 s), 30 days of session time (43200
    // min).
    const auto maxConn = intOption(o, o.maxConnections, 1, 100000);
    const auto idle = intOption(o, o.idleTimeout, 1, 86400);
    const auto session = intOption(o, o.sessionTimeout, 1, 60 * 24 * 30);
    // The first option in this order that failed is reported; updatePort may hold 0 only when port
    // parsed as 0.
    for (const auto* r : {&port, &updatePort, &workers, &maxConn, &idle, &session})
        if (!*r)
            return fail(r->error());
    NetSettings net;
    // Text that is not an address gives a null QHostAddress.
    net.listen = QHostAddress(o.parser.value(o.listen));
    if (net.listen.isNull())
        return fail(QStringLiteral("--listen: not an address: %1").arg(o.parser.value(o.listen)));
    net.port = quint16(*port);
    net.workers = *workers;
    // A writer thread exists only on SQLite.
    net.writer = !dbConfig.isPostgres();
    net.maxConnections = *maxConn;
    // Seconds to milliseconds: 86400 s is 86,400,000 ms, well within int.
    net.idleTimeoutMs = *idle * 1000;
    net.logCalls = !o.parser.isSet(o.noCallLog);
    // The serve options may change further network settings; an error stops the start before
    // anything listens.
    if (const Status s = o.serveOptions.apply(o.parser, net); !s)
        return fail(s.error());
    ServiceSettings service;
    service.photoRoot = o.photoRoot();
    // Minutes to seconds, computed in 64 bits: 43200 min gives 2,592,000 s.
    service.sessionIdleSeconds = qint64(*session) * 60;
    // SkipEmptyParts drops the empties, e.g. "a,,b" gives a and b.
    if (o.parser.isSet(o.failCalls))
        service.failCalls = o.parser.value(o.failCalls).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (o.parser.isSet(o.loseReplies))
        service.loseReplies = o.parser.value(o.loseReplies).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (o.parser.isSet(o.withoutMethods))
        service.withoutMethods = o.parser.value(o.withoutMethods).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // The store folder is made before serving; a failure here is not checked.
    QDir().mkpath(service.photoRoot);

    // The application server starts first; if the update service then fails, returning destroys
    // the server.
    AppServer server(dbConfig, service, net);
    if (const Status s = server.start(); !s)
        return fail(s.error());
    UpdateServer updates(o.parser.isSet(o.releases)
                             ? o.parser.value(o.releases)
                             : updatecommands::defaultReleaseStore(o.parser.value(o.data)),
                         net.listen, quint16(*updatePort), net.idleTimeoutMs);
    // The update port gets the same TLS settings as the client port.
    if (net.tlsEnabled)
        updates.setTls(net.tls); // the same certificate: both ports speak TLS only
    if (o.parser.isSet(o.noChunks))
        updates.setNoChunks(o.parser.value(o.noChunks).split(QLatin1Char(','), Qt::SkipEmptyParts));
    if (const Status s = updates.start(); !s)
        return fail(s.error());

    // The signal pipe is made only after both services listen; a signal before that has its
    // default effect.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return fail(QStringLiteral("cannot create the signal pipe"));
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    // Reads the one byte so that the notifier does not fire again, then ends exec() below.
    QObject::connect(&notifier, &QSocketNotifier::activated, qApp, [&] {
        char c;
        [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &c, 1);
        calllog::notice(QStringLiteral("stopping"));
        QCoreApplication::quit();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART resumes system calls that the signal interrupted instead of failing them with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // A write to a socket whose peer has closed then returns an error instead of killing the
    // server.
    std::signal(SIGPIPE, SIG_IGN);

    out() << "listening on " << server.serverAddress().toString() << ':' << server.serverPort() << Qt::endl;
    out() << "update service on " << net.listen.toString() << ':' << updates.port() << Qt::endl;
    calllog::notice(QStringLiteral("quorix-server %1 serving on port %2 (%3, %4 workers%5)")
                        .arg(QCoreApplication::applicationVersion())
                        .arg(server.serverPort())
                        .arg(dbConfig.isPostgres() ? QStringLiteral("PostgreSQL") : dbConfig.sqlitePath)
                        .arg(net.workers)
                        .arg(net.writer ? QStringLiteral(" and a writer") : QString()));
    // The update service stops first, then the application server, each after the event loop has
    // ended.
    const int rc = QCoreApplication::exec();
    updates.stop();
    server.stop();
    calllog::notice(QStringLiteral("stopped"));
    return rc;
}

// Every command except backup and restore opens the database and upgrades its schema first; the
// school is looked up only for the commands after demo.
int runCommand(Options& o, const QString& command)
{
    const DbConfig dbConfig = o.dbConfig();
    // These work on the database file itself: no schema upgrade before them.
    if (command == u"backup" || command == u"restore")
        return backup::runCommand(command, o.parser.positionalArguments().mid(1), dbConfig, out(), err());
    // Only SQLite needs the data folder; with PostgreSQL nothing is created.
    if (!dbConfig.isPostgres() && !QDir().mkpath(o.parser.value(o.data)))
        return fail(QStringLiteral("cannot create the data folder %1").arg(o.parser.value(o.data)));
    // --pwhash-level overrides $QUORIX_PWHASH_LEVEL; with neither, the password module's own level
    // stays.
    if (o.parser.isSet(o.pwhash) || qEnvironmentVariableIsSet("QUORIX_PWHASH_LEVEL")) {
        const auto level =
            passwords::parseLevel(o.parser.isSet(o.pwhash) ? o.parser.value(o.pwhash)
                                                           : qEnvironmentVariable("QUORIX_PWHASH_LEVEL"));
        if (!level)
            return fail(level.error());
        passwords::setLevel(*level);
    }
    // The open result stays inside this block; only the database moves out.
    std::unique_ptr<Database> db;
    {
        auto opened = Database::open(dbConfig);
        if (!opened)
            return fail(opened.error());
        db = std::move(opened.value());
    }
    // The schema is upgraded before every command here, serve included.
    if (const Status s = schema::migrate(*db); !s)
        return fail(s.error());

    if (command == u"serve") {
        // This connection is closed before serving; the server opens its own.
        db.reset();
        return serve(o, dbConfig);
    }
    // init with --school also adds that school; without it, only the schema upgrade above is done.
    if (command == u"init") {
        if (o.parser.isSet(o.school)) {
            if (const Status s =
                    admin::addSchool(*db, o.parser.value(o.school), o.parser.value(o.schoolName));
                !s)
                return fail(s.error());
        }
        out() << "database ready (schema version " << schema::currentVersion() << ")" << Qt::endl;
        return 0;
    }
    if (command == u"add-school") {
        if (const Status s = admin::addSchool(*db, o.parser.value(o.school), o.parser.value(o.schoolName));
            !s)
            return fail(s.error());
        return 0;
    }
    if (command == u"demo") {
        // Any seed from 0 up is accepted; the default is used when --seed is not given.
        const auto seed = intOption(o, o.seed, 0, std::numeric_limits<int>::max());
        if (!seed)
            return fail(seed.error());
        // Today's date unless --today names a valid day.
        QDate day = QDate::currentDate();
        if (o.parser.isSet(o.today)) {
            day = QDate::fromString(o.parser.value(o.today), QStringLiteral("yyyy-MM-dd"));
            if (!day.isValid())
                return fail(QStringLiteral("--today must be yyyy-MM-dd"));
        }
        auto report = demostore::createDemoSchool(*db, o.photoRoot(), quint32(*seed), day);
        if (!report)
            return fail(report.error());
        out() << *report << Qt::flush;
        return 0;
    }
    const auto school = schoolOption(o, *db);
    if (command == u"add-user") {
        if (!school)
            return fail(school.error());
        // Type ranges from 0 to 9; 0 unless --type is given.
        const auto type = intOption(o, o.type, 0, 9);
        if (!type)
            return fail(type.error());
        admin::NewUser u{*school, o.parser.value(o.login), o.parser.value(o.name), passwordInput(o),
                         *type,   o.parser.value(o.code)};
        const auto code = admin::addUser(*db, u);
        if (!code)
            return fail(code.error());
        out() << *code << Qt::endl;
        return 0;
    }
    if (command == u"set-password") {
        const Status s = admin::setPassword(*db, o.parser.value(o.login), passwordInput(o));
        return s ? 0 : fail(s.error());
    }
    if (command == u"disable-user" || command == u"enable-user") {
        const Status s = admin::setDisabled(*db, o.parser.value(o.login), command == u"disable-user");
        return s ? 0 : fail(s.error());
    }
    if (!school)
        return fail(school.error());
    if (command == u"add-grade") {
        bool ok = false;
        // The year is parsed here and checked just after; the grade is current unless
        // --not-current is set.
        admin::NewGrade g{*school,
                          o.parser.value(o.grade),
                          o.parser.value(o.year).toLongLong(&ok),
                          o.parser.value(o.name),
                          o.parser.value(o.leader),
                          o.parser.value(o.deputy),
                          !o.parser.isSet(o.notCurrent)};
        if (!ok)
            return fail(QStringLiteral("--year must be a number"));
        const Status s = admin::addGrade(*db, g);
        return s ? 0 : fail(s.error());
    }
    if (command == u"add-class" || command == u"link-class") {
        const auto ref = classOption(o, *school);
        if (!ref)
            return fail(ref.error());
        // Both commands share the class key; link-class also takes --login.
        const Status s =
            command == u"add-class"
                ? admin::addClass(*db, admin::NewClass{*ref, o.parser.value(o.name), o.parser.value(o.alias),
                                                       o.parser.value(o.head)})
                : admin::linkClass(*db, o.parser.value(o.login), *ref);
        return s ? 0 : fail(s.error());
    }
    if (command == u"import-students") {
        // The first positional argument is the command, so the file is the second.
        const QStringList files = o.parser.positionalArguments().mid(1);
        if (files.size() != 1)
            return fail(QStringLiteral("import-students needs one CSV file"));
        const auto summary = csvimport::importStudents(*db, *school, files.first(), o.photoRoot());
        if (!summary)
            return fail(summary.error());
        out() << "imported: " << summary->added << " added, " << summary->updated << " updated, "
              << summary->classesCreated << " classes created, " << summary->photos << " photos" << Qt::endl;
        return 0;
    }
    return fail(QStringLiteral("unknown command \"%1\" (see --help)").arg(command));
}

} // namespace

// Exit codes: 0 on success, 1 on failure, 2 when no command is given.
int runServer(const QStringList& arguments)
{
    QCoreApplication::setApplicationName(QStringLiteral("quorix-server"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORIX_SERVER_VERSION));
    // A file that reaches the size limit set for this process must fail its write, reported as a
    // database error like a full disk, not kill the server with every call in flight.
    std::signal(SIGXFSZ, SIG_IGN);
    // Update commands take their own arguments, so they are checked before the parser, which would
    // refuse options it does not know.
    if (updatecommands::handles(arguments))
        return updatecommands::run(arguments);
    Options o;
    // Unknown options or a missing option value fail here with the parser's message.
    if (!o.parser.parse(arguments))
        return fail(o.parser.errorText());
    if (o.parser.isSet(QStringLiteral("help"))) {
        out() << o.parser.helpText() << Qt::flush;
        return 0;
    }
    if (o.parser.isSet(QStringLiteral("version"))) {
        out() << "quorix-server " << QCoreApplication::applicationVersion() << Qt::endl;
        return 0;
    }
    const QStringList positional = o.parser.positionalArguments();
    // With no command, the help goes to stderr and the exit code is 2.
    if (positional.isEmpty()) {
        err() << o.parser.helpText() << Qt::flush;
        return 2;
    }
    return runCommand(o, positional.first());
}
