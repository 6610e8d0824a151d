# Tests of the notification-area icon: the machinery and the component against a
# scripted notification area (offscreen), and the real thing under Xvfb with a tray
# manager.
if(NOT QD_QT_FREE_ONLY)
  qd_add_test(NAME tray_shell_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tray_shell_test.cpp
    LIBS qd_tray QT)
  qd_add_test(NAME tray_icon_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tray_icon_test.cpp
    LIBS qd_tray QT)
endif()

# Under Xvfb with trayer and xdotool (started and stopped by the test itself).
if(NOT QD_QT_FREE_ONLY)
  qd_add_test(NAME tray_xembed_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tray_xembed_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/tray_x11_env.cpp
    LIBS qd_tray
    LABELS integration)
endif()

# The icon on its own, for scripts/screenshot-tray.sh.
if(NOT QD_QT_FREE_ONLY)
  add_executable(tray_demo ${CMAKE_CURRENT_SOURCE_DIR}/tray_demo.cpp)
  target_link_libraries(tray_demo PRIVATE qd_tray)
  set_target_properties(tray_demo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
endif()

# Quorin's main window with its tray icon under Xvfb.
if(NOT QD_QT_FREE_ONLY AND TARGET qd_scheduler)
  qd_add_test(NAME tray_quorin_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tray_quorin_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/tray_x11_env.cpp
    LIBS qd_scheduler qd_tray
    LABELS integration)
endif()

# StatusNotifierItem on a private session bus (the test runs itself under
# dbus-run-session), with Quorin's main window.
if(NOT QD_QT_FREE_ONLY AND TARGET qd_scheduler)
  qd_add_test(NAME tray_sni_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tray_sni_test.cpp
    LIBS qd_scheduler qd_tray Qt6::DBus
    QT
    LABELS integration)
endif()

# Quorin's icon in a real StatusNotifierItem panel (xfce4-panel) under Xvfb.
if(NOT QD_QT_FREE_ONLY AND TARGET qd_scheduler)
  qd_add_test(NAME tray_panel_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tray_panel_test.cpp
    LIBS qd_scheduler qd_tray Qt6::DBus
    LABELS integration)
endif()
