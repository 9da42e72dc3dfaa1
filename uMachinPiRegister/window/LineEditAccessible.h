// What assistive technology sees of the window's one-line fields (the digit
// field, the find bar's): an editable text whose every query is answered here.
#pragma once

namespace uMachinPiRegister {

// Makes Qt's accessibility ask LineEditAccessible about every QLineEdit; once is enough.
// (Qt 6.4's own interface loops for good when asked for the word at the end of the text.)
void InstallLineEditAccessible();

}  // namespace uMachinPiRegister
