// The memo's text model and edit history, without a widget: wrapping, incremental lay-out, undo records.
#include "DigitMemoHistory.h"
#include "DigitMemoModel.h"

#include "MemoRows.h"

#include <QtTest>

#include <random>

using namespace uMachinPiRegister;

using Breaks = std::vector<qsizetype>;
Q_DECLARE_METATYPE(Breaks)
Q_DECLARE_METATYPE(uMachinPiRegister::MemoEdit)

using testsupport::Groups;
using testsupport::Rows;

namespace {

MemoTextModel ModelOf(const QString& text, int columns)
{
    MemoTextModel model;
    model.Relayout(columns);
    model.SetText(text);
    return model;
}

}  // namespace

class MemoModelTest : public QObject {
    Q_OBJECT

private slots:
    void softRowBreaks_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("columns");
        QTest::addColumn<Breaks>("expected");
        QTest::newRow("fits") << "123 456" << 7 << Breaks{};
        QTest::newRow("groups fill the row") << "123 456 789" << 8 << Breaks{8};
        // The blank just past the edge hangs there instead of starting the next row.
        QTest::newRow("blank past the edge") << "1234 5678" << 4 << Breaks{5};
        QTest::newRow("back to the last blank") << "12 345678 9" << 6 << Breaks{3, 10};
        // No blank in reach: a row of digits breaks anywhere rather than overflowing.
        QTest::newRow("no blank") << "1234567890" << 4 << Breaks{4, 8};
        QTest::newRow("zero columns count as one") << "abc" << 0 << Breaks{1, 2};
        QTest::newRow("trailing blank") << "abcd " << 4 << Breaks{};
        QTest::newRow("empty") << "" << 5 << Breaks{};
    }
    void softRowBreaks()
    {
        QFETCH(QString, line);
        QFETCH(int, columns);
        QFETCH(Breaks, expected);
        const Breaks actual = SoftRowBreaks(line, columns);
        QVERIFY2(actual == expected,
                 qPrintable(QStringLiteral("%1 rows, %2 expected").arg(actual.size()).arg(expected.size())));
    }

    void normalize_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "3,\n1415" << "3,\n1415";
        QTest::newRow("CR LF") << "3,\r\n1415" << "3,\n1415";
        QTest::newRow("lone CR") << "a\rb" << "a\nb";
        // CR CR LF is two breaks, not one: only the LF right after a CR joins it.
        QTest::newRow("CR CR LF") << "a\r\r\nb" << "a\n\nb";
        QTest::newRow("tab") << "a\tb" << "a b";
        QTest::newRow("other control characters") << QString::fromUtf8("a\x01\x1b" "b\x7f") << "ab\x7f";
        QTest::newRow("empty") << "" << "";
    }
    void normalize()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(NormalizedInput(input), expected);
    }

    // Rows, their ends and whether the line goes on, for a result as the memo holds it.
    void rowsOfAResult_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QList<bool>>("continues");
        QTest::newRow("groups wrap whole") << QStringLiteral("3,\n") + Groups(3) << 26
                                           << QStringList{"3,", Groups(2) + " ", Groups(3).mid(26)}
                                           << QList<bool>{false, true, false};
        QTest::newRow("two results") << QStringLiteral("3,\n") + Groups(1) + "\n3,\n" + Groups(1) << 13
                                     << QStringList{"3,", Groups(1), "3,", Groups(1)}
                                     << QList<bool>{false, false, false, false};
        // The last empty line is a row of its own, where the caret goes after a final break.
        QTest::newRow("final break") << "3,\n" << 13 << QStringList{"3,", ""} << QList<bool>{false, false};
        QTest::newRow("empty") << "" << 13 << QStringList{""} << QList<bool>{false};
    }
    void rowsOfAResult()
    {
        QFETCH(QString, text);
        QFETCH(int, columns);
        QFETCH(QStringList, rows);
        QFETCH(QList<bool>, continues);
        const MemoTextModel model = ModelOf(text, columns);
        QCOMPARE(Rows(model), rows);
        for (qsizetype row = 0; row < model.RowCount(); ++row) {
            QCOMPARE(model.RowContinues(row), continues[row]);
            QCOMPARE(model.RowOf(model.RowStart(row)), row);
            QCOMPARE(model.RowOf(model.RowEnd(row)), model.RowContinues(row) ? row + 1 : row);
        }
    }

    // Edits lay out again only the lines they touch; after any of them the
    // rows must be those a fresh lay-out of the same text gives.
    void editsKeepTheLayoutOfAFreshModel_data()
    {
        QTest::addColumn<int>("columns");
        QTest::newRow("narrow") << 7;
        QTest::newRow("a group and a half") << 20;
        QTest::newRow("wide") << 57;
    }
    void editsKeepTheLayoutOfAFreshModel()
    {
        QFETCH(int, columns);
        std::mt19937 random(20261215 + columns);
        MemoTextModel model;
        model.Relayout(columns);
        model.AppendLines(QStringLiteral("3,\n") + Groups(40) + QStringLiteral("\n\nProgramm abgebrochen !"));
        const QStringList pieces = {"7", " ", "\n", "12 34", "\n\n", "987654321098765432", "x\ny"};
        for (int step = 0; step < 400; ++step) {
            const qsizetype size = model.Size();
            const qsizetype at = std::uniform_int_distribution<qsizetype>(0, size)(random);
            const qsizetype span =
                std::uniform_int_distribution<qsizetype>(0, std::min<qsizetype>(30, size - at))(random);
            if (step % 5 == 4)
                model.AppendLines(pieces[step % pieces.size()]);
            else
                model.Replace(at, step % 3 == 0 ? span : 0, step % 4 == 0 ? QString() : pieces[random() % pieces.size()]);
            QCOMPARE(Rows(model), Rows(ModelOf(model.Text(), columns)));
        }
    }

    void appendAddsLinesBelow_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<qsizetype>("firstNew");
        QTest::newRow("empty") << "" << "a\nb" << qsizetype(0);
        QTest::newRow("below a line") << "x" << "x\na\nb" << qsizetype(2);
        // A last empty line is not a line of its own; the new line takes its place.
        QTest::newRow("after a line break") << "x\n" << "x\na\nb" << qsizetype(2);
    }
    void appendAddsLinesBelow()
    {
        QFETCH(QString, before);
        QFETCH(QString, expected);
        QFETCH(qsizetype, firstNew);
        MemoTextModel model = ModelOf(before, 10);
        QCOMPARE(model.AppendLines(QStringLiteral("a\r\nb")), firstNew);
        QCOMPARE(model.Text(), expected);
        QCOMPARE(Rows(model), Rows(ModelOf(expected, 10)));
    }

    // Typing joins the last edit while the kind of character stays (digits or
    // blanks); a line break, a deletion or a jump starts a new one.
    void historyJoinsTyping_data()
    {
        QTest::addColumn<QList<MemoEdit>>("edits");
        QTest::addColumn<QStringList>("undone");  // the inserted texts, last first
        auto typed = [](qsizetype at, const char* c) { return MemoEdit{at, {}, QString::fromLatin1(c), at, at}; };
        QTest::newRow("one word") << QList<MemoEdit>{typed(0, "1"), typed(1, "2"), typed(2, "3")}
                                  << QStringList{"123"};
        QTest::newRow("word, blank, word")
            << QList<MemoEdit>{typed(0, "1"), typed(1, "2"), typed(2, " "), typed(3, "3")}
            << QStringList{"3", " ", "12"};
        QTest::newRow("line break alone") << QList<MemoEdit>{typed(0, "1"), typed(1, "\n"), typed(2, "2")}
                                          << QStringList{"2", "\n", "1"};
        QTest::newRow("jump elsewhere") << QList<MemoEdit>{typed(0, "1"), typed(5, "2")} << QStringList{"2", "1"};
        QTest::newRow("a deletion") << QList<MemoEdit>{typed(0, "1"), MemoEdit{1, "x", {}, 1, 2}, typed(1, "2")}
                                    << QStringList{"2", "", "1"};
    }
    void historyJoinsTyping()
    {
        QFETCH(QList<MemoEdit>, edits);
        QFETCH(QStringList, undone);
        MemoEditHistory history;
        for (const MemoEdit& edit : edits)
            history.Record(edit);
        QStringList actual;
        while (history.CanUndo())
            actual << history.Undo().inserted;
        QCOMPARE(actual, undone);
        // Everything undone can be redone, in the order it was made.
        QStringList redone;
        while (history.CanRedo())
            redone.prepend(history.Redo().inserted);
        QCOMPARE(redone, undone);
    }

    void newEditDropsTheRedoStack()
    {
        MemoEditHistory history;
        history.Record({0, {}, QStringLiteral("1"), 0, 0});
        history.Record({1, {}, QStringLiteral(" "), 1, 1});
        history.Undo();
        QVERIFY(history.CanRedo());
        history.Record({0, QStringLiteral("1"), {}, 1, 1});
        QVERIFY(!history.CanRedo());
        QCOMPARE(history.Undo().removed, QStringLiteral("1"));
        QCOMPARE(history.Undo().inserted, QStringLiteral("1"));
        QVERIFY(!history.CanUndo());
    }
};

QTEST_APPLESS_MAIN(MemoModelTest)
#include "MemoModelTest.moc"
