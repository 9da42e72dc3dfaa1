// Output memo timings with a result of 6 500 000 decimals: append, repaint, scroll, copy.
#include "DigitMemo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <cstdio>
#include <cstdlib>

namespace {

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

template <typename Append>
void Measure(const char* name, QPlainTextEdit& memo, const QString& text, Append append)
{
    memo.resize(1058, 694);
    memo.setFont(QFont(QStringLiteral("Courier New")));
    memo.show();
    QElapsedTimer timer;
    timer.start();
    append(text);
    QCoreApplication::processEvents();
    const qint64 appendMs = timer.restart();
    memo.grab();
    const qint64 paintMs = timer.restart();
    for (int i = 1; i <= 10; ++i) {
        memo.verticalScrollBar()->setValue(memo.verticalScrollBar()->maximum() * i / 10);
        memo.grab();
    }
    const qint64 scrollMs = timer.restart() / 10;
    std::printf("%-28s append %6lld ms   repaint %5lld ms   scroll+repaint %5lld ms\n", name,
                static_cast<long long>(appendMs), static_cast<long long>(paintMs), static_cast<long long>(scrollMs));
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int digits = argc > 1 ? std::atoi(argv[1]) : 6500000;
    const QString text = ResultLikeText(digits);
    {
        uMachinPiRegister::DigitMemo memo;
        Measure("DigitMemo (row blocks)", memo, text, [&](const QString& t) { memo.AppendLines(t); });
        QElapsedTimer timer;
        timer.start();
        const qsizetype size = memo.LogicalText().size();
        std::printf("%-28s read back %lld characters in %lld ms\n", "", static_cast<long long>(size),
                    static_cast<long long>(timer.elapsed()));
    }
    {
        QPlainTextEdit plain;
        Measure("QPlainTextEdit (one block)", plain, text, [&](const QString& t) { plain.appendPlainText(t); });
    }
    return 0;
}
