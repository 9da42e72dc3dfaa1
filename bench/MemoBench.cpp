// Output memo timings with three results in it: append, repaint, resize, scroll; DigitMemo beside QPlainTextEdit;
// then find, go-to and the caret's decimal place with three results of the largest count.
//
//   memo_bench [digits ...] [--no-plain] [--viewer-only]
//   memo_bench --unbroken=CHARACTERS   text without line breaks: paste, find, scroll, wrap, undo
//
// DigitMemo/UTF-8 appends the way the window does: from the run control's
// UTF-8 text with a CR LF, converted on the way.
//
// Every step ends with a full repaint (grab), so the figures include layout and painting.
#include "DecimalPlaceText.h"
#include "DigitMemo.h"
#include "TestSupport.h"
#include "TextFileReading.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A result as the run control appends it: "3," and the decimals in groups of twelve.
QString ResultLikeText(int digits)
{
    QString text = QStringLiteral("3,\n");
    text.reserve(digits + digits / 12 + 8);
    for (int i = 0; i < digits; i += 12) {
        if (i > 0)
            text += QLatin1Char(' ');
        text += QStringLiteral("141592653589").left(std::min(12, digits - i));
    }
    return text;
}

// Decimals that look like π's to a search: a fixed pseudo-random digit sequence.
QString RandomResultText(int digits, unsigned seed)
{
    QString text = QStringLiteral("3,\n");
    text.reserve(digits + digits / 12 + 8);
    std::uint64_t state = seed;
    for (int i = 0; i < digits; ++i) {
        if (i > 0 && i % 12 == 0)
            text += QLatin1Char(' ');
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        text += QChar(u'0' + static_cast<char16_t>((state >> 33) % 10));
    }
    return text;
}

// The slowest of `repeats` calls, in milliseconds.
template <typename Step>
double SlowestMs(int repeats, Step step)
{
    double slowest = 0;
    QElapsedTimer timer;
    for (int i = 0; i < repeats; ++i) {
        timer.start();
        step();
        slowest = std::max(slowest, timer.nsecsElapsed() / 1e6);
    }
    return slowest;
}

void MeasureViewer(int digits)
{
    uMachinPiRegister::DigitMemo memo;
    memo.resize(1058, 694);
    memo.show();
    for (unsigned seed : {1u, 2u, 3u})
        memo.AppendLines(RandomResultText(digits, seed));
    QCoreApplication::processEvents();
    std::printf("\nthree results of %d decimals: slowest of 5 steps, milliseconds (a step includes its repaint)\n",
                digits);
    auto find = [&](const char* digitsSought, bool backwards) {
        memo.SetCursorPosition(0);
        const QString pattern = QString::fromLatin1(digitsSought);
        return SlowestMs(5, [&] {
            memo.FindDecimals(pattern, backwards);
            memo.grab();
        });
    };
    std::printf("  find \"999999\" forwards              %8.1f\n", find("999999", false));
    std::printf("  find \"999999\" backwards             %8.1f\n", find("999999", true));
    // Twenty digits that do not occur: a whole pass over the text, round the end to the start.
    std::printf("  find 20 digits, none there          %8.1f\n", find("01234567890123456789", false));
    std::printf("  find 20 digits, none, backwards     %8.1f\n", find("01234567890123456789", true));
    std::printf("  find a self-overlapping 12 digits   %8.1f\n", find("111111111112", false));
    {
        const QString& all = memo.toPlainText();
        const QString none = QStringLiteral("01234567890123456789");
        std::printf("  the search alone, 20 digits, none   %8.1f forwards %8.1f backwards\n",
                    SlowestMs(5, [&] { uMachinPiRegister::FindDecimals(all, none, 0, false); }),
                    SlowestMs(5, [&] { uMachinPiRegister::FindDecimals(all, none, 0, true); }));
    }
    std::printf("  a repaint alone                     %8.1f\n", SlowestMs(5, [&] { memo.grab(); }));
    const qsizetype end = memo.toPlainText().size();
    std::printf("  go to the last decimal              %8.1f\n", SlowestMs(5, [&] {
                    memo.SetCursorPosition(end);
                    memo.GoToDecimal(digits);
                    memo.grab();
                }));
    std::printf("  go to the first decimal             %8.1f\n", SlowestMs(5, [&] {
                    memo.SetCursorPosition(end);
                    memo.GoToDecimal(1);
                    memo.grab();
                }));
    // The place of a caret jumping from the start to the end of the last result, counted afresh.
    std::printf("  place text after a jump to the end  %8.1f\n", SlowestMs(5, [&] {
                    memo.SetCursorPosition(end - digits - digits / 12);
                    DecimalPlaceTexts(memo.CurrentDecimalPlace());
                    memo.SetCursorPosition(end);
                    DecimalPlaceTexts(memo.CurrentDecimalPlace());
                }));
    std::printf("  place text, caret one to the left   %8.3f\n", SlowestMs(5, [&] {
                    memo.SetCursorPosition(memo.CursorPosition() - 1);
                    DecimalPlaceTexts(memo.CurrentDecimalPlace());
                }));
    std::fflush(stdout);
}

// Text the way digit files come from elsewhere: "3." and one line of digits without blanks.
QString UnbrokenDigits(qsizetype characters)
{
    QString text = QStringLiteral("3.");
    text.reserve(characters);
    std::uint64_t state = 7;
    while (text.size() < characters) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        text += QChar(u'0' + static_cast<char16_t>((state >> 33) % 10));
    }
    return text;
}

// Printable ASCII at random, blanks among them now and then.
QString RandomPrintable(qsizetype characters)
{
    QString text;
    text.reserve(characters);
    std::uint64_t state = 11;
    for (qsizetype i = 0; i < characters; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        text += QChar(static_cast<char16_t>(0x20 + (state >> 33) % 95));
    }
    return text;
}

// The memo shown at its size in the window.
void ShowAtWindowSize(uMachinPiRegister::DigitMemo& memo)
{
    memo.resize(1058, 694);
    memo.show();
    QCoreApplication::processEvents();
}

// Text without line breaks pasted, found in, scrolled and wrapped anew.
void MeasureUnbroken(qsizetype characters)
{
    std::printf("\ntext of %lld characters on one line; milliseconds, each step with a full repaint\n",
                static_cast<long long>(characters));
    std::printf("%-22s %9s %9s %9s %9s %9s %9s\n", "text", "paste", "find end", "no hit", "scroll", "wrap", "undo");
    const struct {
        const char* name;
        QString text;
    } rows[] = {{"digits, no blanks", UnbrokenDigits(characters)}, {"random printable", RandomPrintable(characters)}};
    for (const auto& row : rows) {
        uMachinPiRegister::DigitMemo memo;
        ShowAtWindowSize(memo);
        QElapsedTimer timer;
        timer.start();
        memo.InsertText(row.text);
        QCoreApplication::processEvents();
        memo.grab();
        const double pasteMs = timer.nsecsElapsed() / 1e6;
        // The last six digits of the text, sought from its start.
        QString tail;
        for (qsizetype i = row.text.size() - 1; i >= 0 && tail.size() < 6; --i)
            if (row.text[i].isDigit())
                tail.prepend(row.text[i]);
        memo.SetCursorPosition(0);
        const double findMs = SlowestMs(1, [&] {
            memo.FindDecimals(tail, false);
            memo.grab();
        });
        // A whole pass: digits that are not there, round the end to the start.
        const double passMs = SlowestMs(1, [&] {
            memo.FindDecimals(QStringLiteral("01234567890123456789"), false);
            memo.grab();
        });
        QScrollBar* bar = memo.verticalScrollBar();
        const double scrollMs = SlowestMs(1, [&] {
            for (int position : {10, 5, 0, 3, 9})
                bar->setValue(bar->maximum() * position / 10);
            memo.grab();
        }) / 5;
        const double wrapMs = SlowestMs(1, [&] {
            memo.resize(700, 694);
            QCoreApplication::processEvents();
            memo.grab();
        });
        const double undoMs = SlowestMs(1, [&] {
            memo.undo();
            QCoreApplication::processEvents();
            memo.grab();
        });
        std::printf("%-22s %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f\n", row.name, pasteMs, findMs, passMs, scrollMs, wrapMs,
                    undoMs);
        std::fflush(stdout);
    }
    // Opened as the window opens a file: read and laid out on another thread, appended on the window's.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("digits.txt"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(UnbrokenDigits(characters).toLatin1()) != characters) {
            std::printf("open: the file could not be written\n");
            return;
        }
    }
    uMachinPiRegister::DigitMemo memo;
    ShowAtWindowSize(memo);
    QElapsedTimer timer;
    timer.start();
    uMachinPiRegister::TextFileContent content = uMachinPiRegister::ReadTextFile(path);
    const double readMs = timer.nsecsElapsed() / 1e6;
    timer.start();
    uMachinPiRegister::LaidOutLines lines =
        uMachinPiRegister::LayOutLinesApart(std::move(content.text), memo.ColumnsPerRow());
    const double layoutMs = timer.nsecsElapsed() / 1e6;
    timer.start();
    memo.AppendOpened(std::move(lines));
    QCoreApplication::processEvents();
    memo.grab();
    const double appendMs = timer.nsecsElapsed() / 1e6;
    std::printf("open the digits as a file: read %.1f, lay out %.1f (both on another thread), append and show %.1f "
                "(the window's thread)\n",
                readMs, layoutMs, appendMs);
}

struct Figures {
    double appendMs = 0;  // the slowest of the three appends
    double repaintMs = 0;
    double resizeMs = 0;
    double scrollMs = 0;  // the slowest of the jumps
    double megabytes = 0;
};

template <typename Memo, typename Append>
Figures Measure(Memo& memo, const QString& text, Append append)
{
    const double residentBefore = ResidentMegabytes();
    memo.resize(1058, 694);
    memo.setFont(QFont(QStringLiteral("Courier New")));
    memo.show();
    QCoreApplication::processEvents();
    Figures figures;
    QElapsedTimer timer;
    for (int i = 0; i < 3; ++i) {
        timer.start();
        append(text);
        QCoreApplication::processEvents();
        memo.grab();
        figures.appendMs = std::max(figures.appendMs, timer.nsecsElapsed() / 1e6);
    }
    figures.megabytes = ResidentMegabytes() - residentBefore;
    timer.start();
    memo.grab();
    figures.repaintMs = timer.nsecsElapsed() / 1e6;

    QScrollBar* bar = memo.verticalScrollBar();
    for (int position : {10, 5, 0, 3, 9, 1, 7})
        for (bool end : {false, true}) {
            timer.start();
            bar->setValue(end ? bar->maximum() : bar->maximum() * position / 10);
            memo.grab();
            figures.scrollMs = std::max(figures.scrollMs, timer.nsecsElapsed() / 1e6);
        }
    for (int width : {858, 1058, 700}) {
        timer.start();
        memo.resize(width, 694);
        QCoreApplication::processEvents();
        memo.grab();
        figures.resizeMs = std::max(figures.resizeMs, timer.nsecsElapsed() / 1e6);
    }
    return figures;
}

void Print(const char* name, int digits, const Figures& f, double textMegabytes)
{
    std::printf("%-15s %9d   %9.1f %9.1f %9.1f %9.1f   %7.0f MB (text %4.0f MB)\n", name, digits, f.appendMs,
                f.repaintMs, f.resizeMs, f.scrollMs, f.megabytes, textMegabytes);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
#ifdef __GLIBC__
    // As the program does: blocks of a megabyte and more go back to the system when freed.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    QApplication app(argc, argv);
    std::vector<int> counts;
    bool plain = true;
    bool viewerOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-plain") == 0)
            plain = false;
        else if (std::strcmp(argv[i], "--viewer-only") == 0)
            viewerOnly = true;
        else if (std::strncmp(argv[i], "--", 2) != 0)
            counts.push_back(std::atoi(argv[i]));
    }
    qsizetype unbroken = 0;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--unbroken=", 11) == 0)
            unbroken = std::atoll(argv[i] + 11);
    if (unbroken > 0) {
        MeasureUnbroken(unbroken);
        return 0;
    }
    if (counts.empty())
        counts = {100000, 1000000, 6500000};
    if (viewerOnly) {
        MeasureViewer(*std::max_element(counts.begin(), counts.end()));
        return 0;
    }
    std::printf("three results of D decimals; milliseconds, each step with a full repaint\n");
    std::printf("%-15s %9s   %9s %9s %9s %9s   %s\n", "memo", "D", "append", "repaint", "resize", "scroll",
                "resident growth");
    for (int digits : counts) {
        const QString text = ResultLikeText(digits);
        const double textMegabytes = 3.0 * static_cast<double>(text.size()) * 2 / (1024.0 * 1024.0);
        {
            uMachinPiRegister::DigitMemo memo;
            Print("DigitMemo", digits, Measure(memo, text, [&](const QString& t) { memo.AppendLines(t); }),
                  textMegabytes);
        }
        {
            // As the window appends a result: the run control's UTF-8 text with its CR LF.
            const std::string result = text.toStdString().replace(2, 1, "\r\n");
            uMachinPiRegister::DigitMemo memo;
            Print("DigitMemo/UTF-8", digits,
                  Measure(memo, text, [&](const QString&) { memo.AppendLines(QString::fromStdString(result)); }),
                  textMegabytes);
        }
        if (plain) {
            QPlainTextEdit memo;
            memo.setUndoRedoEnabled(false);
            Print("QPlainTextEdit", digits,
                  Measure(memo, text, [&](const QString& t) { memo.appendPlainText(t); }), textMegabytes);
        }
    }
    MeasureViewer(*std::max_element(counts.begin(), counts.end()));
    return 0;
}
