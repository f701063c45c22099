/*
 * Prepends the build's program folder, fixed at compile time, to a relative path.
 */
#include "builtfiles.h"

QString builtFile(const QString& relative)
{
    return QStringLiteral(QUORIX_BIN_DIR "/") + relative;
}
