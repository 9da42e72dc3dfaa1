// The text area's text to a file, whole or not at all.
#pragma once

#include <QString>

namespace uMachinPiRegister {

// The text as UTF-8 with the platform's line ends (CR LF on Windows, LF
// elsewhere) into `path`, through a temporary file that replaces it only once
// it is complete: a failed write leaves what was there.  On failure returns
// false with the reason in `error`.
bool SaveText(const QString& path, const QString& text, QString& error);

// "pi-1000000.txt" for a result of 1 000 000 decimals, "pi.txt" for none.
QString DefaultSaveName(qsizetype decimals);

}  // namespace uMachinPiRegister
