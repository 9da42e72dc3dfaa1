// The main window on the offscreen platform: layout, runs, the digit field's keys and leave check.
#include "DigitFindBar.h"
#include "DigitMemo.h"
#include "DigitStatisticsDialog.h"
#include "MachinPi.h"
#include "MemoRows.h"
#include "PiReference.h"
#include "RunControl.h"
#include "Stopwatch.h"
#include "MethodHint.h"
#include "MethodSetting.h"
#include "StatusLine.h"
#include "TForm1.h"
#include "WindowPlacement.h"
#include "WindowAccessibility.h"
#include "WindowColours.h"
#include "TextInterfaceChecks.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QAccessible>
#include <QAction>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QSettings>
#include <QTimer>

#include <functional>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <utility>
#include <tuple>
#include <vector>

using namespace uMachinPiRegister;

namespace {

// Closes every modal box that opens, recording its text, answered with `button`.
class ModalBoxCloser : public QObject {
public:
    explicit ModalBoxCloser(QMessageBox::StandardButton button = QMessageBox::Ok) : button_(button)
    {
        // A modal box holds its caller in a nested event loop, where timers still fire. That is
        // how a test answers a box that its own click or call is waiting in. The closer has to
        // exist before the step that opens the box; created after it, the test would hang.
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, this, &ModalBoxCloser::CloseOpenBox);
        timer_.start();
    }
    // `atOpen` runs as each box is found open, before it is closed.
    explicit ModalBoxCloser(std::function<void()> atOpen) : button_(QMessageBox::Ok), atOpen_(std::move(atOpen))
    {
        // Boxes met this way are answered with OK, after the callback has run.
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, this, &ModalBoxCloser::CloseOpenBox);
        timer_.start();
    }
    // One entry for each box answered, in the order they came. Tests compare its size to show that
    // exactly one box, or none, was opened.
    QStringList texts;

private:
    void CloseOpenBox()
    {
        // Another kind of modal dialog fails the cast and stays open; with no modal widget at all
        // the cast gives null too, and the timer simply tries again 5 ms later.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Text and callback come before the answer, while the box is still the active modal
        // widget. The test of the German error box relies on this: its callback looks the box up
        // again to read its buttons.
        texts << box->text();
        if (atOpen_)
            atOpen_();
        // button() gives null where the box lacks the wanted button. Rejecting it then still ends
        // the nested loop, so a box with unexpected buttons fails a comparison instead of stopping
        // the whole test run.
        if (QAbstractButton* answer = box->button(button_))
            answer->click();
        else
            box->reject();
    }
    QMessageBox::StandardButton button_;
    std::function<void()> atOpen_;
    // Stops when the closer goes out of scope, so a closer in an inner block answers no box that
    // opens after that block.
    QTimer timer_;
};

// A count grouped as the window groups it, with the separators of this system's locale.
QString Grouped(qsizetype count)
{
    return QString::fromStdString(
        uLazRegisterArithDyn::FormatCount(count));
}

// The reference text breaks its lines with CR LF, the memo's text with LF alone; without the
// replacement a comparison would fail at the first line break.
QString ExpectedMemoText(int digits)
{
    return QString::fromStdString(ExpectedPiText(digits)).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// A status line's controls in a window of their own, for its tests without a run.
struct StatusLineParts {
    // The window must stay the first member. It is then built before the children that take it as
    // parent, and destroyed after them. The other way round, its destructor would delete children
    // that are members of this struct and not on the heap.
    QWidget window;
    QProgressBar bar{&window};
    QLabel status{&window}, mark{&window}, place{&window};
    QWidget neighbour{&window};
    // The line receives pointers to the members, so the parts have to outlive it. The tests
    // declare the parts first and the line after them for that reason.
    StatusLine Line() { return StatusLine({&status, &mark, &place, &bar, &neighbour}); }
};

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TForm1> form;
    QPalette desktopPalette;
    // The window's settings live here, never in the user's.
    QTemporaryDir settingsFolder;
    QString settingsFile() { return settingsFolder.filePath(QStringLiteral("machinpi.conf")); }
    void Restart()
    {
        form.reset();
        init();
    }
    DigitMemo* memo() { return form->findChild<DigitMemo*>("MemoAusgabe"); }
    QLineEdit* edit() { return form->findChild<QLineEdit*>("EditgesStellen"); }
    QPushButton* button(const char* name) { return form->findChild<QPushButton*>(name); }
    QLabel* status() { return form->findChild<QLabel*>("LabelRechenzeit"); }
    QLabel* label(const char* name) { return form->findChild<QLabel*>(name); }
    DigitFindBar* findBar() { return form->findChild<DigitFindBar*>("FindBar"); }
    QString hint() { return form->findChild<QLabel*>("FindHint")->text(); }
    QString selected() { return memo()->SelectedText(); }
    // The file holds the memo's text byte for byte, with the platform's line ends.
    void SavedAsShown(const QString& path)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray expected = memo()->toPlainText().toUtf8();
#ifdef Q_OS_WIN
        expected.replace("\n", "\r\n");
#endif
        QCOMPARE(file.readAll(), expected);
    }

    void StartWith(const QString& digits)
    {
        // setText puts the text in without key events, so the field's filter for typed characters
        // doesn't see it; "abc" and "-12" reach Start this way. When the click returns, the run
        // has ended, been aborted or been refused.
        edit()->setText(digits);
        QTest::mouseClick(button("ButtonStart"), Qt::LeftButton);
    }

private slots:
    void init()
    {
        // Assigning builds the new window first and destroys a previous one afterwards. Callers
        // that need the old one gone before, such as Restart, reset the pointer themselves.
        form = std::make_unique<TForm1>();
        // A plain pointer that owns nothing. It has to be set again for each window, or it would
        // point at the one destroyed before.
        Form1 = form.get();
        form->show();
        // QApplication::focusWidget() is null while no window is active, and key shortcuts need an
        // active window too. The wait below keeps a test from starting before the activation has
        // arrived.
        QApplication::setActiveWindow(form.get());
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    void initTestCase()
    {
        // Read before any palette row has run; later it could be one of the test palettes.
        desktopPalette = QApplication::palette();
        QVERIFY(settingsFolder.isValid());
        // Has to come before the first init, since the window built there would otherwise use the
        // settings path that is set by default.
        UseSettingsFile(settingsFile());
    }
    void cleanup()
    {
        // The window goes first, so it can't write to the settings file after its removal. The
        // path is set again because one test points it at a place that can't be written. Qt Test
        // calls cleanup after a failed test as well.
        form.reset();
        UseSettingsFile(settingsFile());
        QFile::remove(settingsFile());
        // A palette row leaves the desktop's palette behind, also when it failed.
        QApplication::setPalette(desktopPalette);
        // Registers left by a run, an aborted one included, don't reach the next test.
        ReleaseRegisters();
    }

    // Each menu item acts through the same handler as its button or key.
    void menuItemsDoWhatTheirButtonsAndKeysDo_data()
    {
        // Only the action's name goes into the row; the test body picks the matching branch. An
        // undo row passes through the clear branch, and a copy row through the select-all branch,
        // because each needs that step first.
        QTest::addColumn<QString>("item");
        QTest::newRow("start") << "start";
        QTest::newRow("clear") << "clear";
        QTest::newRow("undo of clear") << "undo";
        QTest::newRow("select all") << "selectAll";
        QTest::newRow("copy") << "copy";
        QTest::newRow("find") << "find";
        QTest::newRow("go to") << "goTo";
    }
    void menuItemsDoWhatTheirButtonsAndKeysDo()
    {
        QFETCH(QString, item);
        // A reference into the window's own set of actions, valid only as long as this window
        // lives.
        const TForm1::MenuActions& a = form->Actions();
        edit()->setText(QStringLiteral("100"));
        // trigger() returns once the run is over, so the text can be compared at once.
        a.start->trigger();
        const QString result = ExpectedMemoText(100);
        QCOMPARE(memo()->toPlainText(), result);
        // Clearing must empty the memo and also take the elapsed time out of the status. Undo then
        // has to bring back the whole text in one step.
        if (item == "clear" || item == "undo") {
            a.clear->trigger();
            QVERIFY(memo()->toPlainText().isEmpty());
            QCOMPARE(status()->text(), QStringLiteral("Rechenzeit = "));
            if (item == "undo") {
                QVERIFY(a.undo->isEnabled());
                a.undo->trigger();
                QCOMPARE(memo()->toPlainText(), result);
            }
        } else if (item == "selectAll" || item == "copy") {
            // Copy acts on the selection, so everything is selected first; the clipboard must then
            // hold the memo's text without line breaks from the wrapping.
            a.selectAll->trigger();
            QCOMPARE(selected(), result);
            if (item == "copy") {
                a.copy->trigger();
                QCOMPARE(QApplication::clipboard()->text(), result);
            }
        } else if (item == "find" || item == "goTo") {
            (item == "find" ? a.find : a.goTo)->trigger();
            QVERIFY(findBar()->isVisible());
            QCOMPARE(QApplication::focusWidget(), findBar()->Field());
        }
    }

    // A command is offered only where it can act: nothing to save, find or
    // clear in an empty window, Start not during a run, Ausstieg only then.
    void menuItemsAreEnabledOnlyWhenTheyCanAct()
    {
        const TForm1::MenuActions& a = form->Actions();
        // These eight need text in the memo, and the window has just been opened with none. The
        // object name in the failure message tells which action was wrong.
        for (QAction* textOnly : {a.save, a.find, a.findNext, a.goTo, a.clear, a.selectAll, a.statistics, a.copy})
            QVERIFY2(!textOnly->isEnabled(), qPrintable(textOnly->objectName()));
        QVERIFY(a.start->isEnabled());
        QVERIFY(!a.abort->isEnabled());
        // During a long run, seen from the event processing the run keeps up, then aborted by the menu.
        a.splitting->trigger();
        // Long enough for the timer below to fire while the run is still going on; a run over in
        // less than 50 ms would leave nothing to abort.
        edit()->setText(QStringLiteral("3000000"));
        // Both start with the opposite of what is expected. If the timer fires too late or not at
        // all, the checks after the run fail instead of passing on untouched values.
        bool startDuring = true, abortDuring = false;
        // Set before the start, because trigger() returns only after the run. The two states are
        // read before the abort changes them.
        QTimer::singleShot(50, form.get(), [&] {
            startDuring = a.start->isEnabled();
            abortDuring = a.abort->isEnabled();
            a.abort->trigger();
        });
        a.start->trigger();
        QVERIFY(!startDuring);
        QVERIFY(abortDuring);
        QCOMPARE(memo()->toPlainText(), QString::fromLatin1(AbortedText));
        QVERIFY(a.start->isEnabled());
        QVERIFY(!a.abort->isEnabled());
        // The notice of the abort is text like a result, so it can be saved, searched, selected
        // and cleared.
        for (QAction* textOnly : {a.save, a.find, a.clear, a.selectAll})
            QVERIFY2(textOnly->isEnabled(), qPrintable(textOnly->objectName()));
    }

    void methodChosenIsKeptAcrossStarts()
    {
        QVERIFY(form->Actions().registers->isChecked());  // the default, with no setting stored
        form->Actions().splitting->trigger();
        Restart();
        QVERIFY(form->Actions().splitting->isChecked());
        // What a start gives otherwise stays.
        QCOMPARE(edit()->text(), QStringLiteral("4000"));
        StartWith(QStringLiteral("300"));
        QVERIFY(label("LabelGeprueft")->toolTip().contains(QStringLiteral("Verfahren: Binäres Aufteilen")));
        form->Actions().registers->trigger();
        Restart();
        QVERIFY(form->Actions().registers->isChecked());
        // The file dialogs' folder is kept the same way.
        WriteFolderSetting(settingsFolder.path());
        Restart();
        QCOMPARE(ReadFolderSetting(), settingsFolder.path());
    }

    // A store that cannot be read or written: the register method, the
    // menu's choice for this session, said once in the status's tooltip;
    // a damaged file left byte for byte as it was, also after a restart.
    void settingsThatCannotBeReadOrWrittenLeaveTheDefault_data()
    {
        QTest::addColumn<QByteArray>("content");  // the file's bytes; empty: the file cannot be made at all
        QTest::addColumn<QString>("said");
        // An unclosed section: QSettings reads what it can, "splitting" included, and reports FormatError.
        QTest::newRow("damaged file") << QByteArray("[Berechnung\nVerfahren=splitting\n") << QStringLiteral("beschädigt");
        QTest::newRow("folder that is a file") << QByteArray() << QStringLiteral("nicht schreiben");
    }
    void settingsThatCannotBeReadOrWrittenLeaveTheDefault()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, said);
        form.reset();
        // A file where a folder should be: even root cannot write below it.
        const QString blocked = settingsFolder.filePath(QStringLiteral("blocked"));
        QFile file(content.isEmpty() ? blocked : settingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content.isEmpty() ? QByteArray("a file") : content);
        file.close();
        if (content.isEmpty())
            UseSettingsFile(blocked + QStringLiteral("/machinpi.conf"));
        if (!content.isEmpty()) {
            // Damaged as QSettings sees it: a copy elsewhere, so that the window is the first to parse the file.
            const QString copy = settingsFolder.filePath(QStringLiteral("copy.conf"));
            QFile::remove(copy);
            QVERIFY(QFile::copy(settingsFile(), copy));
            QCOMPARE(QSettings(copy, QSettings::IniFormat).status(), QSettings::FormatError);
        }
        for (int start = 0; start < 2; ++start) {
            init();
            QVERIFY2(form->Actions().registers->isChecked(), start == 0 ? "first start" : "second start");
            const QString tip = label("LabelRechenzeit")->toolTip();
            QVERIFY2(tip.contains(said) && tip.contains(QStringLiteral("Register-Verfahren")), qPrintable(tip));
            form->Actions().splitting->trigger();  // not stored, and the program goes on
            QVERIFY(form->Actions().splitting->isChecked());
            WriteFolderSetting(settingsFolder.path());  // nor is the file dialogs' folder
            QVERIFY(ReadFolderSetting().isEmpty());
            QCOMPARE(label("LabelRechenzeit")->toolTip(), tip);  // said once
            StartWith(QStringLiteral("100"));
            QCOMPARE(memo()->toPlainText(), ExpectedMemoText(100));
            if (!content.isEmpty()) {
                QVERIFY(file.open(QIODevice::ReadOnly));
                QCOMPARE(file.readAll(), content);
                file.close();
            }
            form.reset();
        }
        init();
        QFile::remove(blocked);
    }

    // The method is read when a run starts: the menu's choice computes the
    // same text, and the check's tooltip names it.
    void methodChosenInTheMenuDrivesTheRun()
    {
        const TForm1::MenuActions& a = form->Actions();
        QVERIFY(a.registers->isChecked());
        // The third menu, counted from 0. The ampersand marks the letter that opens it with Alt.
        QCOMPARE(form->MenuBar()->actions().at(2)->text(), QStringLiteral("&Berechnung"));  // Alt+B
        a.splitting->trigger();
        // The two methods exclude each other: checking one has to uncheck the other.
        QVERIFY(a.splitting->isChecked() && !a.registers->isChecked());
        StartWith(QStringLiteral("5000"));
        QCOMPARE(memo()->toPlainText(), ExpectedMemoText(5000));
        QVERIFY(label("LabelGeprueft")->toolTip().contains(QStringLiteral("Verfahren: Binäres Aufteilen")));
        // The second run in the same window shows that the method is taken anew at each start and
        // not fixed by the first run.
        a.registers->trigger();
        StartWith(QStringLiteral("12"));
        QVERIFY(label("LabelGeprueft")->toolTip().contains(QStringLiteral("Verfahren: Register (Glied für Glied)")));
    }

    // The whole text, byte for byte, with the platform's line ends.
    void saveWritesTheWholeText()
    {
        StartWith(QStringLiteral("1000"));
        StartWith(QStringLiteral("25"));
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("pi.txt"));
        QVERIFY(form->SaveOutputTo(path));
        SavedAsShown(path);
    }

    // A file is appended as it stands, line ends made the memo's; one undo takes it back whole,
    // and saving afterwards writes what was shown.
    void openAppendsTheFileAndUndoTakesItBack_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("CR LF") << QByteArray("3.1415\r\n9265\r\n") << QStringLiteral("3.1415\n9265\n");
        QTest::newRow("CR") << QByteArray("3.1415\r9265") << QStringLiteral("3.1415\n9265");
        QTest::newRow("UTF-8") << QByteArray("\xcf\x80 \xe2\x89\x88 3,14") << QStringLiteral("\u03c0 \u2248 3,14");
        // One line of digits without blanks, as digit files from elsewhere come: it is laid out like any other.
        QTest::newRow("unbroken digits") << "3." + QByteArray(300'000, '7') << "3." + QString(300'000, QLatin1Char('7'));
    }
    void openAppendsTheFileAndUndoTakesItBack()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        StartWith(QStringLiteral("25"));
        const QString before = memo()->toPlainText();
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("digits.txt"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        form->OpenFileAt(path);
        QTRY_VERIFY(!form->IsOpeningFile());
        QCOMPARE(memo()->toPlainText(), before + QLatin1Char('\n') + shown);
        // The caret at the file's first character, its rows as a fresh layout gives them.
        QCOMPARE(memo()->CursorPosition(), before.size() + 1);
        MemoTextModel fresh;
        fresh.Relayout(memo()->ColumnsPerRow());
        fresh.SetText(memo()->toPlainText());
        QCOMPARE(testsupport::Rows(*memo()), testsupport::Rows(fresh));
        memo()->undo();
        QCOMPARE(memo()->toPlainText(), before);
        memo()->redo();
        QCOMPARE(memo()->toPlainText(), before + QLatin1Char('\n') + shown);
        const QString saved = folder.filePath(QStringLiteral("saved.txt"));
        QVERIFY(form->SaveOutputTo(saved));
        SavedAsShown(saved);
    }

    // A file the memo cannot hold: a message naming it and why, the memo as it was.
    void openRefusesWhatTheMemoCannotHold_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("why");
        QTest::newRow("binary") << QByteArray("PK\x03\x04\0\0", 6) << QStringLiteral("binäre Daten");
        QTest::newRow("not UTF-8") << QByteArray("3,14 \xb5") << QStringLiteral("nicht in UTF-8");
        QTest::newRow("gone") << QByteArray() << QStringLiteral("gibt es nicht");
    }
    void openRefusesWhatTheMemoCannotHold()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, why);
        StartWith(QStringLiteral("25"));
        const QString before = memo()->toPlainText();
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("digits.txt"));
        if (!bytes.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        ModalBoxCloser closer;
        form->OpenFileAt(path);
        QTRY_COMPARE(closer.texts.size(), 1);
        QVERIFY(!form->IsOpeningFile());
        QVERIFY2(closer.texts[0].contains(QDir::toNativeSeparators(path)) && closer.texts[0].contains(why),
                 qPrintable(closer.texts[0]));
        QCOMPARE(memo()->toPlainText(), before);
        QVERIFY(!memo()->IsUndoAvailable());
    }

    // Mit pi vergleichen on the block at the caret: the verdict in a box, the first differing decimal selected.
    void compareWithPiTellsWhereTheTextParts_data()
    {
        QTest::addColumn<QString>("block");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("selected");  // at the first differing decimal
        QTest::newRow("agrees") << QStringLiteral("3.14159 26535\n89793") << QStringLiteral("Alle 15 Dezimalen stimmen mit π überein.")
                                << QString();
        QTest::newRow("parts at the 8th") << QStringLiteral("3,\n1415926 7")
                                          << QStringLiteral("Die ersten 7 Dezimalen stimmen mit π überein; ab Stelle 8 "
                                                            "weicht der Text ab (7 statt 5).")
                                          << QStringLiteral("7");
        QTest::newRow("no decimals") << QStringLiteral("Hallo") << QStringLiteral("Der Text enthält keine Dezimalen.")
                                     << QString();
    }
    void compareWithPiTellsWhereTheTextParts()
    {
        QFETCH(QString, block);
        QFETCH(QString, verdict);
        QFETCH(QString, selected);
        StartWith(QStringLiteral("30"));
        memo()->SetCursorPosition(memo()->toPlainText().size());
        memo()->InsertText(QStringLiteral("\n\n") + block + QStringLiteral("\n\nEnde"));
        const qsizetype blockStart = memo()->toPlainText().indexOf(block);
        memo()->SetCursorPosition(blockStart + 2);
        const QString text = memo()->toPlainText();
        ModalBoxCloser closer;
        form->ComparePi();
        QCOMPARE(closer.texts, QStringList{verdict});
        QCOMPARE(memo()->toPlainText(), text);
        QCOMPARE(memo()->SelectedText(), selected);
        if (!selected.isEmpty())
            QCOMPARE(memo()->CursorPosition(), blockStart + block.lastIndexOf(selected) + 1);
    }

    // A save that fails says which file and why, and loses nothing.
    void failedSaveShowsWhyAndKeepsEverything_data()
    {
        QTest::addColumn<QString>("name");
        // One row names an existing folder as the file, the other a file inside a folder that
        // doesn't exist. The first fails because the name is taken, the second because there is
        // nowhere to write.
        QTest::newRow("a folder in the way") << "taken";
        QTest::newRow("a missing folder") << "missing/pi.txt";
    }
    void failedSaveShowsWhyAndKeepsEverything()
    {
        QFETCH(QString, name);
        StartWith(QStringLiteral("100"));
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("taken")));
        const QString beside = folder.filePath(QStringLiteral("pi-100.txt"));
        {
            // A file of an earlier save in the same folder, which the failed save must leave
            // alone. The inner block closes it, so "alt" is on the disk before the save is tried.
            QFile old(beside);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("alt");
        }
        const QString text = memo()->toPlainText();
        // The failure opens a modal box inside SaveOutputTo, so the closer has to be there first
        // or the call would not return.
        ModalBoxCloser closer;
        QVERIFY(!form->SaveOutputTo(folder.filePath(name)));
        QCOMPARE(closer.texts.size(), 1);
        // The message shows the path as the platform writes it, with backslashes on Windows, so
        // the expected path is converted the same way.
        QVERIFY(closer.texts.front().contains(QDir::toNativeSeparators(folder.filePath(name))));
        QCOMPARE(memo()->toPlainText(), text);
        QFile old(beside);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("alt"));
    }

    // The published counts of the digits among pi's first million decimals.
    void digitStatisticsOfAMillionDecimals()
    {
        memo()->setPlainText(QStringLiteral("3,\n") + QString::fromStdString(PiDecimalsFromMpfr(1000000)));
        const DigitCounts counts = CountDigits(memo()->DecimalsOfCurrentResult());
        const std::array<std::int64_t, 10> published{99959, 99758, 100026, 100229, 100230,
                                                     100359, 99548, 99800, 99985, 100106};
        QCOMPARE(counts.count, published);
        QCOMPARE(counts.total, 1000000);
        DigitStatisticsDialog dialog(counts, form.get());
        QCOMPARE(dialog.Table()->rowCount(), 10);
        QCOMPARE(dialog.Table()->item(6, 0)->text(), Grouped(99548));  // grouped as the window groups counts
        QCOMPARE(dialog.Table()->item(6, 2)->text(), QString::fromUtf8("-452,0"));
        QCOMPARE(dialog.Table()->item(5, 1)->text(), QString::fromUtf8("10,036 %"));
        // Read as a table: each cell with the digit as its row's header and its column's name.
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(dialog.Table());
        QVERIFY(table && table->tableInterface());
        for (const auto& [row, column, rowName, columnName] :
             {std::tuple{0, 0, "Ziffer 0", "Anzahl"}, std::tuple{6, 2, "Ziffer 6", "Abweichung"}}) {
            QAccessibleInterface* cell = table->tableInterface()->cellAt(row, column);
            QVERIFY(cell && cell->tableCellInterface());
            const QList<QAccessibleInterface*> rowHeaders = cell->tableCellInterface()->rowHeaderCells();
            const QList<QAccessibleInterface*> columnHeaders = cell->tableCellInterface()->columnHeaderCells();
            QCOMPARE(rowHeaders.size(), 1);
            QCOMPARE(columnHeaders.size(), 1);
            const QString rowHeader = rowHeaders[0]->text(QAccessible::Name);
            const QString columnHeader = columnHeaders[0]->text(QAccessible::Name);
            // Qt makes the header cells afresh for each caller, who owns them;
            // an interface is deleted through the registry.
            for (QAccessibleInterface* header : rowHeaders + columnHeaders)
                QAccessible::deleteAccessibleInterface(QAccessible::registerAccessibleInterface(header));
            QCOMPARE(rowHeader, QString::fromUtf8(rowName));
            QCOMPARE(columnHeader, QString::fromUtf8(columnName));
            // Orca 43 reads a row by its cells' names alone: each says what its number is, the first its digit.
            const QString name = cell->text(QAccessible::Name);
            const QString shown = dialog.Table()->item(row, column)->text();
            QCOMPARE(name, (column == 0 ? QString::fromUtf8(rowName) + QStringLiteral(", ") : QString()) +
                               QString::fromUtf8(columnName) + QLatin1Char(' ') + shown);
        }
        // Opened, the focus is on the first row, which a screen reader then reads: the row is made
        // current once the table has the focus, which is when its cell's focus event is heard.
        QList<int> currentRows;
        connect(dialog.Table(), &QTableWidget::currentCellChanged, this,
                [&](int row, int, int, int) { currentRows << row; });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTRY_VERIFY(currentRows.contains(0));
        QCOMPARE(dialog.Table()->currentRow(), 0);
        QCOMPARE(dialog.focusWidget(), dialog.Table());
        const QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons[0]->text(), QStringLiteral("Schließen"));
        // chi^2 = 5.509 for these counts, p = 0.788.
        QCOMPARE(dialog.SummaryText(), QString::fromUtf8("\u03c7\u00b2 = 5,51 bei 9 Freiheitsgraden, p = 0,788"));
        QVERIFY(!dialog.Table()->accessibleName().isEmpty());
    }

    // The window with its frame, the text area's bottom edge and its scroll
    // bar inside the screen's free area; the layout as it is where it fits.
    void windowFitsTheScreen()
    {
        // The screen without panels and docks. The whole frame has to lie in it, title bar
        // included.
        const QRect area = form->screen()->availableGeometry();
        QVERIFY(area.contains(form->frameGeometry()));
        // The memo's own geometry counts from its parent's corner, so it is mapped to the screen
        // before it is compared with the area.
        const QRect memoOnScreen(memo()->mapToGlobal(QPoint(0, 0)), memo()->size());
        QVERIFY(area.contains(memoOnScreen));
        StartWith(QStringLiteral("20000"));
        QScrollBar* bar = memo()->verticalScrollBar();
        // The scroll bar may need another pass of the event loop before it is shown.
        QTRY_VERIFY(bar->isVisible());
        QVERIFY(area.contains(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size())));
        const int menu = form->MenuBar()->height();
        // The layout needs 1065 by 740 pixels plus the menu bar. On a screen with that much room
        // the memo has its exact place; on a lower or narrower one its bottom edge, with the menu
        // bar above it added, must still be inside.
        if (area.height() >= 740 + menu && area.width() >= 1065)
            QCOMPARE(memo()->geometry(), QRect(3, 45, 1058, 694));
        else
            QVERIFY(memo()->geometry().bottom() + menu < area.height());
    }

    void windowOpensWhereAndAsItsLayoutSays()
    {
        QCOMPARE(form->windowTitle(), QString::fromUtf8("Berechnung von π mit der Machin-Formel"));
        // pos() is the corner of the frame, which the layout gives.
        QCOMPARE(form->pos(), QPoint(837, 110));
        // The layout's client area below the menu bar; Windows reports the size a moment after show.
        const int bar = form->MenuBar()->height();
        QVERIFY(bar > 0);
        // The menu bar comes on top of the 740 pixels of the layout and takes nothing from them.
        // The next line checks the same for the client area, which starts right below the bar.
        QTRY_COMPARE(form->size(), QSize(1065, 740 + bar));
        QCOMPARE(form->findChild<QWidget*>(QStringLiteral("ClientArea"))->geometry(), QRect(0, bar, 1065, 740));
        QVERIFY(form->maximumSize().width() > 1065);  // resizable
        QCOMPARE(edit()->text(), QStringLiteral("4000"));
        QCOMPARE(status()->text(), QStringLiteral("Rechenzeit = "));
        QVERIFY(memo()->toPlainText().isEmpty());
        QCOMPARE(memo()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(memo()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        QVERIFY(!memo()->isReadOnly());
    }

    // A width of 0 in the geometry means that only the corner is compared, and an empty family
    // means that font and colour are left out. "Ausstieg" uses the second: its row fixes place and
    // text only.
    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("memo") << "MemoAusgabe" << QRect(3, 45, 1058, 694) << "" << "Courier New" << 13 << false
                              << QColor(Qt::black);
        QTest::newRow("edit") << "EditgesStellen" << QRect(48, 10, 70, 25) << "4000" << "Arial" << 15 << false
                              << QColor(Qt::black);
        QTest::newRow("start") << "ButtonStart" << QRect(320, 8, 75, 25) << "Start" << "Arial" << 15 << true
                               << QColor(Qt::black);
        QTest::newRow("abort") << "ButtonNotausstieg" << QRect(408, 8, 75, 25) << "Ausstieg" << "" << 0 << false
                               << QColor();
        QTest::newRow("clear") << "ButtonMemoClear" << QRect(936, 10, 75, 25) << "Clear" << "Arial" << 13 << true
                               << QColor(Qt::black);
        // Labels size themselves, so only their corner is fixed.
        QTest::newRow("digits label") << "LabelDezimalen" << QRect(125, 14, 0, 0) << "Dezimalen (max. 6 500 000)"
                                      << "Arial" << 13 << false << QColor(Qt::black);
        QTest::newRow("time label") << "LabelRechenzeit" << QRect(520, 14, 0, 0) << "Rechenzeit = " << "Arial" << 15
                                    << false << QColor(Qt::blue);
    }
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(QString, family);
        QFETCH(int, pixelSize);
        QFETCH(bool, bold);
        QFETCH(QColor, colour);
        auto* widget = form->findChild<QWidget*>(name);
        QVERIFY2(widget, qPrintable(name));
        // The labels' widths depend on the font at hand, so for them the size in the row is 0 and
        // the upper left corner has to do.
        if (geometry.width() > 0)
            QCOMPARE(widget->geometry(), geometry);
        else
            QCOMPARE(widget->pos(), geometry.topLeft());
        if (auto* label = qobject_cast<QLabel*>(widget))
            QCOMPARE(label->text(), text);
        else if (auto* lineEdit = qobject_cast<QLineEdit*>(widget))
            QCOMPARE(lineEdit->text(), text);
        else if (auto* pushButton = qobject_cast<QPushButton*>(widget))
            QCOMPARE(pushButton->text(), text);
        if (!family.isEmpty()) {
            QCOMPARE(widget->font().family(), family);
            QCOMPARE(widget->font().pixelSize(), pixelSize);
            QCOMPARE(widget->font().bold(), bold);
            // A label, a button and a text field each draw their text in another palette role;
            // asking for the wrong one would compare a colour that isn't shown.
            const QPalette::ColorRole role = qobject_cast<QLabel*>(widget) ? QPalette::WindowText
                                             : qobject_cast<QPushButton*>(widget) ? QPalette::ButtonText
                                                                                  : QPalette::Text;
            QCOMPARE(widget->palette().color(role), colour);
        }
    }

    void memoFontResolvesToFixedPitch()
    {
        // fonts-liberation stands in for Courier New; the groups must line up in columns.
        QVERIFY(QFontInfo(memo()->font()).fixedPitch());
        QCOMPARE(QFontInfo(memo()->font()).pixelSize(), 13);
#ifdef Q_OS_LINUX
        // The metric-compatible stand-ins, not whatever font the machine happens to have.
        QCOMPARE(QFontInfo(memo()->font()).family(), QStringLiteral("Liberation Mono"));
        QCOMPARE(QFontInfo(edit()->font()).family(), QStringLiteral("Liberation Sans"));
#endif
    }

    void elapsedTimeUsesTheLocaleSeparators_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("decimalSeparator");
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << ",";
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << ".";
        // No locale configured: the German program keeps German separators.
        QTest::newRow("C") << QLocale::c() << ",";
    }
    void elapsedTimeUsesTheLocaleSeparators()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, decimalSeparator);
        // A QLocale built without arguments takes the current default, so this keeps the locale
        // that is put back below.
        const QLocale saved;
        QLocale::setDefault(locale);
        // Changing the default locale tells an open window nothing. The event is sent, not posted,
        // so the window has handled it before the run starts.
        QEvent change(QEvent::LocaleChange);
        QApplication::sendEvent(form.get(), &change);
        StartWith("25");
        // Put back before the first check: a failing check leaves the function, and the later
        // tests would then run with this row's locale.
        QLocale::setDefault(saved);
        const QString text = status()->text();
        QVERIFY2(text.startsWith(QStringLiteral("Rechenzeit = ")) && text.endsWith(QStringLiteral(" s")),
                 qPrintable(text));
        // The text ends with separator, two decimals, blank and "s", five characters in all. In
        // "0,05 s" the fifth from the end is the comma.
        QCOMPARE(text.mid(text.size() - 5, 1), decimalSeparator);
    }

    void tabOrderFollowsTheTable()
    {
        // The memo stands at both ends of the list, so the test also proves that the order closes
        // into a ring.
        const QStringList expected = {"MemoAusgabe", "EditgesStellen", "ButtonStart", "ButtonMemoClear",
                                      "ButtonNotausstieg", "MemoAusgabe"};
        QWidget* widget = memo();
        QStringList seen = {widget->objectName()};
        for (int i = 1; i < expected.size(); ++i) {
            // Qt's focus chain also holds labels, containers and unnamed inner widgets. The loop
            // steps on until it finds a named, visible control that accepts Tab. The step comes
            // before the test, so the control it starts from is not counted twice.
            do
                widget = widget->nextInFocusChain();
            // Tab passes over hidden controls, the closed find bar's field among them.
            while (!(widget->focusPolicy() & Qt::TabFocus) || widget->objectName().isEmpty() ||
                   !widget->isVisibleTo(form.get()));
            seen << widget->objectName();
        }
        QCOMPARE(seen, expected);
    }

    void tabIntoTheFieldSelectsItsText()
    {
        // The focus has to arrive by a real Tab: a line edit selects its text for that reason of
        // focus, not for setFocus() with its default reason.
        memo()->setFocus();
        QTest::keyClick(memo(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), edit());
        QCOMPARE(edit()->selectedText(), QStringLiteral("4000"));
    }

    void tabInTheMemoMovesTheFocusAndTypesNothing_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("next");
        QTest::newRow("Tab to the digit field") << int(Qt::Key_Tab) << "EditgesStellen";
        // the memo is first in the chain: back from it wraps to the last control
        QTest::newRow("Shift+Tab back") << int(Qt::Key_Backtab) << "ButtonNotausstieg";
    }
    void tabInTheMemoMovesTheFocusAndTypesNothing()
    {
        QFETCH(int, key);
        QFETCH(QString, next);
        memo()->setPlainText(QStringLiteral("3,\n1415"));
        memo()->setFocus();
        // After the "1" of "1415": a tab character typed by mistake would land among the decimals
        // and show in the text comparison.
        memo()->SetCursorPosition(4);
        // Shift+Tab arrives from a keyboard as Backtab with Shift held, so it is sent in that
        // form.
        QTest::keyClick(memo(), Qt::Key(key), key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        // Checked before the name is read, since with no focus at all the next line would follow a
        // null pointer.
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), next);
        QCOMPARE(memo()->toPlainText(), QStringLiteral("3,\n1415"));
    }

    void runOf4000AppendsPisDigits()
    {
        StartWith("4000");
        QCOMPARE(memo()->toPlainText(), ExpectedMemoText(4000));
        QVERIFY2(status()->text().startsWith("Rechenzeit = ") && status()->text().endsWith(" s"),
                 qPrintable(status()->text()));
        QVERIFY(button("ButtonStart")->isEnabled());
    }

    void longResultWrapsIntoRowsThatCopyBackWhole()
    {
        StartWith("20000");
        // Makes sure that the result really wraps; the width check below would mean little on a
        // few rows.
        QVERIFY(memo()->RowCount() > 10);
        // Every row but the last of the decimals must fit the memo's width.
        const int columns = memo()->ColumnsPerRow();
        // Blanks at the ends of a row are not counted, only what has to be readable inside the
        // memo's width.
        for (qsizetype row = 0; row < memo()->RowCount(); ++row)
            QVERIFY2(memo()->RowText(row).trimmed().size() <= columns, qPrintable(memo()->RowText(row)));
        // The rows exist only on the screen. The copy must come from the text itself, with no line
        // break where a row ends.
        memo()->selectAll();
        memo()->copy();
        QCOMPARE(QApplication::clipboard()->text(), ExpectedMemoText(20000));
    }

    void twoStartsAppendBothResults()
    {
        StartWith("25");
        StartWith("13");
        // One line break stands between two results; the first result has none before it and the
        // last none after it.
        QCOMPARE(memo()->toPlainText(), ExpectedMemoText(25) + "\n" + ExpectedMemoText(13));
    }

    void abortDuringARunReportsTheAbort()
    {
        // Starts as true, so a timer that doesn't fire during the run makes the check below fail.
        bool startWasAvailable = true;
        QColor disabledText;
        // A timer of 0 ms fires at the first moment the run processes events. The clicked button
        // works there although the click on Start has not returned yet.
        QTimer::singleShot(0, form.get(), [&] {
            startWasAvailable = button("ButtonStart")->isEnabled();
            // Read from the disabled group of the palette, the one in which Qt draws a button that
            // can't be pressed. It must differ from the layout's black.
            disabledText = button("ButtonStart")->palette().color(QPalette::Disabled, QPalette::ButtonText);
            QTest::mouseClick(button("ButtonNotausstieg"), Qt::LeftButton);
        });
        StartWith("1000000");
        QCOMPARE(memo()->toPlainText(), QStringLiteral("Programm abgebrochen !"));
        QVERIFY(status()->text().startsWith("Rechenzeit = "));
        QVERIFY(!startWasAvailable);
        QVERIFY2(disabledText != QColor(Qt::black), "a disabled Start must look unavailable");
        QVERIFY(button("ButtonStart")->isEnabled());
    }

    void progressBarShowsDuringALongRunOnly()
    {
        QProgressBar* bar = form->findChild<QProgressBar*>("ProgressBarFortschritt");
        QVERIFY(bar);
        QVERIFY(!bar->isVisible());
        // Right of the status, left of Clear, clear of every control of the layout.
        QVERIFY(bar->geometry().left() > status()->geometry().left() + 150);
        QVERIFY(bar->geometry().right() < button("ButtonMemoClear")->geometry().left());
        QList<int> values;
        QStringList texts;
        // Samples every 200 ms until a hundredth of the work is done (or a minute,
        // for slow instrumented builds), then aborts.
        QElapsedTimer sinceStart;
        QTimer sampler;
        // Slow enough that the bar can move between two samples; the samples are later expected in
        // rising order.
        sampler.setInterval(200);
        connect(&sampler, &QTimer::timeout, form.get(), [&] {
            // The bar may stay hidden at the beginning of a run, and such moments give no sample.
            if (bar->isVisible()) {
                values << bar->value();
                texts << bar->text();
            }
            // 10 stands for a hundredth of the bar's range. Three samples are needed to judge the
            // order. The minute is a stop for slow builds: the run is then aborted anyway and the
            // checks below say what was reached.
            if ((values.size() >= 3 && values.last() >= 10) || sinceStart.elapsed() > 60000)
                QTest::mouseClick(button("ButtonNotausstieg"), Qt::LeftButton);
        });
        sinceStart.start();
        sampler.start();
        StartWith("1000000");
        // Without this the sampler would go on and press Ausstieg in the next run, since its end
        // condition already holds.
        sampler.stop();
        QVERIFY2(values.size() >= 3, qPrintable(texts.join(" | ")));
        QVERIFY2(values.last() >= 10 && values.last() < bar->maximum(), qPrintable(texts.join(" | ")));
        // Equal neighbours are allowed; a value lower than the one before it is not.
        QVERIFY2(std::is_sorted(values.begin(), values.end()), qPrintable(texts.join(" | ")));
        // Past half a second and a hundredth of the work, the remaining time is
        // shown; where the run is expected to take over 30 s (an instrumented
        // build), the hint to the faster method stands in its place at first.
        const bool hinted = texts.last().startsWith(QStringLiteral("Binäres Aufteilen: etwa "));
        QVERIFY2(hinted || texts.last().contains(" %"), qPrintable(texts.last()));
        QVERIFY2(hinted || texts.last().contains("noch "), qPrintable(texts.last()));
        QVERIFY(!bar->isVisible());

        StartWith("4000");  // too short to show a bar at all
        QVERIFY(!bar->isVisible());
        // The value is back at 0, so a later bar doesn't open with what the aborted run had
        // reached.
        QCOMPARE(bar->value(), 0);
    }

    void clearDuringARunLeavesTheResultAlone()
    {
        StartWith("25");
        // The click on Clear comes while the second run is at work. It takes away the finished
        // result of 25 decimals, and the running one is then appended whole, with no empty line
        // before it.
        QTimer::singleShot(0, form.get(), [&] { QTest::mouseClick(button("ButtonMemoClear"), Qt::LeftButton); });
        StartWith("20000");
        QCOMPARE(memo()->toPlainText(), ExpectedMemoText(20000));
    }

    void closeDuringARunAbortsAndThenCloses()
    {
        // close() is called in the middle of the run. The run has to wind down first, and the
        // window goes only after that.
        QTimer::singleShot(0, form.get(), [&] { form->close(); });
        StartWith("1000000");
        QVERIFY(!form->isVisible());
        // Closing hides the window but doesn't destroy it; the test's pointer still owns it, so
        // the memo can be read.
        QCOMPARE(memo()->toPlainText(), QStringLiteral("Programm abgebrochen !"));
        QVERIFY(!RunActive());
    }

    void badDigitTextOnStartShowsTheConversionError()
    {
        // A first result puts text into the memo and a time into the status. Only so can the
        // checks below show that a refused start changes neither.
        StartWith("25");
        const QString memoBefore = memo()->toPlainText();
        const QString statusBefore = status()->text();
        ModalBoxCloser closer(QMessageBox::Ok);
        StartWith("abc");
        QCOMPARE(closer.texts.size(), 1);
        // The message quotes the text that was typed and ends as a sentence.
        QVERIFY2(closer.texts[0].contains("\"abc\"") && closer.texts[0].endsWith('.'), qPrintable(closer.texts[0]));
        QCOMPARE(memo()->toPlainText(), memoBefore);
        QCOMPARE(status()->text(), statusBefore);
    }

    void outOfRangeStartIsRefusedWithTheRange()
    {
        ModalBoxCloser closer;
        // A negative number can be converted, so it gets past the error for bad text and is
        // refused by the range instead. The field itself lets it go on leaving, as the test of the
        // leave check shows.
        StartWith("-12");
        QCOMPARE(closer.texts.size(), 1);
        QVERIFY2(closer.texts[0].contains("6 500 000"), qPrintable(closer.texts[0]));
        QVERIFY(memo()->toPlainText().isEmpty());
        QCOMPARE(status()->text(), QStringLiteral("Rechenzeit = "));
    }

    void typedNonDigitsAreSwallowed()
    {
        edit()->setFocus();
        edit()->setText("12");
        // The filter works on typed characters: letters, blank, minus and point all vanish, and
        // the text is neither changed nor cleared by them.
        QTest::keyClicks(edit(), "a -.x");
        QCOMPARE(edit()->text(), QStringLiteral("12"));
        QTest::keyClicks(edit(), "34");
        QCOMPARE(edit()->text(), QStringLiteral("1234"));
        // Backspace, Home and Delete are keys too, but no characters to be filtered. "1234" loses
        // its last digit, then "123" its first.
        QTest::keyClick(edit(), Qt::Key_Backspace);
        QCOMPARE(edit()->text(), QStringLiteral("123"));
        QTest::keyClick(edit(), Qt::Key_Home);
        QTest::keyClick(edit(), Qt::Key_Delete);
        QCOMPARE(edit()->text(), QStringLiteral("23"));
    }

    void eleventhCharacterIsTheLast()
    {
        edit()->setFocus();
        // Eleven characters, the longest text that can be typed; a twelfth key press is dropped
        // although it is a digit.
        edit()->setText("12345678901");
        QTest::keyClicks(edit(), "2");
        QCOMPARE(edit()->text(), QStringLiteral("12345678901"));
    }

    void ctrlVPastesOnceAndMinusTwelvePassesTheLeaveCheck()
    {
        ModalBoxCloser closer;
        // A minus can't be typed but can be pasted. The text must arrive once: a key handled by
        // the field and again by a shortcut would give "-12-12".
        QApplication::clipboard()->setText("-12");
        edit()->setFocus();
        edit()->selectAll();
        QTest::keyClick(edit(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit()->text(), QStringLiteral("-12"));
        QTest::keyClick(edit(), Qt::Key_Tab);
        // Tab goes on to Start, so the leave check accepted the number; otherwise the focus would
        // be back in the field.
        QCOMPARE(QApplication::focusWidget(), button("ButtonStart"));
        QVERIFY(closer.texts.isEmpty());
    }

    void pastedPageIsRefusedOnLeaveAndQuotedBrieflyOnStart_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::newRow("a page of digits") << QString(100000, QLatin1Char('9'));
        QTest::newRow("control characters") << QString::fromUtf8("12\t3\n4\r\x01");
        // The length is given because the text would otherwise end at the NUL. The literal is
        // split after it, since "\000" in one piece would be read as a single octal escape and the
        // two zeros would be lost.
        QTest::newRow("a NUL inside") << QString::fromUtf8("40\0" "00", 5);
        // Half of a surrogate pair, which is no valid character alone; quoting it must not spoil
        // the message.
        QTest::newRow("invalid UTF-16") << QString(QChar(0xD800)) + QStringLiteral("12");
    }
    void pastedPageIsRefusedOnLeaveAndQuotedBrieflyOnStart()
    {
        QFETCH(QString, clipboard);
        QApplication::clipboard()->setText(clipboard);
        edit()->setFocus();
        edit()->selectAll();
        {
            // A closer of its own for leaving the field, gone at the end of the block. The one
            // further down then starts with an empty list.
            ModalBoxCloser closer;
            QTest::keyClick(edit(), Qt::Key_V, Qt::ControlModifier);
            QTest::keyClick(edit(), Qt::Key_Tab);
            QTRY_COMPARE(closer.texts.size(), 1);
            QCOMPARE(closer.texts[0], QStringLiteral("EingabeFehler !"));
            // The focus comes back to the field after the box is closed, possibly in a later pass
            // of the event loop, hence the waiting form.
            QTRY_COMPARE(QApplication::focusWidget(), edit());
        }
        ModalBoxCloser closer(QMessageBox::Ok);
        QTest::mouseClick(button("ButtonStart"), Qt::LeftButton);
        // Clicking Start can also take the focus from the field and bring up the leave message
        // first. So the test waits for at least one box and looks at the last.
        QTRY_VERIFY(!closer.texts.isEmpty());
        const QString& message = closer.texts.last();
        // The first row pasted 100 000 digits. A message that quoted them whole would be wider
        // than any screen, so the quoted part has to be shortened.
        QVERIFY2(message.size() < 120, qPrintable(message.left(200)));
        QVERIFY2(message.endsWith(QStringLiteral("ist kein gültiger Ganzzahlwert.")), qPrintable(message));
        QVERIFY(memo()->toPlainText().isEmpty());
    }

    void ctrlCCopiesOnce()
    {
        QApplication::clipboard()->setText("before");
        edit()->setFocus();
        edit()->selectAll();
        QTest::keyClick(edit(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("4000"));
        // With Shift added, the combination is no copy; its "C" must not reach the field either.
        QTest::keyClick(edit(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(edit()->text(), QStringLiteral("4000"));
    }

    // Keys in the digit field: each row starts from the field's text with its
    // caret at the end, presses the keys, then types `typed`.
    void digitFieldKeys_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QList<QKeyCombination>>("keys");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("clipboard");
        // Rows that don't copy or cut expect "before" in the clipboard, the text the test puts
        // there first. Cutting and copying rows expect "4000".
        const QKeyCombination ctrlA(Qt::ControlModifier, Qt::Key_A);
        // Ctrl+A selects the whole text: typing replaces it instead of being appended.
        QTest::newRow("Ctrl+A then typing") << "4000" << QList{ctrlA} << "1000" << "1000" << "before";
        QTest::newRow("Ctrl+A, Ctrl+C") << "4000" << QList{ctrlA, QKeyCombination(Qt::ControlModifier, Qt::Key_C)}
                                        << "" << "4000" << "4000";
        QTest::newRow("Ctrl+A, Ctrl+X") << "4000" << QList{ctrlA, QKeyCombination(Qt::ControlModifier, Qt::Key_X)}
                                        << "" << "" << "4000";
        QTest::newRow("Ctrl+A, Ctrl+V") << "4000" << QList{ctrlA, QKeyCombination(Qt::ControlModifier, Qt::Key_V)}
                                        << "" << "before" << "before";
        QTest::newRow("Ctrl+A, Delete") << "4000" << QList{ctrlA, QKeyCombination(Qt::Key_Delete)} << "7" << "7"
                                        << "before";
        QTest::newRow("Left, Backspace") << "4000"
                                         << QList{QKeyCombination(Qt::Key_Left), QKeyCombination(Qt::Key_Backspace)}
                                         << "" << "400" << "before";
        QTest::newRow("Home, Delete") << "4000" << QList{QKeyCombination(Qt::Key_Home), QKeyCombination(Qt::Key_Delete)}
                                      << "" << "000" << "before";
        // Ctrl+Shift+A is no select-all; its character must not reach the text.
        QTest::newRow("Ctrl+Shift+A") << "4000"
                                      << QList{QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_A)}
                                      << "" << "4000" << "before";
    }
    void digitFieldKeys()
    {
        QFETCH(QString, start);
        QFETCH(QList<QKeyCombination>, keys);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(QString, clipboard);
        QApplication::clipboard()->setText(QStringLiteral("before"));
        edit()->setFocus();
        edit()->setText(start);
        // Puts the caret at the end and drops a selection that taking the focus may have left.
        // Typed keys would otherwise replace the text without Ctrl+A having done anything.
        edit()->end(false);
        for (const QKeyCombination& key : keys)
            QTest::keyClick(edit(), key.key(), key.keyboardModifiers());
        // An empty text types nothing, so such rows show what the keys alone did.
        QTest::keyClicks(edit(), typed);
        QCOMPARE(edit()->text(), text);
        QCOMPARE(QApplication::clipboard()->text(), clipboard);
    }

    // Ctrl+F, typing, Return, F3, Shift+F3 and Escape as a user gives them, on a real run.
    void findBarByKeys()
    {
        StartWith(QStringLiteral("1000"));
        memo()->setFocus();
        QTest::keyClick(form.get(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(findBar()->isVisible());
        QCOMPARE(QApplication::focusWidget(), findBar()->Field());
        // The bar takes the bottom of the memo's height, not its place.
        QCOMPARE(memo()->geometry().top(), 45);
        // QRect::bottom() is the last row inside the rectangle, so one more is the row where the
        // bar begins: the two touch without a gap or an overlap.
        QCOMPARE(memo()->geometry().bottom() + 1, findBar()->geometry().top());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("99x99 99"));  // letters and blanks are dropped
        QCOMPARE(findBar()->Field()->text(), QStringLiteral("999999"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(hint(), QStringLiteral("gefunden bei Stelle 762"));
        QCOMPARE(selected().remove(QLatin1Char(' ')), QStringLiteral("999999"));
        QCOMPARE(label("LabelStelle")->text(), QStringLiteral("Stelle 762 \u2013 767 (6 Dezimalen)"));
        // The Feynman point is the only six nines in 1000 decimals: F3 goes round to it again.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
        QCOMPARE(hint(), QStringLiteral("gefunden bei Stelle 762 \u2013 Suche am Anfang fortgesetzt"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(hint(), QStringLiteral("gefunden bei Stelle 762 \u2013 Suche am Ende fortgesetzt"));
        // The caret is still at the match at 762 and these digits stand at decimal 1, so the
        // search has to pass the end and begin again before it finds them.
        findBar()->Field()->setText(QStringLiteral("14159265"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
        QCOMPARE(hint(), QStringLiteral("gefunden bei Stelle 1 \u2013 Suche am Anfang fortgesetzt"));
        // Seven zeros in a row don't occur in the first 1000 decimals, so even the search that
        // goes round comes back empty.
        findBar()->Field()->setText(QStringLiteral("0000000"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
        QCOMPARE(hint(), QStringLiteral("nicht gefunden"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!findBar()->isVisible());
        // Escape gives back both the focus and the height that the bar had taken from the memo.
        QCOMPARE(QApplication::focusWidget(), memo());
        QCOMPARE(memo()->geometry(), QRect(3, 45, 1058, 694));
        // What is copied is still the memo's text, untouched by the search.
        QCOMPARE(memo()->toPlainText(), ExpectedMemoText(1000));
    }

    void goToDecimal_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qsizetype>("decimal");  // 0: refused, the caret stays
        QTest::newRow("first") << "1" << qsizetype(1);
        // Decimals stand in groups of 12 with a blank between, so the 13th is the first whose
        // place in the text is shifted by a blank.
        QTest::newRow("13th, after the first blank") << "13" << qsizetype(13);
        QTest::newRow("last") << "1000" << qsizetype(1000);
        QTest::newRow("zero") << "0" << qsizetype(0);
        QTest::newRow("beyond the end") << "1001" << qsizetype(0);
        // Letters cannot be typed: the field stays empty and is refused.
        QTest::newRow("letters") << "abc" << qsizetype(0);
    }
    void goToDecimal()
    {
        QFETCH(QString, typed);
        QFETCH(qsizetype, decimal);
        StartWith(QStringLiteral("1000"));
        // At the start of the text, so a refused place can be told from one that moved the caret.
        memo()->SetCursorPosition(0);
        QTest::keyClick(form.get(), Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), findBar()->Field());
        QTest::keyClicks(QApplication::focusWidget(), typed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        if (decimal == 0) {
            // The hint names the range of this result, and the caret has not moved. Nothing below
            // applies to a refused row.
            QCOMPARE(hint(), QStringLiteral("Bitte eine Stelle von 1 bis %1 eingeben").arg(Grouped(1000)));
            QCOMPARE(memo()->CursorPosition(), 0);
            return;
        }
        const QString place = QStringLiteral("Stelle ") + Grouped(decimal);
        QCOMPARE(label("LabelStelle")->text(), place);
        const qsizetype offset = memo()->CursorPosition() - 3;  // after "3,\n"
        // A group and its blank are 13 characters, so offset / 13 counts the blanks passed.
        // Decimal 13 stands at offset 13: 13 - 1 + 1 = 13. Decimal 1000 stands at offset 1082,
        // behind 83 blanks: 1082 - 83 + 1 = 1000.
        QCOMPARE(offset - offset / 13 + 1, decimal);
        // Heard with the decimals from the place to the end of their group.
        const QString decimals = QString::fromStdString(ExpectedPiText(1000)).remove(0, 4).remove(QLatin1Char(' '));
        // The last decimal of the group, rounded up to a multiple of 12: 13 gives 24, so twelve
        // decimals are read out. 1000 gives 1008, which is cut to the 1000 there are, so just one
        // is read.
        const qsizetype groupEnd = ((decimal - 1) / 12 + 1) * 12;
        QCOMPARE(hint(), place + QStringLiteral(": ") + decimals.mid(decimal - 1, std::min<qsizetype>(groupEnd, 1000) - decimal + 1));
        QCOMPARE(LastAnnouncement(form.get()), hint());
    }

    void goToTakesTheResultOfTheCaret()
    {
        StartWith(QStringLiteral("30"));
        StartWith(QStringLiteral("20"));
        // Decimals are counted within the result that holds the caret, not from the start of the
        // memo. The first result has 30, so 25 exists there.
        memo()->SetCursorPosition(5);  // in the first result
        QVERIFY(memo()->GoToDecimal(25));
        QCOMPARE(label("LabelStelle")->text(), QStringLiteral("Stelle 25"));
        // The same number is refused in the second result, which ends at 20. The caret then still
        // belongs to that result, as the count on the last line shows.
        memo()->SetCursorPosition(memo()->toPlainText().size());  // the last result
        QVERIFY(!memo()->GoToDecimal(25));
        QCOMPARE(memo()->DecimalCountOfCurrentResult(), 20);
    }

    void certifiedMarkBesideTheStatusAfterARun()
    {
        // Before a run there is nothing that could be certified, so the mark takes no place beside
        // the status.
        QVERIFY(label("LabelGeprueft")->isHidden());
        StartWith(QStringLiteral("10000"));
        QLabel* mark = label("LabelGeprueft");
        QVERIFY(mark->isVisible());
        QCOMPARE(mark->text(), QStringLiteral("\u2713 gepr\u00fcft"));
        QVERIFY2(mark->toolTip().contains(QStringLiteral("Alle %1 Dezimalen sind gesichert").arg(Grouped(10000))),
                 qPrintable(mark->toolTip()));
        // The tooltip quotes the last ten decimals with their places, which can be compared with a
        // published table.
        QVERIFY(mark->toolTip().contains(
            QStringLiteral("Stelle %1 bis %2: 5256375678 \u2713").arg(Grouped(9991), Grouped(10000))));
        // Neither the mark nor the place covers the status.
        QVERIFY(mark->geometry().left() > status()->geometry().right());
        QVERIFY(label("LabelStelle")->geometry().left() > mark->geometry().right());
        // The mark vouches for the text in the memo, so it has to go when the text goes.
        QTest::mouseClick(button("ButtonMemoClear"), Qt::LeftButton);
        QVERIFY(mark->isHidden());
    }

    // The row where the memo's last "3," line starts.
    qsizetype LastResultRow()
    {
        // Searched from the end, because earlier results have a "3," row of their own. A row is
        // compared whole, so a comma elsewhere doesn't count.
        for (qsizetype row = memo()->RowCount() - 1; row >= 0; --row)
            if (memo()->RowText(row) == QStringLiteral("3,"))
                return row;
        // No result in the memo. RowInView gives false for this value, since the first visible row
        // is at least 0.
        return -1;
    }
    bool RowInView(qsizetype row)
    {
        const qsizetype top = memo()->FirstVisibleRow();
        // The scroll bar's page step is taken as the number of rows in view: with row 100 on top
        // and a step of 40, rows 100 to 139 count as visible.
        return row >= top && row < top + memo()->verticalScrollBar()->pageStep();
    }

    void appendedTextIsInViewWithTheCaretAtItsStart_data()
    {
        QTest::addColumn<bool>("aborted");
        QTest::newRow("second result") << false;
        QTest::newRow("abort") << true;
    }
    void appendedTextIsInViewWithTheCaretAtItsStart()
    {
        QFETCH(bool, aborted);
        // Long enough to fill many screens, so that text appended at its end is out of view until
        // the memo scrolls to it.
        StartWith("30000");
        // Ctrl+Home: the caret and the view at the top of the first result.
        memo()->setFocus();
        // Checked on the next line, as the test would prove nothing if the view were already at
        // the bottom.
        QTest::keyClick(memo(), Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(memo()->FirstVisibleRow(), 0);
        const qsizetype before = memo()->toPlainText().size();
        if (aborted)
            QTimer::singleShot(0, form.get(), [&] { QTest::mouseClick(button("ButtonNotausstieg"), Qt::LeftButton); });
        StartWith(aborted ? "1000000" : "100");
        // The new text starts after the line break that ends the old one.
        QCOMPARE(memo()->CursorPosition(), before + 1);
        // The notice of an abort is a single row at the very end; a result is found by its "3,"
        // row.
        const qsizetype firstRow = aborted ? memo()->RowCount() - 1 : LastResultRow();
        QCOMPARE(memo()->RowText(firstRow), aborted ? QStringLiteral("Programm abgebrochen !") : QStringLiteral("3,"));
        QVERIFY2(RowInView(firstRow), qPrintable(QString::number(memo()->FirstVisibleRow())));
    }

    void focusReturnsAfterARunAndASecondSpaceStartsAgain_data()
    {
        QTest::addColumn<bool>("fromTheField");
        QTest::newRow("Start clicked") << false;
        QTest::newRow("Enter in the field") << true;
    }
    void focusReturnsAfterARunAndASecondSpaceStartsAgain()
    {
        QFETCH(bool, fromTheField);
        edit()->setText("100");
        // The cast gives both sides of the choice one type; a line edit and a button have only
        // their base class in common.
        QWidget* starter = fromTheField ? static_cast<QWidget*>(edit()) : button("ButtonStart");
        starter->setFocus();
        QTest::keyClick(starter, fromTheField ? Qt::Key_Return : Qt::Key_Space);
        QCOMPARE(memo()->toPlainText(), ExpectedMemoText(100));
        // Start is disabled during the run, and Qt takes the focus from a disabled widget. It has
        // to be given back afterwards, or a keyboard user would be left somewhere else.
        QCOMPARE(QApplication::focusWidget(), starter);
        // The key that started the run starts the next one; nothing is cleared.
        QTest::keyClick(QApplication::focusWidget(), fromTheField ? Qt::Key_Return : Qt::Key_Space);
        QCOMPARE(memo()->toPlainText(), ExpectedMemoText(100) + "\n" + ExpectedMemoText(100));
    }

    void enterInTheFieldReadsItsTextAsStartDoes()
    {
        ModalBoxCloser closer;
        edit()->setFocus();
        // Above the maximum. Return has to give the message of Start; leaving the field with this
        // number gives none, as the leave check's table shows.
        edit()->setText("7000000");
        QTest::keyClick(edit(), Qt::Key_Return);
        QTRY_COMPARE(closer.texts.size(), 1);
        QVERIFY(memo()->toPlainText().isEmpty());
        QCOMPARE(edit()->text(), QStringLiteral("7000000"));  // no line break typed into the field
    }

    void clearIsUndoneByCtrlZ()
    {
        StartWith("1000");
        // The button's clearing must be an edit that the memo can undo with its own key, in one
        // step.
        QTest::mouseClick(button("ButtonMemoClear"), Qt::LeftButton);
        QVERIFY(memo()->toPlainText().isEmpty());
        memo()->setFocus();
        QTest::keyClick(memo(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(memo()->toPlainText(), ExpectedMemoText(1000));
    }

    void anEditHidesTheMark_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("a digit typed") << int(Qt::Key_7);
        QTest::newRow("a character deleted") << int(Qt::Key_Delete);
    }
    void anEditHidesTheMark()
    {
        QFETCH(int, key);
        StartWith("1000");
        QVERIFY(label("LabelGeprueft")->isVisible());
        memo()->setFocus();
        // Among the decimals, so that both keys change a certified digit's surroundings and not
        // the end of the text.
        memo()->SetCursorPosition(10);
        QTest::keyClick(memo(), Qt::Key(key));
        // Proves that the key really changed the text; a mark hidden for another reason would
        // otherwise pass.
        QVERIFY(memo()->toPlainText() != ExpectedMemoText(1000));
        QVERIFY(label("LabelGeprueft")->isHidden());
    }

    void windowPlaceInsideTheArea_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("place");
        // The window reaches to 837 + 1065 = 1902 and 110 + 740 = 850, both inside the screen, so
        // nothing is moved.
        QTest::newRow("1920 x 1080: as the layout says") << QRect(0, 0, 1920, 1080) << QPoint(837, 110);
        // Pushed back until the right and lower edges fit: 1366 - 1065 = 301 and 768 - 740 = 28.
        QTest::newRow("1366 x 768: moved left and up") << QRect(0, 0, 1366, 768) << QPoint(301, 28);
        // By the lower edge alone the top would be 28, but the area begins at 32. The upper limit
        // wins, so the title bar stays within reach below the panel.
        QTest::newRow("1366 x 768 below a panel") << QRect(0, 32, 1366, 736) << QPoint(301, 32);
        // 1920 x 1080 at 150 %: 1280 x 720 logical pixels, lower than the window.
        QTest::newRow("smaller than the window") << QRect(0, 0, 1280, 720) << QPoint(215, 0);
        // The layout's 837 lies left of this screen, so the window moves to its left edge; the
        // height fits and 110 stays.
        QTest::newRow("a second screen on the right") << QRect(1920, 0, 2560, 1440) << QPoint(1920, 110);
    }
    void windowPlaceInsideTheArea()
    {
        QFETCH(QRect, area);
        QFETCH(QPoint, place);
        QCOMPARE(PlaceInside(QRect(QPoint(837, 110), QSize(1065, 740)), area), place);
    }

    void textsReadOnEveryPalette_data()
    {
        QTest::addColumn<QPalette>("palette");
        QTest::newRow("default") << QApplication::palette();
        QPalette dark;  // as Breeze Dark and Fusion's dark scheme give it
        // The same six roles are set in both schemes: window, field and button, each with its text
        // colour. The checks below read these pairs.
        for (auto [role, colour] : {std::pair{QPalette::Window, QColor(0x31, 0x36, 0x3b)},
                                    {QPalette::WindowText, QColor(0xfc, 0xfc, 0xfc)},
                                    {QPalette::Base, QColor(0x1b, 0x1e, 0x20)},
                                    {QPalette::Text, QColor(0xfc, 0xfc, 0xfc)},
                                    {QPalette::Button, QColor(0x31, 0x36, 0x3b)},
                                    {QPalette::ButtonText, QColor(0xfc, 0xfc, 0xfc)}})
            dark.setColor(role, colour);
        QTest::newRow("dark") << dark;
        QPalette contrast;  // a high-contrast scheme: white on black
        for (auto [role, colour] : {std::pair{QPalette::Window, QColor(Qt::black)}, {QPalette::WindowText, QColor(Qt::white)},
                                    {QPalette::Base, QColor(Qt::black)}, {QPalette::Text, QColor(Qt::white)},
                                    {QPalette::Button, QColor(Qt::black)}, {QPalette::ButtonText, QColor(Qt::white)}})
            contrast.setColor(role, colour);
        QTest::newRow("high contrast") << contrast;
    }
    void textsReadOnEveryPalette()
    {
        QFETCH(QPalette, palette);
        // Set while the window is already open, so the window has to adapt its own colours to the
        // change and not only read them when it is built.
        QApplication::setPalette(palette);
        StartWith("100");
        QTest::keyClick(form.get(), Qt::Key_F, Qt::ControlModifier);
        // Eight nines don't occur in the first 100 decimals, so the search ends with its "not
        // found" hint and that label has text in its warning state.
        QTest::keyClicks(findBar()->Field(), "99999999");
        QTest::keyClick(findBar()->Field(), Qt::Key_Return);
        QCOMPARE(hint(), QStringLiteral("nicht gefunden"));
        struct Text {
            QWidget* widget;
            QPalette::ColorRole text, background;
        };
        // Each control with the role it draws its text in and the role behind it; the labels have
        // no background of their own and stand on the window's.
        const std::vector<Text> texts = {
            {memo(), QPalette::Text, QPalette::Base},
            {edit(), QPalette::Text, QPalette::Base},
            {label("LabelDezimalen"), QPalette::WindowText, QPalette::Window},
            {button("ButtonStart"), QPalette::ButtonText, QPalette::Button},
            {button("ButtonMemoClear"), QPalette::ButtonText, QPalette::Button},
            {status(), QPalette::WindowText, QPalette::Window},
            {label("LabelGeprueft"), QPalette::WindowText, QPalette::Window},
            {form->findChild<QLabel*>("FindHint"), QPalette::WindowText, QPalette::Window},
        };
        for (const Text& t : texts) {
            const QPalette& given = t.widget->palette();
            const double contrast = ContrastRatio(given.color(QPalette::Active, t.text), given.color(QPalette::Active, t.background));
            // 4.5 : 1 is the least contrast that WCAG's level AA asks for in text of normal size.
            // The message names the control and the ratio it reached.
            QVERIFY2(contrast >= 4.5, qPrintable(t.widget->objectName() + QStringLiteral(": %1 : 1").arg(contrast)));
        }
        // On a light palette the layout's colours stay as they are.
        if (QTest::currentDataTag() == QByteArray("default")) {
            QCOMPARE(status()->palette().color(QPalette::WindowText), QColor(Qt::blue));
            QCOMPARE(label("LabelGeprueft")->palette().color(QPalette::WindowText), QColor(0, 120, 0));
        }
    }

    // The find and go-to fields are named when they open, the first time as
    // every time.  A screen reader hears a field by its focus event, which Qt
    // sends once the field's focus-in is handled; a caret or selection event
    // from inside that focus-in goes out before it, and the reader then moves
    // there silently.  So nothing of the field's caret changes inside it.
    void findAndGoToFieldsChangeNoCaretInsideTheirFocusIn_data()
    {
        QTest::addColumn<bool>("goTo");
        QTest::newRow("find") << false;
        QTest::newRow("go to") << true;
    }
    void findAndGoToFieldsChangeNoCaretInsideTheirFocusIn()
    {
        QFETCH(bool, goTo);
        StartWith("1000");
        auto* field = form->findChild<QLineEdit*>(goTo ? QStringLiteral("GoToField") : QStringLiteral("FindField"));
        QVERIFY(field);
        // Delivers the field's focus-in itself, to know what happens inside it.
        struct FocusInWatch : QObject {
            bool inside = false;
            int focusIns = 0, changesInside = 0, changesAfter = 0;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (event->type() != QEvent::FocusIn || inside)
                    return false;
                ++focusIns;
                inside = true;
                watched->event(event);
                inside = false;
                return true;
            }
            void Changed() { ++(inside ? changesInside : changesAfter); }
        } watch;
        field->installEventFilter(&watch);
        connect(field, &QLineEdit::selectionChanged, &watch, &FocusInWatch::Changed);
        connect(field, &QLineEdit::cursorPositionChanged, &watch, &FocusInWatch::Changed);
        for (int opening = 1; opening <= 2; ++opening) {
            // The second time the field holds what was typed the first.
            QTest::keyClick(form.get(), goTo ? Qt::Key_G : Qt::Key_F, Qt::ControlModifier);
            QCOMPARE(QApplication::focusWidget(), field);
            QCOMPARE(watch.focusIns, opening);
            QCOMPARE(watch.changesInside, 0);
            QTest::keyClicks(field, QStringLiteral("762"));
            QTest::keyClick(field, Qt::Key_Escape);
            memo()->setFocus();
        }
        QVERIFY(watch.changesAfter > 0);  // the watch does see the field's changes
        field->removeEventFilter(&watch);
    }

    // Turned from find to go-to and back with the bar open: each turn is a
    // focus move to the other field, straight from one to the other, which a
    // screen reader hears with the field's name (Qt's notice of a changed
    // name was not spoken).
    void turningTheBarMovesTheFocusToTheOtherField()
    {
        StartWith("1000");
        auto* find = form->findChild<QLineEdit*>(QStringLiteral("FindField"));
        auto* goTo = form->findChild<QLineEdit*>(QStringLiteral("GoToField"));
        QTest::keyClick(form.get(), Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(find, QStringLiteral("999"));
        QList<QWidget*> focused;
        auto watch = connect(qApp, &QApplication::focusChanged, this,
                             [&](QWidget*, QWidget* now) { focused << now; });
        QTest::keyClick(form.get(), Qt::Key_G, Qt::ControlModifier);
        QTest::keyClick(form.get(), Qt::Key_F, Qt::ControlModifier);
        disconnect(watch);
        QCOMPARE(focused, (QList<QWidget*>{goTo, find}));
        QCOMPARE(find->text(), QStringLiteral("999"));  // the digits sought are kept
        QVERIFY(goTo->isHidden());
        QCOMPARE(findBar()->Field(), find);
    }

    void goToGivesTheMemoTheFocusAtTheDecimal()
    {
        StartWith("1000");
        QTest::keyClick(form.get(), Qt::Key_G, Qt::ControlModifier);
        QTest::keyClicks(findBar()->Field(), "762");
        QTest::keyClick(findBar()->Field(), Qt::Key_Return);
        // After a jump the bar closes itself, unlike after a search, which leaves it open for the
        // next one.
        QVERIFY(findBar()->isHidden());
        QCOMPARE(QApplication::focusWidget(), memo());
        QCOMPARE(label("LabelStelle")->text(), QStringLiteral("Stelle ") + Grouped(762));
        // Typing there now selects from the decimal: Shift+Right takes decimal 762.
        QTest::keyClick(memo(), Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(selected(), QStringLiteral("9"));  // the first of the six nines at decimal 762
    }

    void placeLabelIsNeverCut_data()
    {
        QTest::addColumn<qsizetype>("first");
        QTest::addColumn<qsizetype>("last");
        // A selection near the end makes the longest text, with two large numbers and a count;
        // "one place" is the short form without a range.
        QTest::newRow("the issue's selection") << qsizetype(199990) << qsizetype(200000);
        QTest::newRow("every decimal") << qsizetype(1) << qsizetype(200000);
        QTest::newRow("one place") << qsizetype(199999) << qsizetype(199999);
    }
    void placeLabelIsNeverCut()
    {
        QFETCH(qsizetype, first);
        QFETCH(qsizetype, last);
        StartWith("200000");
        QVERIFY(label("LabelGeprueft")->isVisible());
        // The end is measured first: the caret goes to the last decimal, and one character further
        // is the end of the selection. Then the caret returns to the first decimal as the anchor.
        QVERIFY(memo()->GoToDecimal(last));
        const qsizetype end = memo()->CursorPosition() + 1;
        QVERIFY(memo()->GoToDecimal(first));
        if (last > first)
            memo()->SetCursorPosition(end, true);
        QLabel* place = label("LabelStelle");
        QVERIFY(place->isVisible());
        // The last three digits of the range have to be in the text, so the label's text itself
        // isn't shortened. The next check compares its drawn width with the label's, which shows
        // that nothing is cut off on the screen.
        QVERIFY2(place->text().contains(Grouped(last).right(3)), qPrintable(place->text()));
        QVERIFY2(place->fontMetrics().horizontalAdvance(place->text()) <= place->width(), qPrintable(place->text()));
        // A wide place may grow neither into Clear on its right nor into the check mark on its
        // left.
        QVERIFY(place->geometry().right() < button("ButtonMemoClear")->geometry().left());
        QVERIFY(place->geometry().left() > label("LabelGeprueft")->geometry().right());
    }

    void screenReadersFindEveryInputByName()
    {
        // Asks the accessible interface and not the widget, since this is what a screen reader is
        // told.
        auto named = [](QObject* object) { return QAccessible::queryAccessibleInterface(object)->text(QAccessible::Name); };
        auto role = [](QObject* object) { return int(QAccessible::queryAccessibleInterface(object)->role()); };
        // A line edit has no caption; its name has to come from the label beside it. The progress
        // bar and the memo have no such label and need a name of their own.
        QCOMPARE(named(edit()), QStringLiteral("Dezimalen (max. 6 500 000)"));
        QCOMPARE(named(memo()), QStringLiteral("Ausgabe"));
        QCOMPARE(named(form->findChild<QProgressBar*>("ProgressBarFortschritt")), QStringLiteral("Fortschritt"));
        QCOMPARE(named(button("ButtonStart")), QStringLiteral("Start"));
        QCOMPARE(named(button("ButtonMemoClear")), QStringLiteral("Clear"));
        QCOMPARE(role(form.get()), int(QAccessible::Window));
        // The status is a status bar named by its text, so that its changes are spoken.
        StartWith("100");
        QCOMPARE(role(status()), int(QAccessible::StatusBar));
        QCOMPARE(named(status()), status()->text());
        QTest::keyClick(form.get(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(named(findBar()->Field()), QStringLiteral("Suchen:"));
        // Digits that the 100 decimals don't contain, so the hint has a text to be named by.
        QTest::keyClicks(findBar()->Field(), "99999999");
        QTest::keyClick(findBar()->Field(), Qt::Key_Return);
        QLabel* findHint = form->findChild<QLabel*>("FindHint");
        QCOMPARE(role(findHint), int(QAccessible::StatusBar));
        QCOMPARE(named(findHint), QStringLiteral("nicht gefunden"));
    }

    // The digit field's text interface answers every query itself: Qt 6.4's own
    // looped for good when asked for the word at the end of the text.
    void digitFieldTextQueries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("boundary");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("at");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("from");
        const int word = QAccessible::WordBoundary, character = QAccessible::CharBoundary;
        const int line = QAccessible::LineBoundary, sentence = QAccessible::SentenceBoundary;
        // Offset 4 is behind the last digit. For a word this still means the word before it, from
        // 0; for a character it means none, with the start at 4.
        QTest::newRow("the word at the end, which hung the window") << "4000" << word << 4 << "4000" << "" << 0;
        QTest::newRow("the word at its start") << "4000" << word << 0 << "4000" << "" << 0;
        QTest::newRow("no character at the end") << "4000" << character << 4 << "" << "" << 4;
        QTest::newRow("the last character, read whole") << "4000" << character << 3 << "0" << "" << 3;
        QTest::newRow("the line is the field") << "4000" << line << 2 << "4000" << "" << 0;
        QTest::newRow("empty field, a word") << "" << word << 0 << "" << "" << 0;
        QTest::newRow("empty field, a line") << "" << line << 0 << "" << "" << 0;
        // The text between two words is a piece of its own: after "12ab" comes ", ", which starts
        // at 4, and only then "34" at 6.
        QTest::newRow("pasted text: a word") << "12ab, 34" << word << 1 << "12ab" << ", " << 0;
        QTest::newRow("pasted text: between words") << "12ab, 34" << word << 5 << ", " << "34" << 4;
        QTest::newRow("pasted text: the last word at the end") << "12ab, 34" << word << 8 << "34" << "" << 6;
        // The points in the text end no sentence for this field; one line of input is read as one.
        QTest::newRow("pasted text: one sentence") << "Pi ist 3,14. Ja" << sentence << 13 << "Pi ist 3,14. Ja" << ""
                                                   << 0;
    }
    void digitFieldTextQueries()
    {
        QFETCH(QString, text);
        QFETCH(int, boundary);
        QFETCH(int, offset);
        QFETCH(QString, at);
        QFETCH(QString, after);
        QFETCH(int, from);
        edit()->setText(text);
        QAccessibleTextInterface* field = QAccessible::queryAccessibleInterface(edit())->textInterface();
        QVERIFY(field);
        const auto type = static_cast<QAccessible::TextBoundaryType>(boundary);
        int start = -1, end = -1;
        // Fills start and end along with the text. They begin at -1, so a query that leaves them
        // alone can't match an expected start of 0.
        QCOMPARE(field->textAtOffset(offset, type, &start, &end), at);
        QCOMPARE(start, from);
        QCOMPARE(field->textAfterOffset(offset, type, &start, &end), after);
        // The promises of the text interface checked together; an empty answer means that none was
        // broken. The start is compared before, since the query for the text after the offset
        // overwrites it.
        QCOMPARE(testsupport::BrokenTextPromise(field), QString());
        // The field's one run of attributes: "4000" was read as "400" from an empty run.
        field->attributes(offset, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(0, int(text.size())));
    }

    void digitFieldCaretAndSelectionThroughItsInterface()
    {
        edit()->setText(QStringLiteral("6500000"));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit());
        QCOMPARE(accessible->role(), QAccessible::EditableText);
        QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("6500000"));
        QAccessibleTextInterface* field = accessible->textInterface();
        // From 1 up to but not including 3: in "6500000" these are the "5" and the "0" after it.
        field->setSelection(0, 1, 3);
        QCOMPARE(edit()->selectedText(), QStringLiteral("50"));
        int start = 0, end = 0;
        field->selection(0, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(1, 3));
        field->setCursorPosition(99);  // beyond the end: at the end
        QCOMPARE(field->cursorPosition(), 7);
        QCOMPARE(edit()->cursorPosition(), 7);
        // Placing the caret has to end the selection made above, as a click would.
        QCOMPARE(field->selectionCount(), 0);
        const QRect third = field->characterRect(2);
        QVERIFY(!third.isEmpty());
        // There and back: the middle of a character's rectangle must lead to the same character.
        // The rectangle is checked to have an area first, as an empty one has no middle to speak
        // of.
        QCOMPARE(field->offsetAtPoint(third.center()), 2);
        QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
        QVERIFY(editable);
        // The whole text is replaced through the editable interface, the way dictation or a
        // braille display would enter it.
        editable->replaceText(0, 7, QStringLiteral("1000"));
        QCOMPARE(edit()->text(), QStringLiteral("1000"));
    }

    // A screen reader hears how a run ended without the focus moving: the time
    // and the check mark, or the abort, through the window's notification.
    void theEndOfARunIsAnnounced_data()
    {
        QTest::addColumn<bool>("abort");
        QTest::newRow("finished") << false;
        QTest::newRow("aborted") << true;
    }
    void theEndOfARunIsAnnounced()
    {
        QFETCH(bool, abort);
        // 50 ms into a run of 2 000 000 decimals, which is long enough to be still going on.
        if (abort)
            QTimer::singleShot(50, form.get(), [this] { QTest::mouseClick(button("ButtonNotausstieg"), Qt::LeftButton); });
        StartWith(abort ? QStringLiteral("2000000") : QStringLiteral("1000"));
        const QString heard = LastAnnouncement(form.get());
        QVERIFY2(heard.contains(status()->text()), qPrintable(heard));
        QVERIFY(status()->text().startsWith(QStringLiteral("Rechenzeit = ")));
        // Both outcomes in one line: the check mark is heard exactly when the run was not aborted,
        // and the abort notice exactly when it was.
        QCOMPARE(heard.contains(QStringLiteral("\u2713 gepr\u00fcft")), !abort);
        QCOMPARE(heard.startsWith(QStringLiteral("Programm abgebrochen !")), abort);
        // The label's own text is the layout's.
        QVERIFY(!status()->text().contains(QStringLiteral("gepr\u00fcft")));
        auto* notification = form->findChild<QLabel*>(QStringLiteral("Announcement"));
        QVERIFY(notification);
        QCOMPARE(QAccessible::queryAccessibleInterface(notification)->role(), QAccessible::Notification);
        // The announcement travels as the accessible name of a label with the notification role,
        // so what was heard can be read back from there.
        QCOMPARE(QAccessible::queryAccessibleInterface(notification)->text(QAccessible::Name), heard);
        QVERIFY(notification->size().isEmpty());  // nothing drawn
    }

    void progressIsHeardEveryTenSecondsOfALongRun()
    {
        // No run and no real clock: the test hands over the elapsed seconds itself and needs no
        // waiting.
        StatusLineParts parts;
        QProgressBar& bar = parts.bar;
        StatusLine line = parts.Line();
        line.RunStarted();
        QCOMPARE(LastAnnouncement(&bar), QStringLiteral("Ich rechne ..."));
        struct Step {
            double elapsed, fraction;
            const char* heard;
        };
        // A new value a few times a second, heard only once ten seconds have passed since it was last heard.
        for (const Step& step : {Step{0.5, 0.01, "Ich rechne ..."}, Step{9.5, 0.2, "Ich rechne ..."},
                                 Step{10.0, 0.21, "21 % \u2013 noch 38 s"}, Step{15.0, 0.3, "21 % \u2013 noch 38 s"},
                                 Step{20.1, 0.4, "40 % \u2013 noch 31 s"}}) {
            line.ShowProgress(step.elapsed, step.fraction, RemainingTimeText(step.elapsed, step.fraction));
            QCOMPARE(LastAnnouncement(&bar), QString::fromUtf8(step.heard));
        }
    }

    // The run's clock starting again (after the short run that measures
    // binary splitting) must not freeze the bar at what it showed before.
    void progressGoesOnWhenTheRunsClockStartsAgain()
    {
        StatusLineParts parts;
        QProgressBar& bar = parts.bar;
        StatusLine line = parts.Line();
        line.RunStarted();
        // Five seconds gone with nothing done, as after the measuring run.
        line.ShowProgress(5.0, 0.0, RemainingTimeText(5.0, 0.0));
        QCOMPARE(bar.value(), 0);
        // The time is now less than at the call before. A bar that waits for the clock to pass its
        // last update would stand still until 5 s; it has to follow at once.
        line.ShowProgress(0.6, 0.2, RemainingTimeText(0.6, 0.2));
        QCOMPARE(bar.value(), bar.maximum() / 5);
        line.ShowProgress(1.2, 0.4, RemainingTimeText(1.2, 0.4));
        QCOMPARE(bar.value(), bar.maximum() * 2 / 5);
    }

    void longRegisterRunPointsToTheFasterMethodOnce()
    {
        StatusLineParts parts;
        QProgressBar& bar = parts.bar;
        StatusLine line = parts.Line();
        line.RunStarted();
        // 5 s for a twentieth of the work mean 100 s for the whole run, long enough for the hint
        // to be given.
        const MethodHint hint = FasterMethodHint(ComputationMethod::Registers, 5.0, 0.05, 2.0);
        QVERIFY(!hint.Empty());
        // Without a hint the bar shows percent and remaining time as usual.
        line.ShowProgress(4.0, 0.04, "noch 96 s", {});
        QCOMPARE(bar.text(), QStringLiteral("4 % \u2013 noch 96 s"));
        // The short form goes on the bar, the full sentence into its tooltip and to the screen
        // reader. It is heard at once, although the ten seconds between announcements are not
        // over.
        line.ShowProgress(5.0, 0.05, "noch 95 s", hint);
        QCOMPARE(bar.text(), QString::fromStdString(hint.brief));
        QCOMPARE(bar.toolTip(), QString::fromStdString(hint.sentence));
        QCOMPARE(LastAnnouncement(&bar), QString::fromStdString(hint.sentence));
        // The bar fits the hint.
        QVERIFY(bar.fontMetrics().horizontalAdvance(bar.text()) < 224);
        // Eleven seconds after the hint appeared. The same hint is still passed in, so the status
        // line itself has to remember that it was shown.
        line.ShowProgress(16.0, 0.16, "noch 84 s", hint);  // ten seconds on: the progress again, not the hint
        QCOMPARE(bar.text(), QStringLiteral("16 % \u2013 noch 84 s"));
        QCOMPARE(LastAnnouncement(&bar), QStringLiteral("16 % \u2013 noch 84 s"));
        line.RunEnded(QStringLiteral("Rechenzeit = 100,00 s"));
        // The advice belongs to the run that has ended and must not stay on the bar for the next.
        QVERIFY(bar.toolTip().isEmpty());
    }

    // The result at the caret computed again by Størmer's formula, whichever
    // method made it: the check's tooltip gains the outcome; a decimal changed
    // in the text since is a message naming its place, shown once the run has
    // ended (Start available again).
    void crossCheckBySecondFormula_data()
    {
        QTest::addColumn<bool>("splittingFirst");
        QTest::addColumn<int>("digits");
        QTest::addColumn<qint64>("edited");  // 0: the text as computed
        QTest::newRow("registers") << false << 5000 << qint64(0);
        QTest::newRow("splitting") << true << 20000 << qint64(0);
        QTest::newRow("one decimal") << true << 1 << qint64(0);
        QTest::newRow("a decimal changed in the middle") << false << 3000 << qint64(1234);
        QTest::newRow("the last decimal changed") << true << 3000 << qint64(3000);
    }
    void crossCheckBySecondFormula()
    {
        QFETCH(bool, splittingFirst);
        QFETCH(int, digits);
        QFETCH(qint64, edited);
        (splittingFirst ? form->Actions().splitting : form->Actions().registers)->trigger();
        StartWith(QString::number(digits));
        // The decimal at the place is selected by Shift+Right from it, and its size is checked so
        // that the place isn't between two groups.
        if (edited) {
            QVERIFY(memo()->GoToDecimal(edited));
            QTest::keyClick(memo(), Qt::Key_Right, Qt::ShiftModifier);
            QCOMPARE(memo()->SelectedText().size(), 1);
            const QChar was = memo()->SelectedText().at(0);
            // The next digit, with 9 going to 0, so the new one differs from the old whatever it
            // was.
            memo()->InsertText(QString(QChar(u'0' + (was.digitValue() + 1) % 10)));
        }
        // Taken after the edit: the check compares and reports, and must not put the right digit
        // back.
        const QString text = memo()->toPlainText();
        QVERIFY(form->Actions().crossCheck->isEnabled());
        // Stays false unless the callback runs and finds Start enabled, so a box shown while the
        // run still goes on is noticed.
        bool startAvailableAtTheMessage = false;
        ModalBoxCloser closer([&] { startAvailableAtTheMessage = button("ButtonStart")->isEnabled(); });
        form->Actions().crossCheck->trigger();
        QCOMPARE(memo()->toPlainText(), text);  // the result's text is left as it is
        const QString tip = label("LabelGeprueft")->toolTip();
        QVERIFY2(tip.contains(QStringLiteral("Gegenprobe mit der Formel von St\u00f8rmer")), qPrintable(tip));
        // Heard as a check: its verdict, not the run's status.
        const QString heard = LastAnnouncement(form.get());
        QVERIFY2(heard.startsWith(QStringLiteral("Gegenprobe mit der Formel von St\u00f8rmer: ")), qPrintable(heard));
        if (!edited) {
            QCOMPARE(closer.texts.size(), 0);
            QCOMPARE(label("LabelGeprueft")->text(), QStringLiteral("\u2713 gepr\u00fcft"));
            // One decimal is spoken of in the singular, several with their count.
            QVERIFY2(tip.contains(digits == 1 ? QStringLiteral("die Dezimale gleich")
                                              : QStringLiteral("alle %1 Dezimalen gleich").arg(Grouped(digits))),
                     qPrintable(tip));
            // The outcome is added behind the run's own certificate, which still opens the
            // tooltip.
            QVERIFY2(tip.startsWith(QStringLiteral("Alle ")) || tip.startsWith(QStringLiteral("Der")), qPrintable(tip));
        } else {
            QTRY_COMPARE(closer.texts.size(), 1);
            // The first place that differs must be the one edited. In the last row that is the
            // final decimal, so the comparison has to reach the end of the text.
            const QString where = QStringLiteral("ab Stelle %1 ab").arg(Grouped(edited));
            QVERIFY2(closer.texts[0].contains(where), qPrintable(closer.texts[0]));
            QVERIFY2(tip.contains(where), qPrintable(tip));
            // The mark beside the status changes as well, so the finding stays visible after the
            // box is closed.
            QCOMPARE(label("LabelGeprueft")->text(), QStringLiteral("\u2717 Abweichung"));
            QVERIFY(startAvailableAtTheMessage);
        }
        QVERIFY(button("ButtonStart")->isEnabled());
    }

    // A handler's error box speaks German throughout, its buttons included,
    // whether or not a translation of Qt is installed.
    void handlerErrorBoxIsGermanThroughout()
    {
        QStringList buttons;
        // The callback runs while the box is open, the one moment at which its buttons can be
        // read.
        ModalBoxCloser closer([&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                for (QAbstractButton* button : box->buttons())
                    buttons << button->text();
        });
        // An empty text can't be converted to a number, which is an easy way to an error inside
        // the handler.
        edit()->setText(QString());  // no digits: refused by the conversion, as a handler error
        button("ButtonStart")->click();
        QTRY_COMPARE(closer.texts.size(), 1);
        // Styles order the buttons of a box differently from one platform to the next; sorted, the
        // texts can be compared anywhere.
        buttons.sort();
        QCOMPARE(buttons, (QStringList{QStringLiteral("Abbrechen"), QStringLiteral("OK")}));
        QVERIFY(button("ButtonStart")->isEnabled());
    }

    void abortDuringACrossCheckKeepsTheResultAndItsCheck()
    {
        form->Actions().splitting->trigger();
        StartWith(QStringLiteral("300000"));
        const QString text = memo()->toPlainText();
        const QString tip = label("LabelGeprueft")->toolTip();
        // At the check's first round of pending events, before its first
        // task: a check of 300 000 decimals ends within 50 ms on 15 cores.
        QTimer::singleShot(0, form.get(), [this] { QTest::mouseClick(button("ButtonNotausstieg"), Qt::LeftButton); });
        form->Actions().crossCheck->trigger();
        QCOMPARE(memo()->toPlainText(), text);
        QCOMPARE(label("LabelGeprueft")->toolTip(), tip);
        QVERIFY(!label("LabelGeprueft")->isHidden());
        QVERIFY(LastAnnouncement(form.get()).startsWith(QStringLiteral("Programm abgebrochen !")));
        QVERIFY(button("ButtonStart")->isEnabled());
    }

    void leaveCheck_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("message");
        QTest::addColumn<bool>("focusStays");
        // Text that is no number gives a message and keeps the focus. A number above the maximum
        // keeps the focus too, but silently. A negative one may leave and is refused only by
        // Start.
        QTest::newRow("letters") << "abc" << true << true;
        QTest::newRow("empty") << "" << true << true;
        QTest::newRow("above maximum") << "7000000" << false << true;  // refocused without a word
        QTest::newRow("maximum") << "6500000" << false << false;
        QTest::newRow("negative") << "-12" << false << false;
    }
    void leaveCheck()
    {
        QFETCH(QString, text);
        QFETCH(bool, message);
        QFETCH(bool, focusStays);
        ModalBoxCloser closer;
        edit()->setFocus();
        edit()->setText(text);
        QTest::keyClick(edit(), Qt::Key_Tab);
        QTRY_COMPARE(closer.texts.size(), message ? 1 : 0);
        // For rows that expect no message the check above passes at once. The 30 ms are several
        // passes of the closer, so a box that comes late, or a second one, would be counted below.
        QTest::qWait(30);
        QCOMPARE(closer.texts.size(), message ? 1 : 0);  // one message per leave, never a loop
        if (message)
            QCOMPARE(closer.texts[0], QStringLiteral("EingabeFehler !"));
        // Compared as a truth value, because where the focus goes when it leaves is not this
        // test's concern.
        QTRY_COMPARE(QApplication::focusWidget() == edit(), focusStays);
    }
};

// Gives the program its main(), with the QApplication that the windows need. moc's code for the
// class is included after it, since the class is declared in this source file and not in a header.
QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
