# The notification-area icon (Taskbar), the icon machinery under it (TrShlApi), its
# protocols (TrayBackend: XEmbed over xcb, StatusNotifierItem over D-Bus) and the
# program's own icon.
if(NOT QD_QT_FREE_ONLY)
  find_package(Qt6 REQUIRED COMPONENTS DBus)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(QD_XCB REQUIRED IMPORTED_TARGET GLOBAL xcb)

  add_library(qd_tray STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/TrayBackend.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/TrayBackend.h
    ${CMAKE_CURRENT_SOURCE_DIR}/TrayXEmbed.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/TrayXEmbed.h
    ${CMAKE_CURRENT_SOURCE_DIR}/TraySni.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/TraySni.h
    ${CMAKE_CURRENT_SOURCE_DIR}/TrShlApi.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/TrShlApi.h
    ${CMAKE_CURRENT_SOURCE_DIR}/Taskbar.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/Taskbar.h
    ${CMAKE_CURRENT_SOURCE_DIR}/icons/mainicon.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/icons/mainicon.h)
  target_include_directories(qd_tray PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(qd_tray PUBLIC qd_platform_qt Qt6::Widgets Qt6::DBus PkgConfig::QD_XCB)
endif()
