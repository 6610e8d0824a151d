# The notification-area icon (Taskbar), the icon machinery under it (TrShlApi), its
# protocols (TrayBackend: XEmbed over xcb, StatusNotifierItem over D-Bus) and the
# program's own icon.
if(NOT QD_QT_FREE_ONLY)
  find_package(Qt6 REQUIRED COMPONENTS DBus)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(QD_XCB REQUIRED IMPORTED_TARGET GLOBAL xcb)

  add_library(qd_tray STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/traybackend.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/traybackend.h
    ${CMAKE_CURRENT_SOURCE_DIR}/trayxembed.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/trayxembed.h
    ${CMAKE_CURRENT_SOURCE_DIR}/traysni.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/traysni.h
    ${CMAKE_CURRENT_SOURCE_DIR}/trshlapi.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/trshlapi.h
    ${CMAKE_CURRENT_SOURCE_DIR}/taskbar.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/taskbar.h
    ${CMAKE_CURRENT_SOURCE_DIR}/icons/mainicon.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/icons/mainicon.h)
  target_include_directories(qd_tray PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(qd_tray PUBLIC qd_platform_qt Qt6::Widgets Qt6::DBus PkgConfig::QD_XCB)
endif()
