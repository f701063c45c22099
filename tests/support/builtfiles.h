#pragma once

#include <QString>

// A file of the build's program folder: the programs (QuorixDP, LMVUpdate) and the installation
// data generated with them (Chinese.dll, Styles/DPStyle.rcc, Styles/QuorixStyle.rcc).
QString builtFile(const QString& relative);
