// The digits' statistics of one result: a bar chart, a table and Pearson's test.
#pragma once

#include "DigitStatistics.h"

#include <QDialog>

class QTableWidget;

namespace uMachinPiRegister {

// The bars of the ten counts, each against the expected tenth (a line across).
class DigitBarChart : public QWidget {
    Q_OBJECT

public:
    explicit DigitBarChart(const DigitCounts& counts, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {420, 180}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DigitCounts counts_;
};

class DigitStatisticsDialog : public QDialog {
    Q_OBJECT

public:
    DigitStatisticsDialog(const DigitCounts& counts, QWidget* parent = nullptr);
    QTableWidget* Table() const { return table_; }
    // "χ² = 5,51 bei 9 Freiheitsgraden, p = 0,79": the summary below the table.
    QString SummaryText() const { return summary_; }

protected:
    bool event(QEvent* event) override;

private:
    QTableWidget* table_ = nullptr;
    QString summary_;
    bool firstRowShown_ = false;
};

}  // namespace uMachinPiRegister
