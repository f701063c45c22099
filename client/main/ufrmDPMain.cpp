#include "ufrmDPMain.h"

TfrmDPMain::TfrmDPMain(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmDPMain"));
    setWindowTitle(QStringLiteral("Merivane"));
    resize(1024, 700);
}
