#pragma once

#include "uDPDialog.h"
#include "uEvaluationText.h"

#include <QList>

#include <optional>

class QScrollArea;
class TBitmapButton;
class TFrameDPPanel;
class Tdm;

// The send-evaluation dialog "发送点评": the teacher's evaluation items as tiles on a praise page
// and a needs-improvement page. One click on a tile closes it with the evaluation text. It only
// returns the choice; the caller records it.
class TfrmSendDP : public TDPDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 601;
    static constexpr int kHeight = 401;

    explicit TfrmSendDP(Tdm& dm, QWidget* parent = nullptr);
    ~TfrmSendDP() override;

    void setTargetText(const QString& targetText);
    // The chosen item; empty until an item was chosen.
    const std::optional<evaluationtext::TEvaluationChoice>& choice() const { return m_choice; }
    // The chosen item's evaluation text; empty until an item was chosen.
    QString evaluationText() const { return m_choice ? m_choice->text() : QString(); }

    // Shows the items of the page button's type ("+" or "-") as tiles.
    void ShowPage(TBitmapButton* button);
    // The tiles of the page shown, in display order.
    QList<TFrameDPPanel*> itemTiles() const;

    QWidget* RzPanel1 = nullptr;
    TBitmapButton* btnBY = nullptr;
    TBitmapButton* btnDGJ = nullptr;
    QScrollArea* ScrollBoxItem = nullptr;

protected:
    void done(int result) override;
    void FirstActivation() override;

private:
    void ItemChosen(const evaluationtext::TEvaluationChoice& choice);
    void clearTiles();

    Tdm& m_dm;
    QWidget* m_items = nullptr; // the scroll box's content
    std::optional<evaluationtext::TEvaluationChoice> m_choice;
    bool m_maskShown = false;
};

// The only way the client asks for an evaluation: shows the dialog modally with the title
// "发送反馈给 " + targetText and returns the chosen item, or nothing when the dialog was closed
// without a choice.
std::optional<evaluationtext::TEvaluationChoice> AskEvaluationItem(Tdm& dm, const QString& targetText);
// The same as the evaluation text of the chosen item, or an empty text.
QString AskEvaluation(Tdm& dm, const QString& targetText);
