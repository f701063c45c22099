#include "serverapp.h"

#include <QTextStream>

int runServer(const QStringList& arguments)
{
    QTextStream err(stderr);
    err << "usage: " << (arguments.isEmpty() ? QStringLiteral("quorix-server") : arguments.first())
        << " serve|init|demo ...\n";
    return 2;
}
