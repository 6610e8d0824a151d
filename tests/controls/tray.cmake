# Tests of the notification-area icon: the machinery and the component against a
# scripted notification area (offscreen), and the real thing under Xvfb with a tray
# manager.
qd_add_test(NAME trshlapi_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/trshlapi_test.cpp
  LIBS qd_tray QT)
qd_add_test(NAME tray_icon_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tray_icon_test.cpp
  LIBS qd_tray QT)

if(NOT QD_QT_FREE_ONLY)
  # Under Xvfb with trayer and xdotool (started and stopped by the test itself).
  qd_add_test(NAME tray_xembed_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tray_xembed_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/tray_x11_env.cpp
    LIBS qd_tray
    LABELS integration)

  # The icon on its own, for scripts/screenshot-tray.sh.
  qd_add_test_program(NAME tray_demo SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tray_demo.cpp
    LIBS qd_tray)

  # Quorin's main window with its tray icon under Xvfb.
  qd_add_test(NAME tray_quorin_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tray_quorin_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/tray_x11_env.cpp
    LIBS qd_scheduler qd_tray
    LABELS integration)
endif()

# StatusNotifierItem on a private session bus (each test runs itself under
# dbus-run-session): a scripted watcher and host with Quorin's main window, and a real
# panel (xfce4-panel) under Xvfb.
foreach(name tray_sni_test tray_panel_test)
  qd_add_test(NAME ${name} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp
    LIBS qd_scheduler qd_tray Qt6::DBus QT LABELS integration)
endforeach()
