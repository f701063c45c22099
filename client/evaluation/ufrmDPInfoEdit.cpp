/*
 * Edits one praise or needs-improvement item: its name, a value from 1 to 10 and an icon chosen
 * from a grid of tiles. The constructor lays out fixed widgets and fills the fields of an existing
 * item; FirstActivation then creates the icon tiles, selects the item's icon or a random one and
 * arranges them in rows. OK passes the entries to the data module's SaveDPItem together with the
 * stored name of an existing item; delete asks first and calls DeleteDPItem. Each way out ends the
 * dialog as kSaved or kCancelled.
 */
#include "ufrmDPInfoEdit.h"

#include "quorixpub.h"
#include "uDM.h"
#include "uFrameImage.h"
#include "uFrameTitle.h"
#include "ufrmMessage.h"
#include "uWindowPieces.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>

namespace {

// Places an auto-sized caption at x, y in the editor's font and colour.
QLabel* caption(const QString& text, QWidget* parent, int x, int y)
{
    auto* label = new QLabel(text, parent);
    label->setFont(dpstyle::songFont(14));
    label->setStyleSheet(QStringLiteral("color: rgb(40, 44, 52); background: transparent;"));
    label->move(x, y);
    label->adjustSize();
    return label;
}

QString buttonStyle()
{
    const QString colour = dpstyle::css(dpstyle::kHighlightColor);
    return QStringLiteral(
               "QPushButton { color: white; background: %1; border: 1px solid %1; border-radius: 3px; }"
               "QPushButton:hover { background: rgb(40, 120, 230); }")
        .arg(colour);
}

QString boxStyle()
{
    return QStringLiteral("border: 1px solid rgb(170, 180, 195); border-radius: 2px; padding: 2px;"
                          "background: white; color: black;");
}

} // namespace

// For a new item the delete link is hidden and itemName, valueText and iconName are ignored; the
// item type decides the title and the icon set.
TfrmDPInfoEdit::TfrmDPInfoEdit(Tdm& dm, const QString& itemName, const QString& valueText,
                               const QString& iconName, const QString& itemType, bool isNew, QWidget* parent)
    : TDPDialog("frmDPInfoEdit", QStringLiteral("点评类型编辑"), kWidth, kHeight, parent)
    , m_dm(dm)
    , m_type(itemType)
    , m_isNew(isNew)
{
    FrameTitle1->setTitle(itemType == QLatin1String("+") ? QStringLiteral("编辑表扬类型")
                                                         : QStringLiteral("编辑待改进类型"));

    // Left column, 145 px.
    caption(QStringLiteral("类型图标"), this, 20, 52);
    ImgCurrent = new QLabel(this);
    ImgCurrent->setObjectName(QStringLiteral("ImgCurrent"));
    ImgCurrent->setGeometry(32, 78, 80, 80);
    ImgCurrent->setAlignment(Qt::AlignCenter);
    ImgCurrent->setScaledContents(true);
    caption(QStringLiteral("名称"), this, 20, 176);
    QLabel* star = caption(QStringLiteral("*"), this, 54, 176);
    star->setStyleSheet(QStringLiteral("color: red; background: transparent;"));
    edtItemName = new QLineEdit(this);
    edtItemName->setObjectName(QStringLiteral("edtItemName"));
    edtItemName->setGeometry(20, 198, 120, 26);
    edtItemName->setMaxLength(16);
    edtItemName->setFont(dpstyle::songFont(13));
    edtItemName->setStyleSheet(
        QStringLiteral("QLineEdit { %1 } QLineEdit:hover, QLineEdit:focus { border-color: %2; }")
            .arg(boxStyle(), dpstyle::css(dpstyle::kHighlightColor)));
    caption(QStringLiteral("分值"), this, 20, 240);
    // The value box with its arrows left and right.
    seValue = new QSpinBox(this);
    seValue->setObjectName(QStringLiteral("seValue"));
    seValue->setGeometry(46, 262, 68, 26);
    seValue->setRange(1, 10);
    seValue->setValue(1);
    // The native arrows are off; the two tool buttons made below step the value and repeat while
    // held.
    seValue->setButtonSymbols(QAbstractSpinBox::NoButtons);
    seValue->setFont(dpstyle::songFont(13));
    seValue->setAlignment(Qt::AlignCenter);
    seValue->setStyleSheet(
        QStringLiteral("QSpinBox { %1 } QSpinBox:hover, QSpinBox:focus { border-color: %2; }")
            .arg(boxStyle(), dpstyle::css(dpstyle::kHighlightColor)));
    // Builds one step button at x beside the value box; it takes no focus, so a click leaves the
    // cursor in the box.
    const auto arrow = [this](const QString& text, int x) {
        auto* button = new QToolButton(this);
        button->setText(text);
        button->setGeometry(x, 262, 24, 26);
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(
            QStringLiteral("QToolButton { color: white; background: %1; border: none; border-radius: 2px; }"
                           "QToolButton:hover { background: rgb(40, 120, 230); }")
                .arg(dpstyle::css(dpstyle::kHighlightColor)));
        return button;
    };
    QToolButton* down = arrow(QStringLiteral("◀"), 20);
    down->setObjectName(QStringLiteral("btnValueDown"));
    QToolButton* up = arrow(QStringLiteral("▶"), 116);
    up->setObjectName(QStringLiteral("btnValueUp"));
    connect(down, &QToolButton::clicked, seValue, &QSpinBox::stepDown);
    connect(up, &QToolButton::clicked, seValue, &QSpinBox::stepUp);

    // Icons on the right.
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    // Fills from x 155 to 5 px short of the right edge, and from under the title down to 6 px
    // above the 41 px bottom bar.
    ScrollBox1->setGeometry(155, 46, kWidth - 160, kHeight - 46 - 41 - 6);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* icons = new QWidget;
    icons->setObjectName(QStringLiteral("ScrollBox1Content"));
    icons->setStyleSheet(QStringLiteral("#ScrollBox1Content { background: white; }"));
    ScrollBox1->setWidget(icons);

    // Bottom bar, 41 px, theme colour.
    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setGeometry(0, kHeight - 41, kWidth, 41);
    pnlBottom->setAutoFillBackground(true);
    QPalette bar = pnlBottom->palette();
    bar.setColor(QPalette::Window, dpstyle::kThemeColor);
    pnlBottom->setPalette(bar);
    LabelDelete = new TClickLabel(pnlBottom);
    LabelDelete->setObjectName(QStringLiteral("LabelDelete"));
    LabelDelete->setText(QStringLiteral("删除此项"));
    LabelDelete->setFont(dpstyle::songFont(13));
    LabelDelete->setStyleSheet(QStringLiteral("color: rgb(200, 30, 30); background: transparent;"));
    LabelDelete->setCursor(Qt::PointingHandCursor);
    LabelDelete->adjustSize();
    LabelDelete->move(16, (41 - LabelDelete->height()) / 2);
    LabelDelete->setVisible(!isNew);
    btnOK = new QPushButton(QStringLiteral("确  定"), pnlBottom);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("取  消"), pnlBottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton* button : {btnOK, btnCancel}) {
        button->setFont(dpstyle::songFont(13));
        button->setStyleSheet(buttonStyle());
        button->setCursor(Qt::PointingHandCursor);
        // No button becomes the default through focus, so Enter in a box does not press one.
        button->setAutoDefault(false);
        button->resize(80, 27);
    }
    btnOK->move(kWidth - 190, 7);
    btnCancel->move(kWidth - 100, 7);

    connect(btnOK, &QPushButton::clicked, this, &TfrmDPInfoEdit::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(kCancelled); });
    connect(LabelDelete, &TClickLabel::clicked, this, &TfrmDPInfoEdit::LabelDeleteClick);

    if (!isNew) {
        edtItemName->setText(itemName);
        // The name the item is stored under; it still identifies the item on save or delete after
        // the name box is changed.
        m_previousName = itemName;
        bool ok = false;
        const int value = valueText.toInt(&ok);
        // A value text that does not read as an integer shows as 1; setValue also clamps into 1 to
        // 10, so "15" shows 10.
        seValue->setValue(ok ? value : 1);
        // Only the name is kept here; the tiles that can show it exist only after FirstActivation.
        m_chosenIcon = iconName;
    }
}

TfrmDPInfoEdit::~TfrmDPInfoEdit() = default;

// The icon set follows the item type: "+" gives BY001 to BY022, any other type PP001 to PP008,
// numbers padded to three digits.
QStringList TfrmDPInfoEdit::IconNames(const QString& itemType)
{
    const bool praise = itemType == QLatin1String("+");
    const QString prefix = praise ? QStringLiteral("BY") : QStringLiteral("PP");
    const int count = praise ? 22 : 8;
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names.append(prefix + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')));
    return names;
}

int TfrmDPInfoEdit::showModal()
{
    // Any result other than kSaved, closing the window included, reads as cancelled.
    return exec() == kSaved ? kSaved : kCancelled;
}

void TfrmDPInfoEdit::FirstActivation()
{
    dpstyle::roundWidget(this, 8);
    QWidget* area = ScrollBox1->widget();
    int n = 0;
    for (const QString& name : IconNames(m_type)) {
        auto* tile = new TFrameImage(area);
        tile->setObjectName(QStringLiteral("FrameImage_%1").arg(++n));
        // An icon the data module cannot load gets an empty pixmap: its tile shows a bare circle
        // and the preview stays empty when it is chosen.
        const Result<QImage> picture = m_dm.StyleImage(name);
        tile->setIcon(name, picture ? QPixmap::fromImage(picture.value()) : QPixmap());
        connect(tile, &TFrameImage::clicked, this, &TfrmDPInfoEdit::SelectTile);
        tile->show();
        m_tiles.append(tile);
    }

    if (!m_isNew) {
        // An icon that is not offered selects nothing; the given name stays chosen.
        for (TFrameImage* tile : std::as_const(m_tiles)) {
            // The first tile with the stored name is selected; break keeps it to one.
            if (tile->iconName() == m_chosenIcon) {
                SelectTile(tile);
                break;
            }
        }
    } else if (m_tiles.size() > 1) {
        // A random icon for a new item, never the first one.
        SelectTile(m_tiles.at(QRandomGenerator::global()->bounded(1, int(m_tiles.size()))));
    }

    const int viewport = ScrollBox1->viewport()->width();
    // As many 115 px columns as the viewport holds, at least one; a 460 px viewport gives 4.
    const int columns = std::max(1, viewport / 115);
    int row = 0;
    // k counts from 1 so that k % columns == 0 marks the last column; with 4 columns tiles 1 to 4
    // fill row 0 and tile 5 starts row 1 at x 0, y 80.
    for (int k = 1; k <= m_tiles.size(); ++k) {
        const int column = k % columns == 0 ? columns : k % columns;
        m_tiles.at(k - 1)->move(115 * (column - 1), 10 + 70 * row);
        if (column == columns)
            ++row;
    }
    // Rounds up: 9 tiles in 4 columns need 3 rows, so the area is 10 + 210 = 220 px high.
    const int rows = (int(m_tiles.size()) + columns - 1) / columns;
    area->resize(viewport, 10 + 70 * rows);
    // Scrolls so the selected icon shows, with 10 px to spare above and below.
    if (m_selected)
        ScrollBox1->ensureWidgetVisible(m_selected, 0, 10);
}

void TfrmDPInfoEdit::SelectTile(TFrameImage* tile)
{
    if (m_selected)
        m_selected->setSelected(false);
    m_selected = tile;
    tile->setSelected(true);
    ImgCurrent->setPixmap(tile->picture());
    // The preview and the icon name that OK saves follow the last tile chosen.
    m_chosenIcon = tile->iconName();
}

void TfrmDPInfoEdit::btnOKClick()
{
    // Surrounding spaces are dropped, so a name of spaces only is refused.
    const QString name = edtItemName->text().trimmed();
    if (name.isEmpty()) {
        QuorixMsgBoxHint(QStringLiteral("类型名称不能为空！"), this);
        edtItemName->setFocus();
        return;
    }
    const QString value = QString::number(seValue->value());
    // A new item passes an empty previous name; an existing one passes the name it was stored
    // under.
    const QString previous = m_isNew ? QString() : m_previousName;
    // When SaveDPItem fails the dialog stays open with the entries as typed.
    if (m_dm.SaveDPItem(name, value, m_type, m_chosenIcon, previous))
        done(kSaved);
}

void TfrmDPInfoEdit::LabelDeleteClick()
{
    // The link is hidden for a new item; this guard also keeps a delete with an empty name from
    // being made.
    if (m_isNew)
        return;
    const QString question = QStringLiteral("确定要删除吗？\r\n   \"") + m_previousName +
                             QStringLiteral("\"将被删除，之前发布的点评仍将保存在报表中。");
    // Only answer 1 goes on to delete; any other leaves the item.
    if (QuorixMsgBox(question, 1, 2, this) != 1)
        return;
    // A successful delete ends with kSaved, the same result as a save.
    if (m_dm.DeleteDPItem(m_previousName))
        done(kSaved);
}

void TfrmDPInfoEdit::done(int result)
{
    // The title frame's close image closes the window: that is a cancel.
    QDialog::done(result == kSaved ? kSaved : kCancelled);
}
