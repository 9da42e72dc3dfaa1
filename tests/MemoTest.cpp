// The output memo as a text area: wrapping, editing, caret, selection, clipboard, scrolling.
#include "DecimalPlaceText.h"
#include "DigitMemo.h"
#include "DigitMemoAccessible.h"
#include "MemoRows.h"
#include "TextInterfaceChecks.h"
#include "Stopwatch.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QtTest>

#include <memory>
#include <random>

using uMachinPiRegister::DigitMemo;

using testsupport::Groups;
using testsupport::Rows;

class MemoTest : public QObject {
    Q_OBJECT

private:
    // Has no parent widget, so this pointer alone owns it. It is set only between init and
    // cleanup.
    std::unique_ptr<DigitMemo> memo;

    // Cell (column, row) of the view, as the mouse sees it.
    QPoint CellCentre(int column, int row) const
    {
        // The fractional width matters far to the right: a width of 7.8 pixels rounded to 8 would
        // be 6 pixels off at column 30. The point lies a quarter into the cell, left of its
        // middle, so a click there means the caret position before that character.
        const QFontMetricsF metrics(memo->font());
        const qreal width = metrics.horizontalAdvance(QLatin1Char('0'));
        return QPoint(4 + static_cast<int>(column * width + width / 4), 4 + QFontMetrics(memo->font()).height() * row + 3);
    }

private slots:
    // As the window does: assistive technology asks the memo's own interface.
    void initTestCase() { uMachinPiRegister::InstallDigitMemoAccessible(); }

    // A failed check in here makes Qt Test skip the test function, but cleanup still runs.
    void init()
    {
        memo = std::make_unique<DigitMemo>();
        QFont font(QStringLiteral("Courier New"));
        // Pixels rather than points, so that the number of columns does not follow the screen's
        // resolution.
        font.setPixelSize(13);
        // Where Courier New is not installed, the hint asks for another typewriter font; the
        // column arithmetic of the tests needs equal widths.
        font.setStyleHint(QFont::TypeWriter);
        memo->setFont(font);
        memo->resize(400, 200);
        memo->show();
        // A child widget counts as visible only when its window is shown, so the scroll bar checks
        // depend on this.
        QVERIFY(QTest::qWaitForWindowExposed(memo.get()));
        memo->setFocus();
    }
    void cleanup() { memo.reset(); }

    // The place label's forms, longest first, grouped as the elapsed time is.
    void decimalPlaceWordedLongestFirst_data()
    {
        QTest::addColumn<qsizetype>("first");
        QTest::addColumn<qsizetype>("last");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one decimal") << qsizetype(25) << qsizetype(25) << "." << QStringList{"Stelle 25", "25"};
        QTest::newRow("a selection") << qsizetype(762) << qsizetype(767) << "."
                                     << QStringList{"Stelle 762 \u2013 767 (6 Dezimalen)", "Stelle 762 \u2013 767",
                                                    "Stelle 762\u2013767", "762\u2013767"};
        // Counts are grouped by no-break spaces whatever the locale groups by: the elapsed time's "." would
        // read as another kind of number beside the label's "6 500 000".
        QTest::newRow("a locale grouping by points") << qsizetype(1'200'000) << qsizetype(1'200'000) << "."
                                                     << QStringList{"Stelle 1\u00a0200\u00a0000", "1\u00a0200\u00a0000"};
        QTest::newRow("a locale grouping by commas")
            << qsizetype(999) << qsizetype(1'200'000) << ","
            << QStringList{"Stelle 999 \u2013 1\u00a0200\u00a0000 (1\u00a0199\u00a0002 Dezimalen)",
                           "Stelle 999 \u2013 1\u00a0200\u00a0000", "Stelle 999\u20131\u00a0200\u00a0000",
                           "999\u20131\u00a0200\u00a0000"};
        QTest::newRow("no decimal") << qsizetype(0) << qsizetype(0) << "." << QStringList{};
    }
    void decimalPlaceWordedLongestFirst()
    {
        QFETCH(qsizetype, first);
        QFETCH(qsizetype, last);
        QFETCH(QString, separator);
        QFETCH(QStringList, expected);
        uLazRegisterArithDyn::SetNumberFormat(",", separator.toStdString());
        const QStringList texts = uMachinPiRegister::DecimalPlaceTexts({first, last});
        uLazRegisterArithDyn::SetNumberFormat(",", ".");
        QCOMPARE(texts, expected);
    }

    void decimalsWrapInWholeGroupsThatLineUp()
    {
        memo->AppendLines(QStringLiteral("3,\n") + Groups(100));
        const int columns = memo->ColumnsPerRow();
        // A group takes 13 columns, 12 digits and a blank, but the last blank of a row may hang
        // over the edge, hence the + 1. With 51 columns, 52 / 13 = 4 groups fit; with 50 only 3.
        const int groupsPerRow = (columns + 1) / 13;
        // With a single group per row the loop below would not show that groups line up side by
        // side.
        QVERIFY(groupsPerRow >= 2);
        const QStringList rows = Rows(*memo);
        QCOMPARE(rows.first(), QStringLiteral("3,"));
        // Leaves out row 0, which holds "3,", and the last row, which may be only partly filled.
        for (int i = 1; i + 1 < rows.size(); ++i) {
            QCOMPARE(rows[i].size(), groupsPerRow * 13);  // each group with its blank, none cut
            QVERIFY(rows[i].endsWith(QLatin1Char(' ')));
        }
        // Wrapping is a matter of the view alone: no break may find its way into the text.
        QCOMPARE(memo->toPlainText(), QStringLiteral("3,\n") + Groups(100));
    }

    void appendAddsLinesBelowLikeTheLinesOfAMemo_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("expected");
        // In an empty memo the first new line takes the empty row, so no line break comes before
        // it.
        QTest::newRow("empty memo") << "" << "a\r\nb";
        QTest::newRow("below a line") << "x" << "x\na\r\nb";
        // A last empty line is not a line of its own; the new line takes its place.
        QTest::newRow("after a line break") << "x\n" << "x\na\r\nb";
    }
    void appendAddsLinesBelowLikeTheLinesOfAMemo()
    {
        QFETCH(QString, before);
        QFETCH(QString, expected);
        memo->setPlainText(before);
        memo->AppendLines(QStringLiteral("a\r\nb"));
        // The table gives the breaks as they were passed in; the memo holds each CR LF as a single
        // line feed, so the expectation is converted first.
        QCOMPARE(memo->toPlainText(), expected.replace(QLatin1String("\r\n"), QLatin1String("\n")));
        // None of these lines is long enough to wrap, so rows and lines are the same in number.
        QCOMPARE(memo->RowCount(), memo->toPlainText().count(QLatin1Char('\n')) + 1);
    }

    // The steps: "12 45" with the caret at 5, two to the left gives 3, Backspace takes the blank,
    // "3" makes "12345", Return splits it into "123" and "45". End goes to 6, Home back to 4, and
    // Delete takes the 4.
    void typingAndDeletingEditAtTheCaret()
    {
        QTest::keyClicks(memo.get(), "12 45");
        QTest::keyClick(memo.get(), Qt::Key_Left);
        QTest::keyClick(memo.get(), Qt::Key_Left);
        QTest::keyClick(memo.get(), Qt::Key_Backspace);
        QTest::keyClicks(memo.get(), "3");
        QTest::keyClick(memo.get(), Qt::Key_Return);
        QTest::keyClick(memo.get(), Qt::Key_End);
        QTest::keyClick(memo.get(), Qt::Key_Home);
        QTest::keyClick(memo.get(), Qt::Key_Delete);
        QCOMPARE(memo->toPlainText(), QStringLiteral("123\n5"));
        QCOMPARE(memo->CursorPosition(), 4);
        // Ctrl with a letter is a command: no control character lands in the text.
        QTest::keyClick(memo.get(), Qt::Key_G, Qt::ControlModifier);
        QTest::keyClick(memo.get(), Qt::Key_B, Qt::ControlModifier);
        QCOMPARE(memo->toPlainText(), QStringLiteral("123\n5"));
    }

    void ctrlAcxvWorkOnTheWholeText()
    {
        memo->AppendLines(QStringLiteral("3,\n") + Groups(30));
        const QString text = memo->toPlainText();
        QTest::keyClick(memo.get(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(memo->SelectedText(), text);
        QTest::keyClick(memo.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), text);  // no row breaks in the copy
        QTest::keyClick(memo.get(), Qt::Key_X, Qt::ControlModifier);
        QVERIFY(memo->toPlainText().isEmpty());
        // Even an empty text has one row, where the caret stands.
        QCOMPARE(memo->RowCount(), 1);
        QTest::keyClick(memo.get(), Qt::Key_V, Qt::ControlModifier);
        // The first paste leaves the caret behind the inserted text, so the second one goes after
        // it and the text stands there twice.
        QTest::keyClick(memo.get(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(memo->toPlainText(), text + text);
    }

    void pastedLineBreaksAndTabsBecomeTheMemosOwn()
    {
        // One of each kind: CR LF and a lone CR both become one line feed, the tab becomes a
        // blank, and the control character at the end is dropped.
        QGuiApplication::clipboard()->setText(QStringLiteral("a\r\nb\rc\td\x01"));
        memo->paste();
        QCOMPARE(memo->toPlainText(), QStringLiteral("a\nb\nc d"));
    }

    void shiftArrowsSelectAndArrowsCollapse()
    {
        memo->setPlainText(QStringLiteral("abc def"));
        memo->SetCursorPosition(1);
        QTest::keyClick(memo.get(), Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(memo.get(), Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(memo->SelectedText(), QStringLiteral("bc"));
        // By word the caret goes to the start of the next word, from 3 to 4, and takes the blank
        // along.
        QTest::keyClick(memo.get(), Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(memo->SelectedText(), QStringLiteral("bc "));
        // With a selection, Left only drops it and goes to its start at 1, not one further to 0.
        QTest::keyClick(memo.get(), Qt::Key_Left);
        QVERIFY(!memo->HasSelection());
        QCOMPARE(memo->CursorPosition(), 1);
        QTest::keyClicks(memo.get(), "X");
        // After "X" the text is "aXbc def" with the caret at 2; the selection reaches to the
        // line's end and the next typed character replaces it.
        QTest::keyClick(memo.get(), Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClicks(memo.get(), "!");
        QCOMPARE(memo->toPlainText(), QStringLiteral("aX!"));
    }

    void verticalMovesKeepTheColumnAcrossWrappedRows()
    {
        memo->setPlainText(Groups(30) + QStringLiteral("\nab\n") + Groups(30));
        // Whole groups times 13 gives the characters a full row holds, blanks included: 51 columns
        // give 52. The offset of a caret one row down is then larger by exactly this number.
        const int perRow = (memo->ColumnsPerRow() + 1) / 13 * 13;
        memo->SetCursorPosition(5);
        QTest::keyClick(memo.get(), Qt::Key_Down);
        QCOMPARE(memo->CursorPosition(), perRow + 5);  // the next row of the same line
        QTest::keyClick(memo.get(), Qt::Key_Up);
        QCOMPARE(memo->CursorPosition(), 5);
        // End of a wrapped row stays in that row, before the next row's first digit.
        QTest::keyClick(memo.get(), Qt::Key_End);
        // Offset perRow already belongs to the next row, so End stops one earlier, before the
        // blank that closes the row: 51 where a row holds 52.
        QCOMPARE(memo->CursorPosition(), perRow - 1);
        const qsizetype shortLine = memo->toPlainText().indexOf(QLatin1String("ab"));
        memo->SetCursorPosition(shortLine - 3);  // three before the end of the first line
        // The first line starts at offset 0 and its rows are equally long, so the remainder is the
        // column.
        const int column = static_cast<int>((shortLine - 3) % perRow);
        QTest::keyClick(memo.get(), Qt::Key_Down);
        QCOMPARE(memo->CursorPosition(), shortLine + 2);  // clamped to "ab"
        QTest::keyClick(memo.get(), Qt::Key_Down);
        // "ab" and its line break take three characters, so the third line starts at shortLine +
        // 3. The column wished for must outlive the stop at the shorter line; taken from the caret
        // there, it would be 2.
        QCOMPARE(memo->CursorPosition(), shortLine + 3 + column);  // the column comes back
    }

    void scrollBarOnlyWhenTheTextIsLongerThanTheView()
    {
        QVERIFY(!memo->verticalScrollBar()->isVisible());
        memo->AppendLines(QStringLiteral("3,\n") + Groups(20));
        QVERIFY(!memo->verticalScrollBar()->isVisible());
        memo->AppendLines(QStringLiteral("3,\n") + Groups(2000));
        // Retries while events are processed, since the bar need not appear within the AppendLines
        // call itself.
        QTRY_VERIFY(memo->verticalScrollBar()->isVisible());
        QVERIFY(memo->verticalScrollBar()->maximum() > 100);
        // Rows wrap to the view's width, so there is never anything to scroll sideways here.
        QCOMPARE(memo->horizontalScrollBar()->isVisible(), false);
        memo->clear();
        QTRY_VERIFY(!memo->verticalScrollBar()->isVisible());
    }

    void pageKeysAndTheWheelScroll()
    {
        memo->setPlainText(Groups(3000));
        // The bar counts in rows, not pixels, which is why its page step can be compared with
        // FirstVisibleRow.
        const int page = memo->verticalScrollBar()->pageStep();
        QVERIFY(page > 3);
        memo->SetCursorPosition(0);
        QTest::keyClick(memo.get(), Qt::Key_PageDown);
        QCOMPARE(memo->FirstVisibleRow(), page);
        QTest::keyClick(memo.get(), Qt::Key_PageDown);
        QCOMPARE(memo->FirstVisibleRow(), 2 * page);
        QTest::keyClick(memo.get(), Qt::Key_PageUp);
        QCOMPARE(memo->FirstVisibleRow(), page);
        // An angle of -120 is one notch of a common wheel towards the user. It moves by the
        // system's number of lines: from row 12 to row 15 where that is 3.
        QWheelEvent wheel(QPointF(50, 50), memo->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(memo->viewport(), &wheel);
        QCOMPARE(memo->FirstVisibleRow(), page + QApplication::wheelScrollLines());
        QTest::keyClick(memo.get(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(memo->FirstVisibleRow(), memo->verticalScrollBar()->maximum());
    }

    void mouseSetsTheCaretAndDragsASelection()
    {
        memo->setPlainText(QStringLiteral("abcdef\nghijkl"));
        QTest::mouseClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(2, 1));
        // "abcdef" and its line break take seven characters, so row 1 starts at offset 7.
        QCOMPARE(memo->CursorPosition(), 7 + 2);
        QTest::mousePress(memo->viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(1, 0));
        // A move has no button that caused it, but names the left one as held down, which is what
        // makes it a drag.
        QMouseEvent move(QEvent::MouseMove, CellCentre(4, 1), memo->viewport()->mapToGlobal(CellCentre(4, 1)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(memo->viewport(), &move);
        QTest::mouseRelease(memo->viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(4, 1));
        // The press set the anchor at 1 and the drag ended at 7 + 4 = 11; the line break between
        // the rows counts as selected text.
        QCOMPARE(memo->SelectedText(), QStringLiteral("bcdef\nghij"));
        // Shift keeps the anchor at 1 and moves only the caret, to 7 + 6 = 13.
        QTest::mouseClick(memo->viewport(), Qt::LeftButton, Qt::ShiftModifier, CellCentre(6, 1));
        QCOMPARE(memo->SelectedText(), QStringLiteral("bcdef\nghijkl"));
        // A click beyond a line's end puts the caret at that end.
        QTest::mouseClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(30, 0));
        QCOMPARE(memo->CursorPosition(), 6);
    }

    void doubleClickSelectsAGroupOfDigits()
    {
        memo->setPlainText(QStringLiteral("141592653589 793238462643"));
        // The second group covers columns 13 to 24, so column 16 is inside it; the blank before it
        // ends the selection.
        QTest::mouseDClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(16, 0));
        QCOMPARE(memo->SelectedText(), QStringLiteral("793238462643"));
    }

    void resizingRewrapsAndKeepsTheTopText()
    {
        memo->setPlainText(Groups(3000));
        memo->verticalScrollBar()->setValue(200);
        // Row numbers change when the width does, so the text of the top row is remembered, not
        // its number.
        const QString topBefore = memo->RowText(memo->FirstVisibleRow());
        const int columnsBefore = memo->ColumnsPerRow();
        memo->resize(300, 200);
        // Makes sure that the rows really were wrapped anew; otherwise the check of the top row
        // would prove nothing.
        QVERIFY(memo->ColumnsPerRow() < columnsBefore);
        const QString top = memo->RowText(memo->FirstVisibleRow());
        // The group at the top before is still in the top row.
        QVERIFY2(top.contains(topBefore.left(12)), qPrintable(top + " / " + topBefore));
        QCOMPARE(memo->toPlainText(), Groups(3000));
    }

    void undoTakesBackWordsAndRedoBringsThemAgain()
    {
        memo->setPlainText(QStringLiteral("3,\n") + Groups(30));
        const QString original = memo->toPlainText();
        memo->SetCursorPosition(3);
        // Typing is undone by words and blanks: this makes three steps, "12", the blank and "34".
        QTest::keyClicks(memo.get(), "12 34");
        QTest::keyClick(memo.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(memo.get(), Qt::Key_Delete);
        QVERIFY(memo->toPlainText().isEmpty());
        QTest::keyClick(memo.get(), Qt::Key_Z, Qt::ControlModifier);  // the deletion
        QCOMPARE(memo->toPlainText(), QStringLiteral("3,\n12 34") + original.mid(3));
        QTest::keyClick(memo.get(), Qt::Key_Z, Qt::ControlModifier);  // "34"
        QTest::keyClick(memo.get(), Qt::Key_Z, Qt::ControlModifier);  // the blank
        QCOMPARE(memo->toPlainText(), QStringLiteral("3,\n12") + original.mid(3));
        // The caret returns to where "12" ended, 3 + 2 = 5.
        QCOMPARE(memo->CursorPosition(), 5);
        QTest::keyClick(memo.get(), Qt::Key_Z, Qt::ControlModifier);  // "12"
        QCOMPARE(memo->toPlainText(), original);
        // Filling the memo with setPlainText is no step of its own, so undo stops at the original
        // text.
        QVERIFY(!memo->IsUndoAvailable());
        QTest::keyClick(memo.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(memo->toPlainText(), QStringLiteral("3,\n12") + original.mid(3));
        // A new edit drops what could be redone; the layout stays that of a fresh memo.
        QTest::keyClick(memo.get(), Qt::Key_Return);
        QVERIFY(!memo->IsRedoAvailable());
        // Edits must leave the same rows as laying out the whole text once. The second memo needs
        // the same font and size and must be shown, or its width would differ.
        DigitMemo fresh;
        fresh.setFont(memo->font());
        fresh.resize(memo->size());
        fresh.show();
        fresh.setPlainText(memo->toPlainText());
        QCOMPARE(Rows(*memo), Rows(fresh));
    }

    // Undoing random edits in turn must give back every earlier text, and redoing them the last one.
    void undoingEveryRandomEditRestoresTheOriginal()
    {
        // A fixed seed gives the same numbers in each run, so a failure can be repeated.
        std::mt19937 random(7);
        memo->setPlainText(QStringLiteral("3,\n") + Groups(40));
        QStringList texts = {memo->toPlainText()};
        // The pieces include a line break, an empty text, which deletes whatever is selected, and
        // 18 digits in a row, longer than a group of 12.
        const QStringList pieces = {"7", "8", " ", "\n", "12 34", "", "987654321098765432"};
        for (int step = 0; step < 200; ++step) {
            const qsizetype size = memo->toPlainText().size();
            const qsizetype at = std::uniform_int_distribution<qsizetype>(0, size)(random);
            // At most 20 characters and never beyond the end: at offset 95 of 100 the span is 5 at
            // most.
            const qsizetype span = std::uniform_int_distribution<qsizetype>(0, std::min<qsizetype>(20, size - at))(random);
            memo->SetCursorPosition(at);
            // Every third step replaces a selection; the others extend by nothing and so insert at
            // the caret.
            memo->SetCursorPosition(at + (step % 3 == 0 ? span : 0), true);
            memo->InsertText(pieces[random() % pieces.size()]);
            texts << memo->toPlainText();
        }
        const QString last = texts.last();
        // Asks the memo instead of counting to 200, so the check does not depend on how edits are
        // joined into steps.
        while (memo->IsUndoAvailable())
            memo->undo();
        QCOMPARE(memo->toPlainText(), texts.first());
        DigitMemo fresh;
        fresh.setFont(memo->font());
        fresh.resize(memo->size());
        fresh.show();
        fresh.setPlainText(texts.first());
        QCOMPARE(Rows(*memo), Rows(fresh));
        while (memo->IsRedoAvailable())
            memo->redo();
        QCOMPARE(memo->toPlainText(), last);
    }

    void appendingAResultForgetsTheEdits()
    {
        QTest::keyClicks(memo.get(), "abc");
        memo->AppendLines(QStringLiteral("3,\n") + Groups(3));
        // Undo steps refer to the text as it was before the result came, so AppendLines drops them
        // and Ctrl+Z then changes nothing.
        QVERIFY(!memo->IsUndoAvailable());
        QTest::keyClick(memo.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(memo->toPlainText(), QStringLiteral("abc\n3,\n") + Groups(3));
    }

    void readOnlyRefusesEditsButCopies()
    {
        memo->setPlainText(QStringLiteral("123"));
        memo->setReadOnly(true);
        // With all of the text selected, each of the three following keys would change it if
        // editing were allowed.
        QTest::keyClick(memo.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(memo.get(), "9");
        QTest::keyClick(memo.get(), Qt::Key_Backspace);
        QTest::keyClick(memo.get(), Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(memo->toPlainText(), QStringLiteral("123"));
        QTest::keyClick(memo.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("123"));
    }

    void assistiveTechnologyReadsRowsCaretAndSelection()
    {
        memo->setPlainText(QStringLiteral("3,\n") + Groups(100));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(memo.get());
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::EditableText);
        QVERIFY(accessible->state().multiLine && accessible->state().editable);
        QAccessibleTextInterface* text = accessible->textInterface();
        QVERIFY(text);
        QCOMPARE(text->characterCount(), memo->toPlainText().size());
        QCOMPARE(text->text(0, 2), QStringLiteral("3,"));
        // The line at an offset is the screen row, as the reader hears it.
        int start = 0, end = 0;
        // "3," and its break fill offsets 0 to 2, so offset 5 is in row 1, which starts at 3. That
        // row ends by wrapping and has no line break to report.
        QCOMPARE(text->textAtOffset(5, QAccessible::LineBoundary, &start, &end), memo->RowText(1));
        QCOMPARE(start, 3);
        // For a reader a word is a group of digits, here offsets 3 to 14; the blank behind it at
        // 15 is a unit of its own.
        QCOMPARE(text->textAtOffset(5, QAccessible::WordBoundary, &start, &end), Groups(1));
        QCOMPARE(text->textAfterOffset(5, QAccessible::WordBoundary, &start, &end), QStringLiteral(" "));
        // A row with its line break, so that a reader joining rows loses no character.
        QCOMPARE(text->textBeforeOffset(3, QAccessible::LineBoundary, &start, &end), QStringLiteral("3,\n"));
        QCOMPARE(text->textAtOffset(0, QAccessible::LineBoundary, &start, &end), QStringLiteral("3,\n"));
        // The end is exclusive: 3 to 15 covers the 12 digits of the first group.
        text->setSelection(0, 3, 15);
        QCOMPARE(memo->SelectedText(), Groups(1));
        QCOMPARE(text->selectionCount(), 1);
        text->setCursorPosition(7);
        QCOMPARE(memo->CursorPosition(), 7);
        // Row 1 starts at offset 3, so its column 2 is offset 5. Points are in screen coordinates,
        // and characterRect must give the way back.
        QCOMPARE(text->offsetAtPoint(memo->viewport()->mapToGlobal(CellCentre(2, 1))), 5);
        QVERIFY(text->characterRect(5).contains(memo->viewport()->mapToGlobal(CellCentre(2, 1))));
        QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
        QVERIFY(editable);
        editable->replaceText(0, 1, QStringLiteral("π"));
        QVERIFY(memo->toPlainText().startsWith(QStringLiteral("π,\n")));
        memo->setReadOnly(true);
        // Read-only must hold for this way in as well, not only for the keyboard.
        editable->deleteText(0, 2);
        QVERIFY(memo->toPlainText().startsWith(QStringLiteral("π,\n")));
    }

    void everyTextQueryKeepsItsContract_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty memo") << QString();
        // The first row was read as "3" where it is "3,": runs of attributes that were empty.
        QTest::newRow("a result") << QStringLiteral("3,\n") + Groups(100);
        QTest::newRow("one line, no break") << QStringLiteral("Programm abgebrochen !");
        // Three line breaks in a row and one at the very end give empty rows, where a query has no
        // character to stand on.
        QTest::newRow("empty lines between results") << QStringLiteral("3,\n") + Groups(5) + QStringLiteral("\n\n3,\n");
        QTest::newRow("ends in a blank") << Groups(3) + QStringLiteral(" ");
    }
    void everyTextQueryKeepsItsContract()
    {
        QFETCH(QString, text);
        memo->setPlainText(text);
        // The interface belongs to QAccessible, which keeps it for the memo, so it is not deleted
        // here.
        QAccessibleTextInterface* accessible = QAccessible::queryAccessibleInterface(memo.get())->textInterface();
        // An empty answer means that no promise was broken; otherwise the comparison prints the
        // one that was.
        QCOMPARE(testsupport::BrokenTextPromise(accessible), QString());
    }

    void noUnnamedChildTakesTheFocus()
    {
        memo->setPlainText(QStringLiteral("3,\n") + Groups(400));
        memo->setFocus();
        // The window system may activate the window later than setFocus is called, so the test
        // waits for the focus.
        QVERIFY(QTest::qWaitFor([&] { return memo->hasFocus(); }));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(memo.get());
        QVERIFY(accessible->state().focused);
        // The viewport's focus is the memo's: listed, it reported itself focused, unnamed.
        for (int i = 0; i < accessible->childCount(); ++i) {
            QAccessibleInterface* child = accessible->child(i);
            QVERIFY(child);
            QVERIFY2(child->object() != memo->viewport(), "the viewport is no child of its own");
            QVERIFY(!child->state().focused);
            // Index and child must lead to each other, or a reader walking the tree loses its
            // place.
            QCOMPARE(accessible->indexOfChild(child), i);
        }
    }

    void paintsOnlyWhatIsInView_data()
    {
        QTest::addColumn<double>("scrolledTo");  // share of the scroll range
        QTest::addColumn<int>("stripRow");       // the row of the view a strip repaint covers
        QTest::newRow("top") << 0.0 << 0;
        QTest::newRow("middle") << 0.5 << 3;
        QTest::newRow("end") << 1.0 << 5;
    }
    void paintsOnlyWhatIsInView()
    {
        QFETCH(double, scrolledTo);
        QFETCH(int, stripRow);
        // Tens of thousands of rows, with a selection across rows and the caret shown.
        memo->setPlainText(Groups(60000));
        memo->SetCursorPosition(20);
        memo->SetCursorPosition(400, true);
        QScrollBar* bar = memo->verticalScrollBar();
        // The share is turned into a row only here, since the range depends on the font and the
        // width.
        bar->setValue(static_cast<int>(bar->maximum() * scrolledTo));
        const int lineHeight = QFontMetrics(memo->font()).height();
        // The whole rows that fit, plus one cut off at the edge: a height of 196 with rows of 15
        // gives 13 + 1 = 14.
        const qsizetype inView = memo->viewport()->height() / lineHeight + 1;

        // repaint draws before it returns, so the count read next is that of this very paint;
        // update would only queue one.
        memo->viewport()->repaint();
        QVERIFY2(memo->RowsDrawnByLastPaint() > 0 && memo->RowsDrawnByLastPaint() <= inView,
                 qPrintable(QString::number(memo->RowsDrawnByLastPaint())));
        // A strip inside one row, as a caret blink repaints, draws that row alone.
        memo->viewport()->repaint(QRect(0, 4 + stripRow * lineHeight, memo->viewport()->width(), lineHeight - 1));
        // The strip starts where its row starts and is one pixel shorter, so it does not touch the
        // next: with rows of 15, row 3 covers 49 to 63 and the strip 49 to 62.
        QCOMPARE(memo->RowsDrawnByLastPaint(), qsizetype(1));
        const QImage image = memo->grab().toImage();
        // The image is measured in device pixels, so on a screen with ratio 2 it is twice as wide
        // and high as the memo.
        QCOMPARE(image.size(), memo->size() * memo->devicePixelRatio());
    }
};

// Creates the application object that widgets need and runs the private slots. The include below
// it brings in moc's output, needed here because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(MemoTest)
#include "MemoTest.moc"
