// The digits' statistics of one result: a bar chart, a table and Pearson's test.
#include "DigitStatisticsDialog.h"

#include "DigitMemoDecimals.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace uMachinPiRegister {

namespace {

QLocale NumberLocale()
{
    // The program's numbers are German, whatever locale the machine has.
    return QLocale(QLocale::German, QLocale::Germany);
}

}  // namespace

DigitBarChart::DigitBarChart(const DigitCounts& counts, QWidget* parent) : QWidget(parent), counts_(counts)
{
    setMinimumSize(300, 140);
    // The table beside it says the same in words.
    setAccessibleName(QStringLiteral("Balkendiagramm der Ziffernhäufigkeiten"));
}

void DigitBarChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.base());
    if (counts_.total == 0)
        return;
    const QFontMetrics metrics(font());
    const int labelHeight = metrics.height() + 4;
    const QRect plot = rect().adjusted(8, 8, -8, -labelHeight);
    const std::int64_t highest = *std::max_element(counts_.count.begin(), counts_.count.end());
    const double expected = static_cast<double>(counts_.total) / 10;
    // Bars from zero would all look alike: the scale starts below the lowest count.
    const std::int64_t lowest = *std::min_element(counts_.count.begin(), counts_.count.end());
    const double floor = std::max(0.0, std::min<double>(lowest, expected) - 0.2 * (highest - std::min<double>(lowest, expected)) - 1);
    const double span = std::max(1.0, static_cast<double>(highest) - floor);
    const int slot = plot.width() / 10;
    for (int digit = 0; digit < 10; ++digit) {
        const double share = (static_cast<double>(counts_.count[static_cast<std::size_t>(digit)]) - floor) / span;
        const int height = static_cast<int>(share * plot.height());
        const QRect bar(plot.left() + digit * slot + slot / 5, plot.bottom() - height, slot * 3 / 5, height);
        painter.fillRect(bar, colours.highlight());
        painter.setPen(colours.text().color());
        painter.drawText(QRect(plot.left() + digit * slot, plot.bottom() + 2, slot, labelHeight),
                         Qt::AlignHCenter | Qt::AlignTop, QString::number(digit));
    }
    const int expectedY = plot.bottom() - static_cast<int>((expected - floor) / span * plot.height());
    painter.setPen(QPen(colours.text().color(), 1, Qt::DashLine));
    painter.drawLine(plot.left(), expectedY, plot.right(), expectedY);
}

DigitStatisticsDialog::DigitStatisticsDialog(const DigitCounts& counts, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Ziffernstatistik"));
    const QLocale locale = NumberLocale();
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Häufigkeit der Ziffern unter den %1 Dezimalen des Ergebnisses "
                                              "(die gestrichelte Linie: ein Zehntel)")
                                   .arg(CountText(counts.total)),
                               this);
    heading->setWordWrap(true);
    layout->addWidget(heading);
    layout->addWidget(new DigitBarChart(counts, this), 1);

    // The digit is each row's header, so that a screen reader names the row
    // and, as the column changes, the column's name with each number.
    table_ = new QTableWidget(10, 3, this);
    table_->setObjectName(QStringLiteral("DigitTable"));
    table_->setAccessibleName(QStringLiteral("Ziffernhäufigkeiten"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Anzahl"), QStringLiteral("Anteil"), QStringLiteral("Abweichung")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const double expected = static_cast<double>(counts.total) / 10;
    for (int digit = 0; digit < 10; ++digit) {
        auto* header = new QTableWidgetItem(QStringLiteral("Ziffer %1").arg(digit));
        header->setTextAlignment(Qt::AlignCenter);
        table_->setVerticalHeaderItem(digit, header);
        const std::int64_t n = counts.count[static_cast<std::size_t>(digit)];
        const double share = counts.total > 0 ? 100.0 * static_cast<double>(n) / static_cast<double>(counts.total) : 0;
        const double deviation = static_cast<double>(n) - expected;
        const QString cells[] = {CountText(n), locale.toString(share, 'f', 3) + QStringLiteral(" %"),
                                 (deviation > 0 ? QStringLiteral("+") : QString()) + locale.toString(deviation, 'f', 1)};
        for (int column = 0; column < 3; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // What a screen reader reads of the cell: Orca 43 reads a row's
            // cells by their texts alone, neither the row's header nor the
            // columns' names ("116. 11,600 %. +16,0."), so each cell says
            // what its number is, the first one its digit too.
            const QString named = table_->horizontalHeaderItem(column)->text() + QLatin1Char(' ') + cells[column];
            item->setData(Qt::AccessibleTextRole,
                          column == 0 ? header->text() + QStringLiteral(", ") + named : named);
            table_->setItem(digit, column, item);
        }
    }
    table_->resizeColumnsToContents();
    table_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table_, 1);

    const double chi2 = ChiSquare(counts);
    summary_ = counts.total == 0 ? QStringLiteral("Keine Dezimalen.")
                                 : QStringLiteral("\u03c7\u00b2 = %1 bei 9 Freiheitsgraden, p = %2")
                                       .arg(locale.toString(chi2, 'f', 2), locale.toString(ChiSquarePValue9(chi2), 'f', 3));
    auto* summary = new QLabel(summary_, this);
    summary->setObjectName(QStringLiteral("ChiSquare"));
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    summary->setToolTip(QStringLiteral("Pearsons Test auf gleich häufige Ziffern: ein kleines p (unter 0,05) "
                                       "spräche gegen gleich häufige Ziffern."));
    layout->addWidget(summary);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Qt's own word for the button is English where no translation of Qt is installed.
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Schließen"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(480, 560);
    // Opened, the table has the focus on its first row: a screen reader reads
    // the digit 0's counts at once, not only how large the table is.
    table_->setCurrentCell(0, 0);
    table_->setFocus(Qt::OtherFocusReason);
}

bool DigitStatisticsDialog::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    // The first cell made current again once the dialog is the active window
    // and its table has the focus: the cell's focus event is what a screen
    // reader reads a row by.  Sent before, it was dropped as not for the
    // active window, and Orca said only "table with 10 rows 3 columns".
    if (event->type() == QEvent::WindowActivate && !firstRowShown_) {
        firstRowShown_ = true;
        QTimer::singleShot(0, this, [this] {
            const int column = std::max(table_->currentColumn(), 0);
            table_->setCurrentCell(-1, -1);
            table_->setCurrentCell(0, column);
        });
    }
    return handled;
}

}  // namespace uMachinPiRegister
