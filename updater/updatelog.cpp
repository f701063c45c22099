#include "updatelog.h"

#include "gbk.h"

#include <QFile>

UpdateLog::UpdateLog(const QString& appDir)
    : m_path((appDir.endsWith(u'/') ? appDir : appDir + u'/') + fileName())
{
}

void UpdateLog::write(const QString& line) const
{
    QFile f(m_path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    // One write per line, so a line is never split by a concurrent writer or a kill.
    f.write(gbk::encode(line) + "\r\n");
    f.flush();
}
