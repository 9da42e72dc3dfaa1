// The memo's text model, edit history and editor, without a widget: wrapping,
// incremental lay-out, undo records, moves and edits.
#include "DigitMemoDecimals.h"
#include "DigitMemoEditor.h"
#include "DigitMemoHistory.h"
#include "DigitMemoModel.h"
#include "DigitStatistics.h"
#include "TextFileReading.h"
#include "Stopwatch.h"

#include "MemoRows.h"

#include <cmath>

#include <QtTest>

#include <random>

using namespace uMachinPiRegister;

using Breaks = std::vector<qsizetype>;
Q_DECLARE_METATYPE(Breaks)
Q_DECLARE_METATYPE(uMachinPiRegister::MemoEdit)
Q_DECLARE_METATYPE(std::optional<uMachinPiRegister::DecimalsHit>)

using testsupport::Groups;
using testsupport::Rows;

namespace {

// What the editor tells its widget.
struct EditorLog final : MemoEditor::Observer {
    QStringList replaced;  // "from:removed>inserted"
    int followedMoves = 0;
    void TextReplaced(qsizetype from, const QString& removed, const QString& inserted) override
    {
        replaced << QStringLiteral("%1:%2>%3").arg(from).arg(removed, inserted);
    }
    void CaretChanged(bool followed) override { followedMoves += followed ? 1 : 0; }
};

// A result wrapped at 8 columns, then a line with a surrogate pair at 19-20:
// rows "3," (0-2), "141592 " (3-10, the blank kept at the row's end),
// "653589" (10-16) and "79\U0001F6003" (17-22).
const QString WrappedText = QStringLiteral("3,\n141592 653589\n79\U0001F600" "3");

MemoTextModel ModelOf(const QString& text, int columns)
{
    MemoTextModel model;
    model.Relayout(columns);
    model.SetText(text);
    return model;
}

// Two results as the memo shows them: 30 decimals in groups of twelve, a
// line of text between, then 14 decimals.  Offsets: the first result's
// decimals line starts at 3, its 12th decimal is at 14, the blank at 15, the
// 13th decimal at 16; the second result's decimals line starts at 83.
const QString TwoResults = QStringLiteral("3,\n"
                                          "141592653589 793238462643 383279\n"
                                          "Programm abgebrochen !\n"
                                          "3,\n"
                                          "141592653589 79");

constexpr qsizetype SecondLine = 3 + 32 + 1 + 22 + 1 + 3;  // past "3,\n", 32 decimals' chars, ...

}  // namespace

class MemoModelTest : public QObject {
    Q_OBJECT

private slots:
    // Pearson's tail for 9 degrees of freedom at the textbook's quantiles.
    void chiSquareTailAtKnownQuantiles_data()
    {
        QTest::addColumn<double>("chi2");
        QTest::addColumn<double>("p");
        QTest::newRow("median") << 8.342833 << 0.5;
        QTest::newRow("5 %") << 16.918978 << 0.05;
        QTest::newRow("1 %") << 21.665994 << 0.01;
        QTest::newRow("0.1 %") << 27.877165 << 0.001;
        QTest::newRow("small") << 2.087901 << 0.99;
        QTest::newRow("none") << 0.0 << 1.0;  // no deviation at all: certain
    }
    void chiSquareTailAtKnownQuantiles()
    {
        QFETCH(double, chi2);
        QFETCH(double, p);
        QVERIFY2(std::abs(ChiSquarePValue9(chi2) - p) < 2e-6 * std::max(1.0, p * 10),
                 qPrintable(QString::number(ChiSquarePValue9(chi2), 'g', 10)));
    }
    // Counts skip blanks and anything not a digit; chi^2 of a constructed text.
    void digitCountsAndChiSquareOfAConstructedText()
    {
        const DigitCounts even = CountDigits(u"0123456789 0123456789\n0123456789");
        QCOMPARE(even.total, 30);
        QCOMPARE(ChiSquare(even), 0.0);
        // Twenty 0s and ten of every other digit: expected 11 each,
        // chi^2 = (9^2 + 9 * 1^2) / 11 = 90 / 11.
        QString text = QString(20, QLatin1Char('0'));
        for (char digit = '1'; digit <= '9'; ++digit)
            text += QString(10, QLatin1Char(digit)) + QLatin1String(" x");
        const DigitCounts skewed = CountDigits(text);
        QCOMPARE(skewed.total, 110);
        QCOMPARE(skewed.count[0], 20);
        QVERIFY(std::abs(ChiSquare(skewed) - 90.0 / 11) < 1e-12);
        QCOMPARE(ChiSquare(CountDigits(u"")), 0.0);
    }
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

    // Lines laid out apart (a file, on another thread) append to the same rows as lines laid out in place.
    void appendLaidOutApart_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("added");
        QTest::addColumn<int>("columnsApart");
        QTest::newRow("into an empty memo") << QString() << QStringLiteral("3.14159265358979\r\n2384626") << 6;
        QTest::newRow("after a line without its break") << QStringLiteral("3,\n1415") << QStringLiteral("27182818") << 6;
        QTest::newRow("after a line break") << QStringLiteral("abc\n") << QStringLiteral("1 2 3 4 5 6 7") << 6;
        // The memo was resized meanwhile: the rows are laid out again for its width.
        QTest::newRow("laid out for another width") << QStringLiteral("x") << QStringLiteral("123456789012") << 4;
    }
    void appendLaidOutApart()
    {
        QFETCH(QString, before);
        QFETCH(QString, added);
        QFETCH(int, columnsApart);
        MemoTextModel inPlace = ModelOf(before, 6);
        MemoTextModel apart = ModelOf(before, 6);
        QCOMPARE(apart.AppendLines(LayOutLinesApart(added, columnsApart)), inPlace.AppendLines(added));
        QCOMPARE(apart.Text(), inPlace.Text());
        QCOMPARE(apart.RowCount(), inPlace.RowCount());
        for (qsizetype row = 0; row < inPlace.RowCount(); ++row)
            QCOMPARE(apart.RowStart(row), inPlace.RowStart(row));
    }

    // What the memo opens, and what it refuses with the reason; its line ends stay for the memo to make its own.
    void readTextFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("largest");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("problem");  // a word of the reason; empty where it is read
        QTest::newRow("ASCII with CR LF") << QByteArray("3.1415\r\n9265\r\n") << qint64(100)
                                          << QStringLiteral("3.1415\r\n9265\r\n") << QString();
        QTest::newRow("UTF-8 with a byte order mark") << QByteArray("\xef\xbb\xbfPi \xe2\x89\x88 3,14") << qint64(100)
                                                      << QStringLiteral("Pi \u2248 3,14") << QString();
        QTest::newRow("exactly the largest") << QByteArray("3.14") << qint64(4) << QStringLiteral("3.14") << QString();
        QTest::newRow("one byte too large") << QByteArray("3.141") << qint64(4) << QString() << QStringLiteral("größer");
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << qint64(100) << QString()
                                << QStringLiteral("binär");
        // Latin-1's ä: the file is not UTF-8, and is refused rather than shown with replacement marks.
        QTest::newRow("not UTF-8") << QByteArray("Zahl \xe4 3,14") << qint64(100) << QString() << QStringLiteral("UTF-8");
        QTest::newRow("empty") << QByteArray() << qint64(100) << QString() << QStringLiteral("leer");
    }
    void readTextFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, largest);
        QFETCH(QString, problem);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("digits.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
        file.close();
        const TextFileContent content = ReadTextFile(path, largest);
        QTEST(content.text, "text");
        if (problem.isEmpty())
            QVERIFY2(content.problem.isEmpty(), qPrintable(content.problem));
        else
            QVERIFY2(content.problem.contains(problem), qPrintable(content.problem));
    }
    void readTextFileThatIsNotThere()
    {
        QTemporaryDir folder;
        QVERIFY(ReadTextFile(folder.filePath(QStringLiteral("gone.txt"))).problem.contains(QStringLiteral("gibt es nicht")));
        QVERIFY(ReadTextFile(folder.path()).problem.contains(QStringLiteral("Ordner")));
        // A file of more than 100 MB is refused by its size, before a byte is read.
        QFile large(folder.filePath(QStringLiteral("large.txt")));
        QVERIFY(large.open(QIODevice::WriteOnly) && large.resize(LargestOpenedFileBytes + 1));
        large.close();
        QVERIFY(ReadTextFile(large.fileName()).problem.contains(QStringLiteral("größer als 100 MB")));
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

    // The place of a caret (anchor == cursor) or a selection: its first and
    // last decimal, 0 and 0 where no decimal is.
    void decimalPlaceOfCaretAndSelection_data()
    {
        QTest::addColumn<qsizetype>("anchor");
        QTest::addColumn<qsizetype>("cursor");
        QTest::addColumn<qsizetype>("first");
        QTest::addColumn<qsizetype>("last");
        QTest::newRow("first decimal") << qsizetype(3) << qsizetype(3) << qsizetype(1) << qsizetype(1);
        QTest::newRow("12th decimal") << qsizetype(14) << qsizetype(14) << qsizetype(12) << qsizetype(12);
        // On the blank between groups the caret stands before the next group's first digit.
        QTest::newRow("blank before the 13th") << qsizetype(15) << qsizetype(15) << qsizetype(13) << qsizetype(13);
        QTest::newRow("13th decimal") << qsizetype(16) << qsizetype(16) << qsizetype(13) << qsizetype(13);
        QTest::newRow("last decimal") << qsizetype(34) << qsizetype(34) << qsizetype(30) << qsizetype(30);
        QTest::newRow("after the last decimal") << qsizetype(35) << qsizetype(35) << qsizetype(30) << qsizetype(30);
        QTest::newRow("integer part") << qsizetype(0) << qsizetype(0) << qsizetype(0) << qsizetype(0);
        QTest::newRow("comma") << qsizetype(1) << qsizetype(1) << qsizetype(0) << qsizetype(0);
        QTest::newRow("text between results") << qsizetype(40) << qsizetype(40) << qsizetype(0) << qsizetype(0);
        QTest::newRow("second result") << SecondLine + 13 << SecondLine + 13 << qsizetype(13) << qsizetype(13);
        QTest::newRow("selection across a blank") << qsizetype(14) << qsizetype(18) << qsizetype(12) << qsizetype(14);
        QTest::newRow("selection backwards") << qsizetype(18) << qsizetype(14) << qsizetype(12) << qsizetype(14);
        QTest::newRow("one selected decimal") << qsizetype(3) << qsizetype(4) << qsizetype(1) << qsizetype(1);
        QTest::newRow("selection of a blank only") << qsizetype(15) << qsizetype(16) << qsizetype(0) << qsizetype(0);
        // A selection reaching past its result has no single place.
        QTest::newRow("selection across results") << qsizetype(30) << SecondLine + 2 << qsizetype(0) << qsizetype(0);
    }
    void decimalPlaceOfCaretAndSelection()
    {
        QFETCH(qsizetype, anchor);
        QFETCH(qsizetype, cursor);
        QFETCH(qsizetype, first);
        QFETCH(qsizetype, last);
        const MemoTextModel model = ModelOf(TwoResults, 40);
        DecimalPlaceFinder finder;
        const DecimalPlace place = finder.PlaceAt(model, anchor, cursor);
        QCOMPARE(place.First, first);
        QCOMPARE(place.Last, last);
        QCOMPARE(place.Count(), first > 0 ? last - first + 1 : 0);
    }

    // The finder counts a caret's moves from its last place; after any walk
    // it must give what a fresh count gives, also after the text changed.
    void decimalPlaceFollowsAWalkingCaret()
    {
        MemoTextModel model = ModelOf(QStringLiteral("3,\n") + Groups(300), 60);
        DecimalPlaceFinder walking;
        std::mt19937 random(762);
        for (int step = 0; step < 500; ++step) {
            if (step == 250)
                model.Replace(10, 0, QStringLiteral("99 "));
            const qsizetype position = std::uniform_int_distribution<qsizetype>(0, model.Size())(random);
            DecimalPlaceFinder fresh;
            QCOMPARE(walking.DecimalAt(model, position), fresh.DecimalAt(model, position));
        }
        // The 13th group's first digit, decimal 145, with "99 " inserted before it.
        QCOMPARE(walking.DecimalAt(model, 3 + 12 * 13 + 3), 147);
    }

    // The decimal at a caret in a digit file's line: its integer part and
    // the point before the decimals are none.
    void decimalsOfAFileLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("position");
        QTest::addColumn<qsizetype>("decimal");
        QTest::newRow("on the 3") << QStringLiteral("3.1415") << qsizetype(0) << qsizetype(0);
        QTest::newRow("on the point") << QStringLiteral("3.1415") << qsizetype(1) << qsizetype(0);
        QTest::newRow("first decimal") << QStringLiteral("3.1415") << qsizetype(2) << qsizetype(1);
        QTest::newRow("fourth decimal") << QStringLiteral("3,1415") << qsizetype(5) << qsizetype(4);
        QTest::newRow("minus") << QStringLiteral("-3.1415") << qsizetype(4) << qsizetype(2);
        QTest::newRow("second line of a file") << QStringLiteral("pi\n3.1415") << qsizetype(5) << qsizetype(1);
        // A result's line of decimals after its integer line keeps its numbering.
        QTest::newRow("result after a file line") << QStringLiteral("3.14\n3,\n1415") << qsizetype(9) << qsizetype(2);
        QTest::newRow("words") << QStringLiteral("pi is 3.14") << qsizetype(8) << qsizetype(0);
    }
    void decimalsOfAFileLine()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, position);
        const MemoTextModel model = ModelOf(text, 40);
        DecimalPlaceFinder finder;
        QTEST(finder.DecimalAt(model, position), "decimal");
    }

    // What Mit pi vergleichen reads at the caret.
    void digitTextBlockAt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("position");
        QTest::addColumn<QString>("block");
        const QString results = QStringLiteral("3,\n1415 9265\n3,\n1415 9266");
        QTest::newRow("a result's decimals") << results << qsizetype(5) << QStringLiteral("3,\n1415 9265");
        QTest::newRow("a result's integer line") << results << qsizetype(0) << QStringLiteral("3,\n1415 9265");
        // Results one below the other are each a block of their own.
        QTest::newRow("the result below") << results << qsizetype(20) << QStringLiteral("3,\n1415 9266");
        QTest::newRow("a file of many lines") << QStringLiteral("Pi:\n\n3.1415\n9265\n3589\n\nEnde") << qsizetype(12)
                                              << QStringLiteral("3.1415\n9265\n3589");
        QTest::newRow("its first line") << QStringLiteral("x\n\n3.1415\n9265") << qsizetype(3)
                                        << QStringLiteral("3.1415\n9265");
        QTest::newRow("an empty line") << QStringLiteral("3.14\n\n27") << qsizetype(5) << QString();
        QTest::newRow("the end of the text") << QStringLiteral("3.14") << qsizetype(4) << QStringLiteral("3.14");
        QTest::newRow("an empty text") << QString() << qsizetype(0) << QString();
    }
    void digitTextBlockAt()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, position);
        const DecimalsLine block = DigitTextBlockAt(text, position);
        QTEST(text.mid(block.start, block.end - block.start), "block");
    }

    void lastOfMillionsOfDecimals()
    {
        const MemoTextModel model = ModelOf(QStringLiteral("3,\n") + Groups(100'000), 60);
        DecimalPlaceFinder finder;
        const qsizetype last = model.Size() - 1;
        QCOMPARE(finder.PlaceAt(model, last, last), (DecimalPlace{1'200'000, 1'200'000}));
    }

    void findDecimals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("digits");
        QTest::addColumn<qsizetype>("from");
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<std::optional<DecimalsHit>>("expected");
        using Hit = std::optional<DecimalsHit>;
        QTest::newRow("first hit") << TwoResults << "1415" << qsizetype(0) << false << Hit(DecimalsHit{3, 7, 1, false});
        QTest::newRow("across a blank") << TwoResults << "5897" << qsizetype(0) << false
                                        << Hit(DecimalsHit{12, 17, 10, false});
        QTest::newRow("the last decimals") << TwoResults << "279" << qsizetype(0) << false
                                           << Hit(DecimalsHit{32, 35, 28, false});
        // The integer part "3" before the comma is no decimal: "31" is not found there.
        QTest::newRow("not in the integer part") << TwoResults << "31" << qsizetype(0) << false << Hit();
        QTest::newRow("none") << TwoResults << "000" << qsizetype(0) << false << Hit();
        QTest::newRow("next result") << TwoResults << "1415" << qsizetype(4) << false
                                     << Hit(DecimalsHit{SecondLine, SecondLine + 4, 1, false});
        QTest::newRow("wrap to the start") << TwoResults << "1415" << SecondLine + 1 << false
                                           << Hit(DecimalsHit{3, 7, 1, true});
        QTest::newRow("backwards") << TwoResults << "1415" << SecondLine << true << Hit(DecimalsHit{3, 7, 1, false});
        QTest::newRow("backwards wraps to the end") << TwoResults << "1415" << qsizetype(3) << true
                                                    << Hit(DecimalsHit{SecondLine, SecondLine + 4, 1, true});
        // The pattern's own repeats: a naive restart after a partial match would miss this one.
        QTest::newRow("overlapping prefix") << QStringLiteral("3,\n112 111211") << "1112" << qsizetype(0) << false
                                            << Hit(DecimalsHit{7, 11, 4, false});
        // Digit files from elsewhere: the integer part on the decimals' own line.
        QTest::newRow("file line 3.") << QStringLiteral("3.14159265") << "1415" << qsizetype(0) << false
                                      << Hit(DecimalsHit{2, 6, 1, false});
        QTest::newRow("file line 3, not in its integer part") << QStringLiteral("3,14159265") << "314" << qsizetype(0)
                                                              << false << Hit();
        QTest::newRow("file line backwards") << QStringLiteral("3.14159265") << "65" << qsizetype(0) << true
                                             << Hit(DecimalsHit{8, 10, 7, true});
        // A number of a sentence is no result: its comma has no digit after it.
        QTest::newRow("a comma without decimals") << QStringLiteral("3, 14") << "14" << qsizetype(0) << false << Hit();
        // A row break of the memo is no character of the text, so nothing to skip.
        QTest::newRow("line break ends a result") << QStringLiteral("3,\n14\n15") << "1415" << qsizetype(0) << false
                                                  << Hit();
    }
    void findDecimals()
    {
        QFETCH(QString, text);
        QFETCH(QString, digits);
        QFETCH(qsizetype, from);
        QFETCH(bool, backwards);
        QFETCH(std::optional<DecimalsHit>, expected);
        const std::optional<DecimalsHit> hit = FindDecimals(text, digits, from, backwards);
        QCOMPARE(hit.has_value(), expected.has_value());
        if (hit) {
            QCOMPARE(hit->from, expected->from);
            QCOMPARE(hit->to, expected->to);
            QCOMPARE(hit->firstDecimal, expected->firstDecimal);
            QCOMPARE(hit->wrapped, expected->wrapped);
        }
    }

    // Every hit of a random pattern, forwards and backwards, against a plain
    // search of the digits alone.
    // Long enough, the search reads a line in lanes side by side: a hit across two lanes' bounds must be
    // found once, by the lane it starts in.
    void findDecimalsAgreesWithAPlainSearch_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("shortest");  // the patterns' digits at least: fewer hits in a long line
        QTest::newRow("a short line") << 3000 << 1;
        QTest::newRow("a line read in lanes") << 40000 << 6;
    }
    void findDecimalsAgreesWithAPlainSearch()
    {
        QFETCH(int, count);
        QFETCH(int, shortest);
        std::mt19937 random(5779458151u);
        QString digits;
        for (int i = 0; i < count; ++i)
            digits += QChar(u'0' + static_cast<char16_t>(random() % 3));
        QString text = QStringLiteral("3,\n");
        for (qsizetype i = 0; i < digits.size(); i += 12)
            text += (i > 0 ? QStringLiteral(" ") : QString()) + digits.mid(i, 12);
        for (int round = 0; round < 40; ++round) {
            const QString pattern = digits.mid(static_cast<qsizetype>(random() % (count - 100)), shortest + round % (10 - shortest));
            QList<qsizetype> expected;  // decimal numbers of every hit
            for (qsizetype at = digits.indexOf(pattern); at >= 0; at = digits.indexOf(pattern, at + 1))
                expected << at + 1;
            QList<qsizetype> forwards, backwards;
            for (qsizetype from = 0;;) {
                const std::optional<DecimalsHit> hit = FindDecimals(text, pattern, from, false);
                QVERIFY(hit);
                if (hit->wrapped)
                    break;
                forwards << hit->firstDecimal;
                from = hit->from + 1;
            }
            for (qsizetype from = text.size();;) {
                const std::optional<DecimalsHit> hit = FindDecimals(text, pattern, from, true);
                QVERIFY(hit);
                if (hit->wrapped)
                    break;
                backwards.prepend(hit->firstDecimal);
                from = hit->from;
            }
            QVERIFY2(forwards == expected, qPrintable(QStringLiteral("forwards, pattern ") + pattern));
            QVERIFY2(backwards == expected, qPrintable(QStringLiteral("backwards, pattern ") + pattern));
        }
    }

    // A line of millions of digits is read in parts side by side after its
    // first million characters: the one hit is found wherever it lies, also
    // across the bounds of the parts.
    void findDecimalsInAVeryLongLine_data()
    {
        QTest::addColumn<qsizetype>("decimal");  // where the hit's first digit stands
        constexpr qsizetype digits = 3'000'000, head = 3;  // "3,\n" before the decimals
        constexpr qsizetype near = qsizetype{1} << 20;    // the first part read alone
        QTest::newRow("first") << qsizetype(1);
        QTest::newRow("across the first million") << near - head - 2;
        QTest::newRow("just after it") << near - head + 2;
        // Bounds of the parts lie at halves, quarters and eighths of the rest.
        QTest::newRow("across the middle of the rest") << near - head + (digits + head - near) / 2 - 2;
        QTest::newRow("across a quarter of the rest") << near - head + (digits + head - near) / 4 - 3;
        QTest::newRow("the last decimals") << digits - 5;
    }
    void findDecimalsInAVeryLongLine()
    {
        QFETCH(qsizetype, decimal);
        QString text = QStringLiteral("3,\n") + QString(3'000'000, QLatin1Char('0'));
        text.replace(3 + decimal - 1, 6, QStringLiteral("123456"));
        const std::optional<DecimalsHit> hit = FindDecimals(text, QStringLiteral("123456"), 0, false);
        QVERIFY(hit);
        QCOMPARE(hit->firstDecimal, decimal);
        QCOMPARE(hit->from, 3 + decimal - 1);
        QVERIFY(!hit->wrapped);
        // From just after it the search goes round the end to it again.
        const std::optional<DecimalsHit> again = FindDecimals(text, QStringLiteral("123456"), hit->from + 1, false);
        QVERIFY(again && again->wrapped && again->from == hit->from);
    }

    void offsetOfDecimal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("decimal");
        QTest::addColumn<qsizetype>("offset");
        QTest::newRow("first") << TwoResults << qsizetype(1) << qsizetype(3);
        QTest::newRow("13th after a blank") << TwoResults << qsizetype(13) << qsizetype(16);
        QTest::newRow("last") << TwoResults << qsizetype(30) << qsizetype(34);
        QTest::newRow("zero") << TwoResults << qsizetype(0) << qsizetype(-1);
        QTest::newRow("beyond the end") << TwoResults << qsizetype(31) << qsizetype(-1);
        // An edited line no longer has its groups of twelve: it is counted through.
        QTest::newRow("edited line") << QStringLiteral("3,\n14  15 92") << qsizetype(5) << qsizetype(10);
    }
    void offsetOfDecimal()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, decimal);
        QFETCH(qsizetype, offset);
        const std::optional<DecimalsLine> line = DecimalsLineAt(text, 3);
        QVERIFY(line);
        QCOMPARE(OffsetOfDecimal(text, *line, decimal), offset);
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

    void editorMoves_data()
    {
        using Move = MemoEditor::Move;
        QTest::addColumn<qsizetype>("anchor");
        QTest::addColumn<qsizetype>("cursor");
        QTest::addColumn<int>("move");
        QTest::addColumn<bool>("keepAnchor");
        QTest::addColumn<qsizetype>("expectedAnchor");
        QTest::addColumn<qsizetype>("expectedCursor");
        QTest::newRow("next word passes the group and its blank") << 3LL << 3LL << int(Move::NextWord) << false << 10LL << 10LL;
        QTest::newRow("previous word passes the blank and the group") << 10LL << 10LL << int(Move::PreviousWord) << false << 3LL << 3LL;
        QTest::newRow("next word selecting keeps the anchor") << 3LL << 3LL << int(Move::NextWord) << true << 3LL << 10LL;
        // The end of a wrapped row stops before its blank: one further would show at the next row's start.
        QTest::newRow("end of a continued row") << 5LL << 5LL << int(Move::EndOfRow) << false << 9LL << 9LL;
        QTest::newRow("end of a line's last row") << 12LL << 12LL << int(Move::EndOfRow) << false << 16LL << 16LL;
        QTest::newRow("start of a wrapped row") << 12LL << 12LL << int(Move::StartOfRow) << false << 10LL << 10LL;
        // A surrogate pair is one character: the caret never stands between its halves.
        QTest::newRow("over a surrogate pair") << 19LL << 19LL << int(Move::NextCharacter) << false << 21LL << 21LL;
        QTest::newRow("back over a surrogate pair") << 21LL << 21LL << int(Move::PreviousCharacter) << false << 19LL << 19LL;
        QTest::newRow("past the end stays at the end") << 22LL << 22LL << int(Move::NextCharacter) << false << 22LL << 22LL;
        QTest::newRow("right collapses a selection to its end") << 5LL << 8LL << int(Move::NextCharacter) << false << 8LL << 8LL;
        QTest::newRow("left collapses a selection to its start") << 8LL << 5LL << int(Move::PreviousCharacter) << false << 5LL << 5LL;
        QTest::newRow("shift+left grows a selection") << 5LL << 8LL << int(Move::PreviousCharacter) << true << 5LL << 7LL;
        QTest::newRow("end of text selecting") << 4LL << 4LL << int(Move::EndOfText) << true << 4LL << 22LL;
    }

    void editorMoves()
    {
        QFETCH(qsizetype, anchor);
        QFETCH(qsizetype, cursor);
        QFETCH(int, move);
        QFETCH(bool, keepAnchor);
        EditorLog log;
        MemoEditor editor(log);
        editor.Relayout(8);
        editor.SetText(WrappedText);
        QCOMPARE(Rows(editor.Model()), (QStringList{"3,", "141592 ", "653589", QStringLiteral("79\U0001F600" "3")}));
        editor.Select(anchor, cursor);
        editor.MoveBy(static_cast<MemoEditor::Move>(move), keepAnchor);
        QTEST(editor.Anchor(), "expectedAnchor");
        QTEST(editor.Cursor(), "expectedCursor");
        QCOMPARE(log.followedMoves, 2);
    }

    void editorRowMovesKeepTheirColumn()
    {
        EditorLog log;
        MemoEditor editor(log);
        editor.Relayout(8);
        editor.SetText(WrappedText);
        editor.MoveTo(15, false);  // column 5 of "653589"
        QList<qsizetype> visited;
        for (int rows : {-1, -1, 1, 1, 1})
            editor.MoveRows(rows, false), visited << editor.Cursor();
        // Up to column 5, to the end of "3,", back to column 5 (not 2), down,
        // and past the last row to the end.
        QCOMPARE(visited, (QList<qsizetype>{8, 2, 8, 15, 22}));
        // A sideways move forgets the column: from column 4 of the last row up
        // to column 4, not to the 5 the row moves began with.
        editor.MoveBy(MemoEditor::Move::PreviousCharacter, false);
        editor.MoveRows(-1, false);
        QCOMPARE(editor.Cursor(), 14);
    }

    void editorEditsAndTakesThemBack()
    {
        EditorLog log;
        MemoEditor editor(log);
        editor.Relayout(80);
        editor.SetText(QStringLiteral("3,\n141592"));
        editor.Select(3, 6);
        editor.InsertText(QStringLiteral("9"));
        QCOMPARE(editor.Text(), QStringLiteral("3,\n9592"));
        QCOMPARE(editor.Cursor(), 4);
        editor.Undo();
        QCOMPARE(editor.Text(), QStringLiteral("3,\n141592"));
        QCOMPARE(editor.Selection().from, 3);
        QCOMPARE(editor.Selection().to, 6);
        editor.Redo();
        QCOMPARE(editor.Text(), QStringLiteral("3,\n9592"));
        editor.MoveTo(0, false);
        editor.Delete(MemoEditor::Deletion::PreviousCharacter);  // nothing before the start
        editor.SetReadOnly(true);
        editor.Undo();  // refused while read-only
        QCOMPARE(editor.Text(), QStringLiteral("3,\n9592"));
        editor.SetReadOnly(false);
        editor.MoveTo(7, false);
        editor.Delete(MemoEditor::Deletion::StartOfWord);
        QCOMPARE(log.replaced, (QStringList{"3:141>9", "3:9>141", "3:141>9", "3:9592>"}));
    }

    void editorGroups_data()
    {
        QTest::addColumn<qsizetype>("position");
        QTest::addColumn<qsizetype>("groupFrom");
        QTest::addColumn<qsizetype>("groupTo");
        QTest::addColumn<qsizetype>("wordFrom");
        QTest::addColumn<qsizetype>("wordTo");
        // In "3,\n141592  653589": the word from 3 to 9, two blanks, the word from 11 to 17.
        QTest::newRow("inside a word") << 5LL << 3LL << 9LL << 3LL << 9LL;
        QTest::newRow("right after a word") << 9LL << 9LL << 11LL << 3LL << 9LL;
        QTest::newRow("between two blanks") << 10LL << 9LL << 11LL << 10LL << 10LL;
        QTest::newRow("at the end, the last word") << 17LL << 11LL << 17LL << 11LL << 17LL;
        QTest::newRow("at a line break") << 2LL << 2LL << 3LL << 0LL << 2LL;
    }

    void editorGroups()
    {
        QFETCH(qsizetype, position);
        EditorLog log;
        MemoEditor editor(log);
        editor.SetText(QStringLiteral("3,\n141592  653589"));
        QTEST(editor.GroupAt(position).from, "groupFrom");
        QTEST(editor.GroupAt(position).to, "groupTo");
        QTEST(editor.WordAround(position).from, "wordFrom");
        QTEST(editor.WordAround(position).to, "wordTo");
    }
};

QTEST_APPLESS_MAIN(MemoModelTest)
#include "MemoModelTest.moc"
