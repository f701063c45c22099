/*
 * Reads the system time zone once, then runs the server with the command-line arguments.
 */
#include "localzone.h"
#include "serverapp.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    localzone::readSystemZoneOnce();
    QCoreApplication app(argc, argv);
    return runServer(QCoreApplication::arguments());
}
