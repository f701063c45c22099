#include "main/ufrmDPMain.h"
#include "quorixpub.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    SetAppPath(QCoreApplication::applicationDirPath());
    SetAppName(QStringLiteral("LMVDP"));
    TfrmDPMain window;
    window.show();
    return app.exec();
}
