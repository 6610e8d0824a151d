# The numeric edit, the date and time edits and the file-open dialog. The value logic
# and the text parsers are Qt-free (qd_controls_core); the widgets are qd_controls.
add_library(qd_controls_core STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/fmteditbeep.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/fmteditbeep.h
  ${CMAKE_CURRENT_SOURCE_DIR}/fmtedittext.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/fmtedittext.h
  ${CMAKE_CURRENT_SOURCE_DIR}/sanumeditvalue.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/sanumeditvalue.h)
target_include_directories(qd_controls_core PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(qd_controls_core PUBLIC qd_platform)

if(NOT QD_QT_FREE_ONLY)
  add_library(qd_controls STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/sanumedit.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/sanumedit.h
    ${CMAKE_CURRENT_SOURCE_DIR}/fmtedit.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/fmtedit.h
    ${CMAKE_CURRENT_SOURCE_DIR}/newopendialog.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/newopendialog.h)
  target_include_directories(qd_controls PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(qd_controls PUBLIC qd_controls_core qd_platform_qt Qt6::Widgets)
endif()
