#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class Tdm;

// Small things the group dialogs share: section headings, button looks and photo keys.
namespace grouppieces {

// "school\year\grade\class\file", the key of a cached student photo; empty without a file.
QString photoHint(const QString& year, const QString& grade, const QString& classCode, const QString& file);

// Thin scroll bars in the client's colours, for the style sheets of scroll areas and lists.
QString scrollBarStyle();

// A flat button in the highlight colour with hover and pressed states (confirming actions).
QPushButton* primaryButton(const QString& caption, QWidget* parent);
// A white button with a grey frame (cancelling actions).
QPushButton* secondaryButton(const QString& caption, QWidget* parent);

} // namespace grouppieces

// A section heading of a tile sheet: a blue marker bar and a caption.
class TFrameSectionTitle : public QWidget
{
    Q_OBJECT
public:
    explicit TFrameSectionTitle(const QString& caption, QWidget* parent = nullptr);
    QString caption() const;

    QLabel* labCaption = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
};
