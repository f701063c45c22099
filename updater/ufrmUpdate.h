#pragma once

#include <QWidget>

// The updater's window. For now an empty shell.
class TfrmUpdate : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmUpdate(QWidget* parent = nullptr);
};
