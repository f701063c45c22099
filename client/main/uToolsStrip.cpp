/*
 * Creates the eight tool buttons of the strip at fixed design x positions and stores each position
 * in a dynamic property on the button. PackToolButtons later finds the tool buttons among the
 * strip's children by that property and, through layoutrules::packedLefts, moves the shown ones
 * left over any hidden ones. PlaceNavigation sets the height of the navigation area and the
 * title's top from whether the strip is hidden. Buttons must be created here before packing can
 * move them.
 */
#include "uToolsStrip.h"

#include "uFrameButton.h"
#include "uLayoutRules.h"
#include "uWindowPieces.h"

#include <QLabel>
#include <QLayout>

namespace {

// The property marks a child as a tool button and holds its design left; children without it are
// never moved by PackToolButtons.
constexpr char kDesignLeft[] = "quorixDesignLeft";

} // namespace

TToolButtons CreateToolButtons(QWidget* strip)
{
    TToolButtons buttons;
    struct ToolDesign
    {
        TFrameButton** button;
        const char* name;
        int left;
        const char* caption;
        QString picture;
    };
    const ToolDesign tools[] = {
        {&buttons.back, "FrameButtonBack", 1, "班级列表", QStringLiteral(":/PNG/ToolBack")},
        {&buttons.report, "FrameButtonReport", 98, "班级报表", QStringLiteral(":/PNG/ToolReport")},
        {&buttons.multiSelect, "FrameButtonMuti", 193, "多选", QStringLiteral(":/PNG/ToolMuti")},
        {&buttons.rollCall, "FrameButtonRange", 288, "随机", QStringLiteral(":/PNG/ToolRandom")},
        {&buttons.attendance, "FrameButtonKq", 383, "考勤", QStringLiteral(":/PNG/ToolKQ")},
        {&buttons.rescore, "FrameButtonClear", 478, "重新计分", QStringLiteral(":/PNG/ToolClear")},
        {&buttons.timer, "FrameButtonTimer", 574, "计时器", QStringLiteral(":/PNG/ToolTimer")},
        {&buttons.honourRoll, "FrameButtonOrder", 669, "光荣榜", QStringLiteral(":/PNG/ToolStar")},
    };
    for (const ToolDesign& tool : tools) {
        auto* button = new TFrameButton(strip);
        button->setObjectName(QLatin1String(tool.name));
        button->move(tool.left, 8);
        // The design left is kept apart from x() because packing moves the button, and a later
        // pack must start again from the design places.
        button->setProperty(kDesignLeft, tool.left);
        button->setCaption(QString::fromUtf8(tool.caption));
        button->setPicture(dpstyle::stylePixmap(tool.picture));
        *tool.button = button;
    }
    buttons.back->setCaptionClickable(false);
    return buttons;
}

void PackToolButtons(QWidget* strip)
{
    QList<QWidget*> buttons;
    QList<int> lefts;
    QList<bool> visible;
    // The three lists are filled together, so index i names the same button in each.
    for (QObject* child : strip->children()) {
        auto* button = qobject_cast<QWidget*>(child);
        if (button && button->property(kDesignLeft).isValid()) {
            buttons.append(button);
            lefts.append(button->property(kDesignLeft).toInt());
            visible.append(!button->isHidden());
        }
    }
    const QList<int> packed = layoutrules::packedLefts(lefts, visible);
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->move(packed[i], buttons[i]->y());
}

void PlaceNavigation(QWidget* area, QWidget* strip, QLabel* title)
{
    // With the strip the title sits 1 px under it, as designed; without it, 8 px under the title bar.
    const int top = strip->isHidden() ? 8 : strip->height() + 1;
    // Height is 30 plus the top: a hidden strip gives 8 and 38; a strip 60 px high gives 61 and
    // 91.
    area->setFixedHeight(114 - 84 + top);
    title->move(title->x(), top);
    // At once, not at the next turn of the event loop: the pages below move with it.
    if (QWidget* window = area->parentWidget(); window && window->layout())
        window->layout()->activate();
}
