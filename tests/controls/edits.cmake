# Tests of the numeric, date and time edits and of the open dialog.
qd_add_test(NAME sanumedit_value_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sanumedit_value_test.cpp
  LIBS qd_controls_core)
qd_add_test(NAME fmtedit_text_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fmtedit_text_test.cpp
  LIBS qd_controls_core)
qd_add_test(NAME sanumedit_widget_test QT
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sanumedit_widget_test.cpp
  LIBS qd_controls)
qd_add_test(NAME fmtedit_widget_test QT
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fmtedit_widget_test.cpp
  LIBS qd_controls)
qd_add_test(NAME edits_opendialog_test QT
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/edits_opendialog_test.cpp
  LIBS qd_controls)
