#include "ufrmUpdate.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    TfrmUpdate window;
    window.show();
    return app.exec();
}
