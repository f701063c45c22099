#pragma once

#include <QEvent>
#include <QString>
#include <QtGlobal>

// Messages between the main window and the honour-roll window. Each is a QEvent whose type is
// the message number, carrying the two message parameters; sent with QCoreApplication::sendEvent
// (synchronous, as the sender waits) or posted.
namespace dpmsg {

inline constexpr int kSecondCopy = 5152;      // a second copy started; no effect
inline constexpr int kScoreDisplay = 5200;    // options -> main: the score display changed
inline constexpr int kOpenTarget = 5201;      // honour roll -> main: evaluate a student / open a group
inline constexpr int kTargetEvaluated = 5202; // main -> honour roll: a target was evaluated
inline constexpr int kSyncView = 5203;        // both ways: student (0) or group (1) view

inline const QString kMainCaption = QStringLiteral("Merivane2019");
inline const QString kHonourRollCaption = QStringLiteral("光荣榜");

// The code record of 5201 and 5202: lives on the sender's stack during the synchronous send, so
// the receiver copies the text before doing anything else.
struct TCodeRecord
{
    qint32 unused = 0;
    qint32 length = 0;              // text length + 1
    const char16_t* text = nullptr; // zero-terminated
};

class TWindowMessage : public QEvent
{
public:
    TWindowMessage(int message, qintptr wParam, qintptr lParam)
        : QEvent(static_cast<QEvent::Type>(message))
        , m_wParam(wParam)
        , m_lParam(lParam)
    {
    }
    qintptr wParam() const { return m_wParam; }
    qintptr lParam() const { return m_lParam; }
    // The code text of a 5201/5202 message (copied).
    QString codeText() const
    {
        const auto* record = reinterpret_cast<const TCodeRecord*>(m_lParam);
        return record && record->text ? QString::fromUtf16(record->text) : QString();
    }

private:
    qintptr m_wParam;
    qintptr m_lParam;
};

} // namespace dpmsg
