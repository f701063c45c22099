#pragma once

#include "uDPDialog.h"
#include "uEvaluationText.h"

#include <QList>

#include <functional>
#include <optional>

class QCheckBox;
class QPushButton;
class QScrollArea;
class TFrameBGImage;
class Tdm;

// The group's members as ticked tiles: "给小组发送点评" evaluates the whole group (one "G"
// record), a subset is evaluated one "S" record per ticked member; "编辑小组" asks for the
// editor. Results: 0 nothing sent, 1 sent (the selection text holds what was sent), 2 edit.
class TfrmGroupItem : public TDPDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 611;
    static constexpr int kHeight = 430;

    // Asks for an evaluation with a title; returns the chosen item, nothing when cancelled.
    using AskEvaluationFn =
        std::function<std::optional<evaluationtext::TEvaluationChoice>(const QString& title)>;

    // selection: the class key going in, what was sent coming out (kept by the caller).
    TfrmGroupItem(Tdm& dm, const QString& groupId, const QString& titleText, QString& selection,
                  AskEvaluationFn askEvaluation, QWidget* parent = nullptr);

    QList<TFrameBGImage*> tiles() const { return m_tiles; }
    int selectedCount() const { return m_selected; }
    // "给小组发送点评" / "点评多人(n)".
    void sendEvaluation();

    QScrollArea* sbItemList = nullptr;
    QWidget* pnlBottom = nullptr;
    QCheckBox* cbSelectAll = nullptr;
    QPushButton* btnSendDP = nullptr;
    QPushButton* btnModify = nullptr;

protected:
    void FirstActivation() override;
    // The wheel anywhere over the dialog scrolls the tiles a line.
    void wheelEvent(QWheelEvent* event) override;

private:
    void buildTiles();
    void tileChecked(TFrameBGImage* tile);
    void selectAllClicked(bool checked);
    void showSelection();

    Tdm& m_dm;
    QString m_groupId;
    QString m_title;
    QString& m_selection;
    AskEvaluationFn m_ask;
    QString m_classKey;
    QWidget* m_area = nullptr;
    QList<TFrameBGImage*> m_tiles;
    int m_members = 0;
    int m_selected = 0;
};
