#include "localzone.h"

#include <QtGlobal>

namespace localzone {

void readSystemZoneOnce()
{
    // ":/etc/localtime" is the file the C library reads when TZ is unset; Qt's QTimeZone knows this
    // value and still finds the system zone's name.
    if (qEnvironmentVariableIsSet("TZ"))
        return;
    qputenv("TZ", ":/etc/localtime");
}

} // namespace localzone
