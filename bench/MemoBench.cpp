// Output memo timings with three results in it: append, repaint, resize, scroll; DigitMemo beside QPlainTextEdit.
//
//   memo_bench [digits ...] [--no-plain]
//
// DigitMemo/UTF-8 appends the way the window does: from the run control's
// UTF-8 text with a CR LF, converted on the way.
//
// Every step ends with a full repaint (grab), so the figures include layout and painting.
#include "DigitMemo.h"
#include "TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif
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
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-plain") == 0)
            plain = false;
        else
            counts.push_back(std::atoi(argv[i]));
    }
    if (counts.empty())
        counts = {100000, 1000000, 6500000};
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
    return 0;
}
