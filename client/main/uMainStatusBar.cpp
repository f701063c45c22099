/*
 * Builds the 29-px status strip: version at the left, the support company in the middle, the
 * website link at the right, and a pending-upload count beside the version. Every label sits at y
 * 9. The middle and right labels are placed from width(), so placeLabels must run whenever the
 * strip's width changes.
 */
#include "uMainStatusBar.h"

#include "quorixpub.h"
#include "uWindowPieces.h"
#include "versionblock.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>

namespace {

const QString kWebsite = QStringLiteral("www.quorix.example");

// The company of the client's version block: the program beside us, else the running program.
QString companyName()
{
    // The first candidate that exists beside the application wins, the bare name before ".exe";
    // otherwise the running program's block is read.
    const Result<VersionBlock::Entries> block = [] {
        for (const QString& name : {QStringLiteral("QuorixDP"), QStringLiteral("QuorixDP.exe")}) {
            if (QFileInfo::exists(GetAppPath() + name))
                return VersionBlock::read(GetAppPath() + name);
        }
        return VersionBlock::ofRunningProgram();
    }();
    // A failed read or a block without CompanyName both show the not-available text.
    return block ? block->value(QStringLiteral("CompanyName"), VersionBlock::notAvailable())
                 : VersionBlock::notAvailable();
}

} // namespace

TMainStatusBar::TMainStatusBar(const QString& version, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("RzPanel1"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, dpstyle::kSecondThemeColor);
    setPalette(pal);
    setFixedHeight(29);

    // The palette's highlight colour is used for both the text and the link.
    const QString colour = dpstyle::css(QApplication::palette().color(QPalette::Highlight));
    const QString style = QStringLiteral("color: %1; background: transparent;").arg(colour);
    labVersion = new QLabel(QStringLiteral("当前版本：") + version, this);
    labVersion->setObjectName(QStringLiteral("labVersion"));
    labSupport = new QLabel(QStringLiteral("技术支持：") + companyName(), this);
    labSupport->setObjectName(QStringLiteral("labSupport"));
    labWebsite =
        new QLabel(QStringLiteral("<a href=\"https://%1\" style=\"color: %2; text-decoration: none;\">%1</a>")
                       .arg(kWebsite, colour),
                   this);
    labWebsite->setObjectName(QStringLiteral("labWebsite"));
    // A click opens the link in the system browser.
    labWebsite->setOpenExternalLinks(true);
    labWebsite->setCursor(Qt::PointingHandCursor);
    for (QLabel* label : {labVersion, labSupport, labWebsite}) {
        label->setFont(dpstyle::songFont(12));
        label->setStyleSheet(style);
        // Sizes each label to its text, so width() is what placeLabels uses.
        label->adjustSize();
    }
    labVersion->move(5, 9);
    labPending = new QLabel(this);
    labPending->setObjectName(QStringLiteral("labPending"));
    labPending->setFont(dpstyle::songFont(12));
    labPending->setStyleSheet(QStringLiteral("color: rgb(214, 96, 0); background: transparent;"));
    // Stays hidden until showPendingCount gets a positive count.
    labPending->hide();
}

void TMainStatusBar::showPendingCount(int count)
{
    // A zero or negative count clears and hides the label.
    labPending->setText(count > 0 ? QStringLiteral("%1 条点评待上传").arg(count) : QString());
    labPending->adjustSize();
    // Sits 24 px right of the version label's end, re-placed since its text width changes.
    labPending->move(labVersion->x() + labVersion->width() + 24, 9);
    labPending->setVisible(count > 0);
}

void TMainStatusBar::placeLabels()
{
    // The middle label is centred on the current width; the labels do not follow a resize by
    // themselves.
    labSupport->move((width() - labSupport->width()) / 2, 9);
    labWebsite->move(width() - labWebsite->width() - 12, 9);
}
