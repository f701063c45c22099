/*
 * A send-evaluation dialog. Constructing it shows the dimming mask, and done() hides it again; if
 * done() never ran, the destructor hides it, tracked by m_maskShown. On first activation it loads
 * the items through the data module and shows the praise page. Each page button clears the old
 * tiles and builds one TFrameDPPanel per item of the button's type inside m_items. It then lays
 * the tiles out in a grid and sizes m_items so the scroll area can scroll them. Choosing a tile
 * stores that item's choice and accepts the dialog; AskEvaluationItem returns the choice only when
 * exec() reports Accepted.
 */
#include "ufrmSendDP.h"

#include "uDM.h"
#include "uFrameDPPanel.h"
#include "uFrameTitle.h"
#include "ufrmAlpha.h"
#include "ufrmMessage.h"
#include "uPubType.h"
#include "uWindowPieces.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>

namespace {

// Tile layout: columns of 125 px, rows of 112 px, 20 px from the top. Gives the height used.
int layoutItemTiles(const QList<TFrameDPPanel*>& tiles, int areaWidth)
{
    // 50 px of the width is left as margin before counting 125 px columns, e.g. a 601 px area
    // gives 551 / 125 = 4 columns; std::max keeps a narrow area at one column instead of dividing
    // by zero.
    const int columns = std::max(1, (areaWidth - 50) / 125);
    int row = 0;
    int k = 0;
    for (TFrameDPPanel* tile : tiles) {
        ++k;
        // e is the tile's 1-based column, with 0 standing for the last column. With 4 columns, k =
        // 1 lands at x = 30 and k = 4 (e = 0) at x = 405, after which the row advances.
        const int e = k % columns;
        tile->move(125 * (e == 0 ? columns : e) - 95, 112 * row + 20);
        if (e == 0)
            ++row;
    }
    // If the last row was full, row has already advanced; otherwise the partial row still counts.
    // For 6 tiles in 4 columns: row = 1, 6 % 4 = 2, so 112 * 2 + 20 = 244. No tiles gives 20.
    return 112 * (k % columns == 0 ? row : row + 1) + 20;
}

void hideDimmingMask()
{
    // The mask is hidden only when a mask window exists.
    if (TfrmAlpha* mask = DimmingMaskWindow())
        mask->hide();
}

} // namespace

TfrmSendDP::TfrmSendDP(Tdm& dm, QWidget* parent)
    : TDPDialog("frmSendDP", QStringLiteral("发送点评"), kWidth, kHeight, parent)
    , m_dm(dm)
{
    RzPanel1 = new QWidget(this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));
    RzPanel1->setGeometry(0, 36, kWidth, 37);

    const auto makePageButton = [this](const char* name, const QString& caption, const QString& type,
                                       const QString& face) {
        auto* button = new TBitmapButton(RzPanel1);
        button->setObjectName(QLatin1String(name));
        button->setText(caption);
        button->setFont(dpstyle::songFont(16));
        button->setCheckable(true);
        button->setAutoExclusive(true); // the radio pair
        button->setFaces(QStringLiteral(":/BMP/") + face,
                         QStringLiteral(":/BMP/") + face + QStringLiteral("Hot"),
                         QStringLiteral(":/BMP/") + face + QStringLiteral("Down"));
        button->resize(60, 30);
        // The hint "+" or "-" is read back by ShowPage through ElementHint to pick the kind of
        // items to show.
        SetElementHint(button, type);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &TBitmapButton::clicked, this, [this, button] { ShowPage(button); });
        return button;
    };
    btnBY =
        makePageButton("btnBY", QStringLiteral("表扬"), QStringLiteral("+"), QStringLiteral("ButtonLeft"));
    btnDGJ = makePageButton("btnDGJ", QStringLiteral("待改进"), QStringLiteral("-"),
                            QStringLiteral("ButtonRight"));
    btnBY->setChecked(true);
    // The pair is centred: btnBY ends at the middle and btnDGJ starts 1 px to its right. For 601
    // px that puts btnBY at 240 and btnDGJ at 301.
    btnBY->move(width() / 2 - btnBY->width(), 4);
    btnDGJ->move(btnBY->x() + btnBY->width() + 1, 4);

    ScrollBoxItem = new QScrollArea(this);
    ScrollBoxItem->setObjectName(QStringLiteral("ScrollBoxItem"));
    ScrollBoxItem->setGeometry(0, 73, kWidth, kHeight - 73);
    ScrollBoxItem->setFrameShape(QFrame::NoFrame);
    ScrollBoxItem->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBoxItem->setStyleSheet(QStringLiteral("QScrollArea { background: white; }"));
    ScrollBoxItem->viewport()->setAutoFillBackground(true);
    ScrollBoxItem->viewport()->setPalette(palette());
    // m_items gets no parent here; setWidget hands it to the scroll area. The tiles become its
    // children, which is how itemTiles finds them.
    m_items = new QWidget;
    m_items->setObjectName(QStringLiteral("ScrollBoxItemContent"));
    m_items->setStyleSheet(QStringLiteral("#ScrollBoxItemContent { background: white; }"));
    m_items->resize(kWidth, ScrollBoxItem->height());
    ScrollBoxItem->setWidget(m_items);

    ShowDimmingMask();
    // The flag lets the destructor hide the mask when the dialog is destroyed without done()
    // running.
    m_maskShown = true;
}

TfrmSendDP::~TfrmSendDP()
{
    if (m_maskShown)
        hideDimmingMask();
}

void TfrmSendDP::setTargetText(const QString& targetText)
{
    FrameTitle1->setTitle(QStringLiteral("发送反馈给 ") + targetText);
}

QList<TFrameDPPanel*> TfrmSendDP::itemTiles() const
{
    QList<TFrameDPPanel*> tiles;
    // qobject_cast skips any child that is not a tile; children() keeps creation order, which is
    // also the layout order.
    for (QObject* child : m_items->children()) {
        if (auto* tile = qobject_cast<TFrameDPPanel*>(child))
            tiles.append(tile);
    }
    return tiles;
}

void TfrmSendDP::FirstActivation()
{
    dpstyle::roundWidget(this, 16);
    // The praise page comes first.
    if (m_dm.LoadDPItems()) {
        btnBY->setChecked(true);
        ShowPage(btnBY);
    }
}

void TfrmSendDP::clearTiles()
{
    QList<TFrameDPPanel*> tiles = itemTiles();
    // Each temporary unique_ptr deletes one tile at once, and the deleted widget leaves m_items'
    // children, so the next itemTiles() call sees none.
    for (qsizetype i = tiles.size() - 1; i >= 0; --i)
        std::unique_ptr<TFrameDPPanel> doomed(tiles.at(i));
}

void TfrmSendDP::ShowPage(TBitmapButton* button)
{
    clearTiles();
    ScrollBoxItem->update();

    const Result<evaluationtext::TItemKind> kind = evaluationtext::ItemKindOf(ElementHint(button));
    // A hint that names no known kind leaves the page empty, since the old tiles are already gone.
    if (!kind)
        return;
    QList<TFrameDPPanel*> tiles;
    int n = 0;
    for (const evaluationtext::TDPItem& item : m_dm.DPItems(*kind)) {
        auto* tile = new TFrameDPPanel(m_items);
        tile->setObjectName(QStringLiteral("frameDPItem_%1").arg(n++));
        // A missing image still gives a tile, just with an empty pixmap.
        const Result<QImage> picture = m_dm.StyleImage(item.image);
        tile->setItem(item.name, evaluationtext::ItemTypeText(item.kind), item.value,
                      picture ? QPixmap::fromImage(picture.value()) : QPixmap());
        connect(tile, &TFrameDPPanel::chosen, this,
                [this, choice = evaluationtext::ChoiceOf(item)] { ItemChosen(choice); });
        // Tiles added after the content is already visible need an explicit show().
        tile->show();
        tiles.append(tile);
    }
    const int used = layoutItemTiles(tiles, ScrollBoxItem->width());
    // Only when the content is taller than the viewport is the width reduced by the scroll bar's
    // width, so the bar does not cover the last column. Six tiles give 244 px, which is under the
    // 328 px box, so the full 601 px width is kept.
    m_items->resize(ScrollBoxItem->width() - (used > ScrollBoxItem->height()
                                                  ? ScrollBoxItem->verticalScrollBar()->sizeHint().width()
                                                  : 0),
                    used);
}

void TfrmSendDP::ItemChosen(const evaluationtext::TEvaluationChoice& choice)
{
    // The choice is stored before accept() so that choice() is already set when exec() returns
    // Accepted.
    m_choice = choice;
    accept();
}

void TfrmSendDP::done(int result)
{
    hideDimmingMask();
    // Clearing the flag keeps the destructor from hiding the mask a second time.
    m_maskShown = false;
    QDialog::done(result);
}

std::optional<evaluationtext::TEvaluationChoice> AskEvaluationItem(Tdm& dm, const QString& targetText)
{
    // Freed here after its one showing; kept above the main window while open.
    TfrmSendDP dialog(dm, FindMainWindow());
    dialog.setTargetText(targetText);
    // Any other result, including closing the window, returns nothing.
    if (dialog.exec() == QDialog::Accepted)
        return dialog.choice();
    return std::nullopt;
}

QString AskEvaluation(Tdm& dm, const QString& targetText)
{
    const std::optional<evaluationtext::TEvaluationChoice> choice = AskEvaluationItem(dm, targetText);
    // No choice gives an empty QString.
    return choice ? choice->text() : QString();
}
