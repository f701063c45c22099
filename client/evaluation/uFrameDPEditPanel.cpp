/*
 * Adds hover-driven edit buttons to item tiles. Each tile reports the pointer over itself, its
 * icon or its name as hovered, and TDPEditTileList keeps at most one tile's edit button visible,
 * forgetting a remembered tile when it is destroyed.
 */
#include "uFrameDPEditPanel.h"

#include "uWindowPieces.h"

#include <QEvent>
#include <QPointer>

TFrameDPEditPanel::TFrameDPEditPanel(QWidget* parent)
    : TFrameDPPanel(parent)
{
    setMouseTracking(true);
    ImgItem->setMouseTracking(true);
    LabelName->setMouseTracking(true);
    // The icon and name labels receive the pointer's moves themselves, so without these filters
    // the tile would not notice the pointer over them.
    ImgItem->installEventFilter(this);
    LabelName->installEventFilter(this);
    // Item tiles are chosen by their edit button here, not by a click on the tile.
    setCursor(Qt::ArrowCursor);

    btnEdit = new TClickLabel(this);
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    // Centred across the 115 px tile: (115 - 72) / 2 = 21 px from the left.
    btnEdit->setGeometry((kWidth - 72) / 2, 60, 72, 25);
    btnEdit->setPixmap(dpstyle::stylePixmap(QStringLiteral(":/PNG/ButtonEdit")));
    btnEdit->setCursor(Qt::PointingHandCursor);
    btnEdit->setToolTip(QStringLiteral("编辑"));
    btnEdit->hide();
    connect(btnEdit, &TClickLabel::clicked, this, [this] { emit editClicked(this); });
}

bool TFrameDPEditPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter)
        emit hovered(this);
    return TFrameDPPanel::eventFilter(watched, event);
}

void TFrameDPEditPanel::mouseMoveEvent(QMouseEvent* event)
{
    emit hovered(this);
    TFrameDPPanel::mouseMoveEvent(event);
}

void TFrameDPEditPanel::enterEvent(QEnterEvent* event)
{
    emit hovered(this);
    TFrameDPPanel::enterEvent(event);
}

void TDPEditTileList::add(TFrameDPEditPanel* tile)
{
    connect(tile, &TFrameDPEditPanel::hovered, this, &TDPEditTileList::FrameMouseMove);
    // A destroyed tile must not stay remembered, or the next hover would hide a button on a
    // deleted widget.
    connect(tile, &QObject::destroyed, this, [this, tile] {
        if (m_showing == tile)
            m_showing = nullptr;
    });
}

void TDPEditTileList::FrameMouseMove(TFrameDPEditPanel* tile)
{
    if (m_showing == tile)
        return;
    if (m_showing)
        m_showing->btnEdit->hide();
    m_showing = nullptr;
    // The "添加" tile, number 0, never shows an edit button, but hovering it still hides the one
    // shown before.
    if (tile->number() > 0) {
        tile->btnEdit->show();
        tile->btnEdit->raise();
        m_showing = tile;
    }
}
