// How the window words a decimal place, from the longest form to the shortest.
#pragma once

#include "DigitMemoDecimals.h"

#include <QStringList>

namespace uMachinPiRegister {

// "Stelle 1.234.567" for one decimal; for a selection "Stelle 13 – 24 (12
// Dezimalen)", then without the count, without the blanks around the dash,
// and without the word: the place label shows the longest that fits.  The
// counts are grouped as the elapsed time is.  No texts where no decimal is.
QStringList DecimalPlaceTexts(const DecimalPlace& place);

}  // namespace uMachinPiRegister
