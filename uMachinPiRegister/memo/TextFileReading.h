// A text file read whole for the memo, or the reason it cannot be.
#pragma once

#include <QString>

namespace uMachinPiRegister {

// The largest file the memo opens: 100 MB, some fifteen results of the
// largest count, which the memo still lays out in a second.
inline constexpr qint64 LargestOpenedFileBytes = 100LL * 1000 * 1000;

struct TextFileContent {
    QString text;     // as the file holds it, its line ends not yet normalized
    QString problem;  // why it cannot be opened, in German; empty where it was read
};

// The file's text, UTF-8 (ASCII included, a byte order mark dropped).  A
// file larger than `largest`, an empty one, one with a NUL byte (binary), one that is not
// UTF-8, one that cannot be opened or read to its end (gone or shortened
// meanwhile) gives its problem and no text.  On any thread.
TextFileContent ReadTextFile(const QString& path, qint64 largest = LargestOpenedFileBytes);

}  // namespace uMachinPiRegister
