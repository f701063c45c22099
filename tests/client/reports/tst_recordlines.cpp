// The record lines every report list shares: a list of many records builds only the lines in view,
// the delete button follows the pointer and deletes the line's record, a line takes clicks on
// itself and on its texts.
#include "quorixpub.h"
#include "uFrameKQRecord.h"
#include "uWindowPieces.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

// Drives TRecordListBox and TFrameKQRecord directly, with no server behind them.
class TestRecordLines : public QObject
{
    Q_OBJECT

private slots:
    void manyLinesBuildOnlyWhatIsSeen()
    {
        // The name given becomes each line's object-name prefix, as frameDpRecord_0 below shows.
        TRecordListBox list(QStringLiteral("frameDpRecord_"));
        list.resize(314, 420);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QList<qint64> ids;
        for (int i = 0; i < 100000; ++i)
            ids.append(1000 + i);
        int asked = 0;
        // asked counts every text request, so the test sees that only the lines in view were
        // filled, not all 100000.
        list.setLines(ids, [&asked](int i) {
            ++asked;
            return TRecordLineText{QStringLiteral("第%1条").arg(i), QStringLiteral("底%1").arg(i)};
        });
        QCOMPARE(list.lineCount(), 100000);
        QVERIFY2(list.builtLines().size() <= 12, qPrintable(QString::number(list.builtLines().size())));
        QVERIFY(asked <= 12);
        QCOMPARE(list.builtLines().first()->objectName(), QStringLiteral("frameDpRecord_0"));

        // Showing index 76543 puts its line at y = 5 + 42 × 76543 = 3214811 with id 1000 + 76543 =
        // 77543, and the built lines still number 12 or fewer.
        TFrameKQRecord* line = list.showLine(76543);
        QVERIFY(line);
        QCOMPARE(line->objectName(), QStringLiteral("frameDpRecord_76543"));
        QCOMPARE(line->pos(), QPoint(20, 5 + 42 * 76543));
        QCOMPARE(line->recordId(), 1000 + 76543);
        QCOMPARE(line->LabelTotalInfo->text(), QStringLiteral("第76543条"));
        QCOMPARE(line->txtCreater->text(), QStringLiteral("底76543"));
        QVERIFY(list.builtLines().size() <= 12);

        // No button before the list asks for one; then it follows the pointer and deletes.
        QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
        // This hover comes before addDeleteButton, so the button stays hidden.
        QCoreApplication::sendEvent(line, &enter);
        QVERIFY(list.deleteButton()->isHidden());
        list.addDeleteButton();
        // After addDeleteButton the hover goes to the label rather than the line, so a child text
        // also brings the button.
        QCoreApplication::sendEvent(line->LabelTotalInfo, &enter);
        QVERIFY(list.deleteButton()->isVisible());
        // x = 20 + 265 - 25 = 260: the line's left plus its width (265, checked in the next test)
        // less 25; y is one pixel below the line's top.
        QCOMPARE(list.deleteButton()->pos(), QPoint(20 + 265 - 25, line->y() + 1));
        QCOMPARE(list.deleteButton()->palette().color(QPalette::Window), GetMenuSelectColor());
        QList<qint64> deleted;
        connect(&list, &TRecordListBox::deleteClicked, this, [&deleted](qint64 id) { deleted.append(id); });
        QTest::mouseClick(list.deleteButton()->imgDelete, Qt::LeftButton);
        QCOMPARE(deleted, QList<qint64>{1000 + 76543});
        // Scrolled, the button no longer sits on its line.
        list.verticalScrollBar()->setValue(list.verticalScrollBar()->value() - 200);
        QVERIFY(list.deleteButton()->isHidden());
    }

    void lineClicksAndSelection()
    {
        QWidget holder;
        auto* line = new TFrameKQRecord(&holder);
        line->setRecord(7, QStringLiteral("3人缺勤"), QStringLiteral("08:00 由 甲老师 老师记录"));
        holder.resize(300, 60);
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));
        int clicks = 0;
        connect(line, &TFrameKQRecord::clicked, this, [&clicks, line](TFrameKQRecord* clicked) {
            QCOMPARE(clicked, line);
            ++clicks;
        });
        // One click on the line's free area and one on each text; each emits clicked with the line
        // itself, so clicks reaches 3.
        QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(250, 20));
        QTest::mouseClick(line->LabelTotalInfo, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseClick(line->txtCreater, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(clicks, 3);
        // An unselected line uses the content colour; setSelected switches its Window colour to
        // the selection colour.
        QCOMPARE(line->palette().color(QPalette::Window), GetContentColor());
        line->setSelected(true);
        QVERIFY(line->isSelected());
        QCOMPARE(line->palette().color(QPalette::Window), dpstyle::kSelectionColor);
        QCOMPARE(line->size(), QSize(265, 42));
    }
};

int main(int argc, char** argv)
{
    // The widgets need a QApplication, so the test builds its own main instead of a GUI-less one.
    QApplication app(argc, argv);
    TestRecordLines test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recordlines.moc"
