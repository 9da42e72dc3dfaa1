// What assistive technology sees of the memo: an editable text with caret, selection and geometry.
#pragma once

namespace uMachinPiRegister {

// Makes Qt's accessibility ask DigitMemoAccessible about every DigitMemo; once is enough.
void InstallDigitMemoAccessible();

}  // namespace uMachinPiRegister
