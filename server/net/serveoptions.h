/*
 * Declares the serve options that bound connections, requests, sign-in attempts and TLS. Each is a
 * QCommandLineOption member holding its name, help text, value name and, for most, a default.
 * options() lists them for registering with the parser, and apply() reads the values back through
 * the same objects, so an option takes effect only if it is both in that list and read in apply.
 * Durations are given in seconds, possibly fractional, on the command line and are stored in
 * milliseconds in NetSettings.
 */
#pragma once

#include "appserver.h"
#include "result.h"

#include <QCommandLineOption>
#include <QList>

// A forward declaration is enough, since the parser is only passed by reference.
class QCommandLineParser;

// The `serve` options that bound connections and requests (docs/server.md, "Limits"): kept
// here so that the command line and NetSettings stay side by side.
class ServeOptions
{
public:
    // apply reads these same objects, so they must be added to the parser through this list before
    // it parses.
    QList<QCommandLineOption> options() const;
    // Reads the options given into `net`; an out-of-range value is an error naming the option.
    Status apply(const QCommandLineParser& parser, NetSettings& net) const;

private:
    // Called by apply only after every numeric option has passed.
    Status applyTls(const QCommandLineParser& parser, NetSettings& net) const;

    // apply accepts 0 to 100000 here; 0 is the "no limit" of the help text.
    QCommandLineOption m_maxPerAddress{
        QStringLiteral("max-per-address"),
        QStringLiteral("Open connections from one address at most (0: no limit)."), QStringLiteral("n"),
        QStringLiteral("32")};
    // apply requires 1 to 65535.
    QCommandLineOption m_backlog{QStringLiteral("listen-backlog"),
                                 QStringLiteral("Connections queued while every slot is taken."),
                                 QStringLiteral("n"), QStringLiteral("1024")};
    QCommandLineOption m_firstRequest{QStringLiteral("first-request-timeout"),
                                      QStringLiteral("Seconds a new connection may stay silent."),
                                      QStringLiteral("s"), QStringLiteral("10")};
    QCommandLineOption m_request{QStringLiteral("request-timeout"),
                                 QStringLiteral("Seconds a request may take to arrive after its first byte."),
                                 QStringLiteral("s"), QStringLiteral("5")};
    QCommandLineOption m_busyGrace{
        QStringLiteral("busy-grace"),
        QStringLiteral("Seconds a connection not in a call keeps its slot while others wait."),
        QStringLiteral("s"), QStringLiteral("1")};
    // No default value: apply uses isSet to pick a computed default, since parsing an empty value
    // would fail.
    QCommandLineOption m_signInThreads{
        QStringLiteral("signin-threads"),
        QStringLiteral("Threads that check passwords (default: half the processors)."), QStringLiteral("n")};
    QCommandLineOption m_signInQueue{QStringLiteral("signin-queue"),
                                     QStringLiteral("Sign-ins waiting for a password check at most."),
                                     QStringLiteral("n"), QStringLiteral("256")};
    QCommandLineOption m_loginFailures{
        QStringLiteral("login-max-failures"),
        QStringLiteral("Failed sign-ins within the window that lock an account or address."),
        QStringLiteral("n"), QStringLiteral("10")};
    QCommandLineOption m_loginWindow{QStringLiteral("login-window"),
                                     QStringLiteral("Seconds over which failed sign-ins count."),
                                     QStringLiteral("s"), QStringLiteral("600")};
    // Unlike the window, a lock of 0 s passes apply's range check.
    QCommandLineOption m_loginLock{QStringLiteral("login-lock"), QStringLiteral("Seconds a lock lasts."),
                                   QStringLiteral("s"), QStringLiteral("300")};
    QCommandLineOption m_loginDelayAfter{QStringLiteral("login-delay-after"),
                                         QStringLiteral("Failed sign-ins before further attempts must wait."),
                                         QStringLiteral("n"), QStringLiteral("3")};
    // apply accepts 0 to 3600 s.
    QCommandLineOption m_loginDelay{
        QStringLiteral("login-delay"),
        QStringLiteral("Seconds of the first wait; it doubles with each failure."), QStringLiteral("s"),
        QStringLiteral("1")};
    // Neither TLS option has a default, so TLS stays off unless both files are given.
    QCommandLineOption m_tlsCert{
        QStringLiteral("tls-cert"),
        QStringLiteral("Certificate (PEM, with its chain) for TLS; every connection must then use TLS."),
        QStringLiteral("file")};
    QCommandLineOption m_tlsKey{QStringLiteral("tls-key"),
                                QStringLiteral("Private key (PEM) of the TLS certificate."),
                                QStringLiteral("file")};
};
