#pragma once

// Header only, for tests and benchmarks that link the main window (quorixdp).
#include "main/ufrmDPMain.h"

#include <QSize>
#include <QTest>

#include <memory>

// The main window as tests drive it: no tray, nothing ended or started for real, shown, active
// and past its first activation (the class list built). nullptr when that takes over 30 s.
inline std::unique_ptr<TfrmDPMain> openMainWindow(QSize size = {})
{
    TMainWindowEnvironment env;
    env.terminate = [] {};
    env.startProgram = [](const QString&, const QStringList&) {};
    env.useTray = false;
    auto window = std::make_unique<TfrmDPMain>(env);
    if (size.isValid())
        window->resize(size);
    window->show();
    window->activateWindow();
    if (!QTest::qWaitFor([&] { return window->firstActivationDone(); }, 30000))
        return nullptr;
    return window;
}
