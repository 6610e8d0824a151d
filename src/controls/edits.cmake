# The numeric edit, the date and time edits and the file-open dialog. The value logic
# and the text parsers are Qt-free (qd_controls_core); the widgets are qd_controls.
add_library(qd_controls_core STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/FmtEditBeep.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/FmtEditBeep.h
  ${CMAKE_CURRENT_SOURCE_DIR}/FmtEditText.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/FmtEditText.h
  ${CMAKE_CURRENT_SOURCE_DIR}/SaNumEditValue.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/SaNumEditValue.h)
target_include_directories(qd_controls_core PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(qd_controls_core PUBLIC qd_platform)

if(NOT QD_QT_FREE_ONLY)
  add_library(qd_controls STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/SaNumEdit.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/SaNumEdit.h
    ${CMAKE_CURRENT_SOURCE_DIR}/FmtEdit.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/FmtEdit.h
    ${CMAKE_CURRENT_SOURCE_DIR}/NewOpenDialog.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/NewOpenDialog.h)
  target_include_directories(qd_controls PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(qd_controls PUBLIC qd_controls_core qd_platform_qt Qt6::Widgets)
endif()
