#include "ufrmUpdate.h"

TfrmUpdate::TfrmUpdate(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmUpdate"));
    setWindowTitle(QStringLiteral("LMVUpdate"));
    resize(560, 400);
}
