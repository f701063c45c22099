#pragma once

#include <QWidget>

// The client's main window. For now an empty shell with the product's title.
class TfrmDPMain : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmDPMain(QWidget* parent = nullptr);
};
