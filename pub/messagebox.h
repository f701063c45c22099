#pragma once

#include "framelessdialog.h"

#include <QTextEdit>

namespace pubui {

// Read-only text that wraps (also inside long words and paths), can be selected and copied, and
// sizes itself to its content within given bounds.
class WrappingText : public QTextEdit
{
    Q_OBJECT
public:
    explicit WrappingText(const QString& text, QWidget* parent = nullptr);
    // Picks the narrowest width in [minWidth, maxWidth] that the text needs and the matching
    // height, scrolling beyond maxHeight.
    void fitTo(int minWidth, int maxWidth, int maxHeight);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};

// The round mark at the left of a box: "?", "!" or "i" in the box's colour.
class BoxIcon : public QWidget
{
    Q_OBJECT
public:
    BoxIcon(const QColor& color, const QString& glyph, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    QString m_glyph;
};

// The library's modal boxes. A question has "确定" and "取消"; an error or a hint has "确定".
class MessageBox : public FramelessDialog
{
    Q_OBJECT
public:
    enum class Kind
    {
        Question,
        Error,
        Hint
    };

    MessageBox(Kind kind, const QString& text, QWidget* owner);
    QString text() const { return m_text; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_text;
    WrappingText* m_label;
};

} // namespace pubui
