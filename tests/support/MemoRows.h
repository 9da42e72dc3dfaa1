// What the memo tests build and read: decimals as a result shows them, and the rows they wrap into.
#pragma once

#include <QString>
#include <QStringList>

namespace testsupport {

// Groups of twelve digits with a blank between, each group different.
inline QString Groups(int groups)
{
    QStringList parts;
    for (int i = 0; i < groups; ++i)
        parts << QStringLiteral("%1").arg(100000000000LL + i, 12, 10, QLatin1Char('0'));
    return parts.join(QLatin1Char(' '));
}

// Every row as text, the lay-out in one list; for the memo and for its model.
template <typename Rowed>
QStringList Rows(const Rowed& rowed)
{
    QStringList rows;
    for (qsizetype row = 0; row < rowed.RowCount(); ++row)
        rows << rowed.RowText(row);
    return rows;
}

}  // namespace testsupport
