# The memo's text, rows and edit history: Qt Core only, testable without a widget.
add_library(uMachinPiRegister_memo_model STATIC DigitMemoModel.cpp DigitMemoModel.h
  DigitMemoHistory.cpp DigitMemoHistory.h DigitMemoDecimals.cpp DigitMemoDecimals.h
  DigitMemoEditor.cpp DigitMemoEditor.h DigitStatistics.cpp DigitStatistics.h)
target_include_directories(uMachinPiRegister_memo_model PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(uMachinPiRegister_memo_model PUBLIC uLazRegisterArithDyn Qt6::Core)

set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTOUIC ON)
add_library(uMachinPiRegister_window STATIC TForm1.cpp TForm1.h TForm1.ui DigitMemo.cpp DigitMemo.h
  DigitMemoAccessible.cpp DigitMemoAccessible.h DigitFindBar.cpp DigitFindBar.h WindowColours.cpp WindowColours.h
  WindowAccessibility.cpp WindowAccessibility.h DigitStatisticsDialog.cpp DigitStatisticsDialog.h SaveText.cpp SaveText.h)
target_include_directories(uMachinPiRegister_window PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(uMachinPiRegister_window PUBLIC QT_NO_CONTEXTLESS_CONNECT
  PRIVATE MACHINPI_VERSION="${PROJECT_VERSION}")
target_link_libraries(uMachinPiRegister_window PUBLIC uMachinPiRegister_core uMachinPiRegister_memo_model
  Qt6::Widgets)
