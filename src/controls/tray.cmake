# The notification-area icon (Taskbar), its shell binding and mouse tracking (TrShlApi)
# and the program's own icon.
if(NOT QD_QT_FREE_ONLY)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(QD_XCB REQUIRED IMPORTED_TARGET GLOBAL xcb)
  # The shell binding in the Qt platform layer talks to the X display directly.
  target_link_libraries(qd_platform_qt PUBLIC PkgConfig::QD_XCB)

  add_library(qd_tray STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/TrShlApi.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/TrShlApi.h
    ${CMAKE_CURRENT_SOURCE_DIR}/Taskbar.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/Taskbar.h
    ${CMAKE_CURRENT_SOURCE_DIR}/icons/mainicon.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/icons/mainicon.h)
  target_include_directories(qd_tray PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(qd_tray PUBLIC qd_platform_qt Qt6::Widgets PkgConfig::QD_XCB)
endif()
