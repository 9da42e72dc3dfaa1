// The output memo: a plain-text editor that stays fast with lines of millions of characters.
#include "DigitMemo.h"

#include <QMimeData>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace uMachinPiRegister {

namespace {

// userState of a block that continues the line of the block before it.
constexpr int SoftBreakState = 1;

}  // namespace

std::vector<qsizetype> SoftRowBreaks(QStringView line, int columns)
{
    std::vector<qsizetype> breaks;
    columns = std::max(columns, 1);
    qsizetype start = 0;
    while (line.size() - start > columns) {
        qsizetype end = start + columns;  // first character that no longer fits
        qsizetype next;
        if (line[end] == QLatin1Char(' ')) {
            next = end + 1;
        } else {
            qsizetype blank = line.lastIndexOf(QLatin1Char(' '), end - 1);
            next = blank >= start ? blank + 1 : end;
        }
        if (next >= line.size())
            break;
        breaks.push_back(next);
        start = next;
    }
    return breaks;
}

DigitMemo::DigitMemo(QWidget* parent) : QPlainTextEdit(parent)
{
}

int DigitMemo::ColumnsPerRow() const
{
    // Reserve the vertical scroll bar's width: a long result shows it, and the
    // rows must not rewrap when it appears.
    const int scrollBarWidth = verticalScrollBar()->isVisible() ? 0 : style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const qreal usable = viewport()->width() - scrollBarWidth - 2 * document()->documentMargin() - cursorWidth();
    const qreal advance = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    return std::max(1, static_cast<int>(usable / advance));
}

void DigitMemo::AppendLines(const QString& text)
{
    const int columns = ColumnsPerRow();
    QString rows;
    rows.reserve(text.size() + text.size() / std::max(columns, 1) + 16);
    std::vector<bool> soft;  // per new block: continues the line before it
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        qsizetype start = 0;
        for (qsizetype next : SoftRowBreaks(line, columns)) {
            rows += line.mid(start, next - start);
            rows += QLatin1Char('\n');
            soft.push_back(start != 0);
            start = next;
        }
        rows += line.mid(start);
        rows += QLatin1Char('\n');
        soft.push_back(start != 0);
    }
    rows.chop(1);

    const int firstNewBlock = document()->isEmpty() ? 0 : document()->blockCount();
    appendPlainText(rows);
    QTextBlock block = document()->findBlockByNumber(firstNewBlock);
    for (bool continues : soft) {
        if (!block.isValid())
            break;
        block.setUserState(continues ? SoftBreakState : -1);
        block = block.next();
    }
}

QString DigitMemo::LogicalText(int from, int to) const
{
    QString text;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        if (block.position() > from && block.userState() != SoftBreakState)
            text += QLatin1Char('\n');
        const int blockStart = block.position();
        const int begin = std::max(from - blockStart, 0);
        const int end = std::min(to - blockStart, block.length() - 1);
        if (end > begin)
            text += block.text().mid(begin, end - begin);
    }
    return text;
}

QString DigitMemo::LogicalText() const
{
    return LogicalText(0, document()->characterCount() - 1);
}

QMimeData* DigitMemo::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(LogicalText(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

}  // namespace uMachinPiRegister
