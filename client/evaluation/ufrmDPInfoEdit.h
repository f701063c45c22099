#pragma once

#include "uDPDialog.h"

#include <QList>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class TClickLabel;
class TFrameImage;
class Tdm;

// The evaluation item editor "点评类型编辑": name, value 1 to 10 and an icon of the item's type.
// Saving and deleting go through the data module; the dialog closes with 1 when the item was
// saved or deleted and with 2 when cancelled.
class TfrmDPInfoEdit : public TDPDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 657;
    static constexpr int kHeight = 404;
    static constexpr int kSaved = 1;
    static constexpr int kCancelled = 2;

    // itemType "+" or "-"; isNew: adding (name, value and icon are then ignored).
    TfrmDPInfoEdit(Tdm& dm, const QString& itemName, const QString& valueText, const QString& iconName,
                   const QString& itemType, bool isNew, QWidget* parent = nullptr);
    ~TfrmDPInfoEdit() override;

    // Shows the dialog modally; 1 saved or deleted, 2 cancelled.
    int showModal();

    // The icon names offered for a type: BY001..BY022 for "+", PP001..PP008 for "-".
    static QStringList IconNames(const QString& itemType);

    QString chosenIcon() const { return m_chosenIcon; }
    TFrameImage* selectedTile() const { return m_selected; }
    QList<TFrameImage*> iconTiles() const { return m_tiles; }

    void btnOKClick();
    void LabelDeleteClick();
    void SelectTile(TFrameImage* tile);

    QLabel* ImgCurrent = nullptr;
    QLineEdit* edtItemName = nullptr;
    QSpinBox* seValue = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    QWidget* pnlBottom = nullptr;
    TClickLabel* LabelDelete = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void done(int result) override;
    void FirstActivation() override;

private:
    Tdm& m_dm;
    QString m_type;
    bool m_isNew;
    QString m_previousName;
    QString m_chosenIcon;
    QList<TFrameImage*> m_tiles;
    TFrameImage* m_selected = nullptr;
};
