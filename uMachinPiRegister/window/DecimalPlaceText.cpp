// How the window words a decimal place, from the longest form to the shortest.
#include "DecimalPlaceText.h"

namespace uMachinPiRegister {

QStringList DecimalPlaceTexts(const DecimalPlace& place)
{
    if (place.Count() == 0)
        return {};
    const QString first = CountText(place.First);
    if (place.Count() == 1)
        return {QStringLiteral("Stelle ") + first, first};
    const QString last = CountText(place.Last);
    const QString span = first + QStringLiteral("\u2013") + last;
    return {QStringLiteral("Stelle %1 \u2013 %2 (%3 Dezimalen)").arg(first, last, CountText(place.Count())),
            QStringLiteral("Stelle %1 \u2013 %2").arg(first, last), QStringLiteral("Stelle ") + span, span};
}

}  // namespace uMachinPiRegister
