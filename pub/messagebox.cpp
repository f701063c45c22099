/*
 * Builds the library's message boxes: a round coloured mark, selectable wrapping text sized to its
 * content, and an OK button in the bottom bar, plus cancel for questions. The kind picks the
 * title, colour, glyph and buttons through lookOf. Text goes through setSpacedText both for
 * display and for measuring in fitTo, so the measured height matches what is drawn. Ctrl+C in the
 * box copies the selection, or the whole text when nothing is selected.
 */
#include "messagebox.h"

#include "pubstyle.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace pubui {

namespace {

// Chinese text reads more easily with some air between the lines.
void setSpacedText(QTextDocument* doc, const QString& text)
{
    doc->setPlainText(text);
    QTextCursor cursor(doc);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    // The 135% proportional line height goes to every block, since the cursor selects the whole
    // document.
    format.setLineHeight(135, QTextBlockFormat::ProportionalHeight);
    cursor.mergeBlockFormat(format);
}

} // namespace

WrappingText::WrappingText(const QString& text, QWidget* parent)
    : QTextEdit(parent)
{
    setObjectName(QStringLiteral("labText"));
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::ClickFocus);
    // The viewport and the widget both stop filling, and the style sheet clears the background, so
    // the dialog's page colour shows through.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    document()->setDocumentMargin(0);
    setSpacedText(document(), text);
}

void WrappingText::fitTo(int minWidth, int maxWidth, int maxHeight)
{
    // Measured on a separate document: the edit lays its own out at whatever width it has now.
    QTextDocument measure;
    measure.setDefaultFont(font());
    measure.setDocumentMargin(document()->documentMargin());
    QTextOption option = measure.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    measure.setDefaultTextOption(option);
    setSpacedText(&measure, toPlainText());
    // The ideal width is the unwrapped width, rounded up plus 2. Example: an ideal width of 150.3
    // gives 153, which is raised to a minWidth of 220.
    const int natural = int(std::ceil(measure.idealWidth())) + 2;
    const int width = qBound(minWidth, natural, maxWidth);
    measure.setTextWidth(width);
    int height = int(std::ceil(measure.size().height()));
    // Above maxHeight the height is capped and the scroll bar forced on; otherwise it is forced
    // off, overriding the as-needed policy set in the constructor.
    if (height > maxHeight) {
        height = maxHeight; // scrolls
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    } else {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    setFixedSize(width, height);
}

void WrappingText::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("复制"));
    // Copy is offered only with a selection; copy-all ignores the selection and takes the whole
    // plain text.
    copy->setEnabled(textCursor().hasSelection());
    QAction* copyAll = menu.addAction(QStringLiteral("复制全部"));
    menu.addSeparator();
    QAction* selectAllAction = menu.addAction(QStringLiteral("全选"));
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == copy)
        QTextEdit::copy();
    else if (chosen == copyAll)
        QApplication::clipboard()->setText(toPlainText());
    else if (chosen == selectAllAction)
        selectAll();
}

BoxIcon::BoxIcon(const QColor& color, const QString& glyph, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
    , m_glyph(glyph)
{
    setObjectName(QStringLiteral("imgIcon"));
    setFixedSize(40, 40);
}

void BoxIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    // The circle is inset by 1 px so its antialiased edge is not clipped; the glyph is white and
    // bold, with Latin faces first.
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    p.setPen(Qt::white);
    QFont f = pubstyle::uiFont(24, true);
    f.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans")});
    p.setFont(f);
    p.drawText(rect(), Qt::AlignCenter, m_glyph);
}

namespace {

struct KindLook
{
    const char* title;
    QColor color;
    const char* glyph;
};

KindLook lookOf(MessageBox::Kind kind)
{
    // Hint breaks out to the common return below, which also serves any value not listed.
    switch (kind) {
    case MessageBox::Kind::Question:
        return {"确认", pubstyle::kTitleColor, "?"};
    case MessageBox::Kind::Error:
        return {"错误", pubstyle::kErrorColor, "!"};
    case MessageBox::Kind::Hint:
        break;
    }
    return {"提示", QColor(38, 140, 224), "i"};
}

} // namespace

MessageBox::MessageBox(Kind kind, const QString& text, QWidget* owner)
    : FramelessDialog(owner, QString::fromUtf8(lookOf(kind).title))
    , m_text(text)
    , m_label(new WrappingText(text, body()))
{
    const KindLook look = lookOf(kind);
    setObjectName(kind == Kind::Question ? QStringLiteral("frmQuestion")
                  : kind == Kind::Error  ? QStringLiteral("frmError")
                                         : QStringLiteral("frmHint"));

    auto* row = new QHBoxLayout(body());
    row->setContentsMargins(24, 24, 28, 24);
    row->setSpacing(16);
    auto* icon = new BoxIcon(look.color, QString::fromUtf8(look.glyph), body());
    row->addWidget(icon, 0, Qt::AlignTop);
    m_label->setFont(pubstyle::uiFont(15));
    // Keep the text's first line level with the middle of the mark.
    m_label->fitTo(220, 400, 320);
    const int lineHeight = QFontMetrics(m_label->font()).height();
    auto* textColumn = new QVBoxLayout;
    // The top margin is half the difference between the 40 px mark and one text line; a 20 px line
    // gives 10 px, and lines taller than the mark give 0.
    textColumn->setContentsMargins(0, qMax(0, (40 - lineHeight) / 2), 0, 0);
    textColumn->addWidget(m_label);
    textColumn->addStretch(1);
    row->addLayout(textColumn, 1);

    QHBoxLayout* bar = buttonBar();
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setStyleSheet(pubstyle::primaryButtonStyle());
    ok->setCursor(Qt::PointingHandCursor);
    ok->setDefault(true);
    // OK is the default and takes focus, so Enter accepts. Questions also get cancel, which
    // rejects for result 2.
    ok->setAutoDefault(true);
    bar->addWidget(ok);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    if (kind == Kind::Question) {
        auto* cancel = new QPushButton(QStringLiteral("取消"), this);
        cancel->setObjectName(QStringLiteral("btnCancel"));
        cancel->setStyleSheet(pubstyle::secondaryButtonStyle());
        cancel->setCursor(Qt::PointingHandCursor);
        cancel->setAutoDefault(false);
        bar->addWidget(cancel);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }
    ok->setFocus();
}

void MessageBox::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+C with nothing selected copies the whole text, as users expect from a message box.
    if (event->matches(QKeySequence::Copy)) {
        if (m_label->textCursor().hasSelection())
            m_label->copy();
        else
            QApplication::clipboard()->setText(m_text);
        return;
    }
    // Every other key, Esc included, goes to the base handling.
    FramelessDialog::keyPressEvent(event);
}

} // namespace pubui
