# `cmake --install` (and `make install`): the program, its compiled asset
# tree, a desktop entry and the icons, in the usual places below the prefix.
# The installed program finds its assets relative to itself
# (VELMORA_INSTALLED_ASSETS, seen from the program's folder), so the same
# files work under any prefix and below DESTDIR.
include(GNUInstallDirs)

set(VELMORA_INSTALL_ASSETS_DIR ${CMAKE_INSTALL_DATADIR}/velmora)
file(RELATIVE_PATH VELMORA_INSTALLED_ASSETS /${CMAKE_INSTALL_BINDIR} /${VELMORA_INSTALL_ASSETS_DIR})
target_compile_definitions(velmora_shell PRIVATE
  VELMORA_VERSION="${PROJECT_VERSION}" VELMORA_INSTALLED_ASSETS="${VELMORA_INSTALLED_ASSETS}")

install(TARGETS velmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A sanitizer tree installs the asset tree it reads (the main build's).
install(DIRECTORY ${VELMORA_ASSETS_DIR}/ DESTINATION ${VELMORA_INSTALL_ASSETS_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/assets/desktop/velmora.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 48 128 256)
  install(FILES ${VELMORA_ASSETS_DIR}/icons/velmora_${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME velmora.png)
endforeach()
