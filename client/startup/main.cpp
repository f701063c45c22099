/*
 * Reads the system time zone once, then runs the client with its main window.
 */
#include "localzone.h"
#include "main/ufrmDPMain.h"
#include "startup/clientstartup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    localzone::readSystemZoneOnce();
    QApplication app(argc, argv);
    return RunClient(app, [] { return std::make_unique<TfrmDPMain>(); });
}
