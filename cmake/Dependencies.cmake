# Every library the game links, behind one interface target.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2 SDL2_image)
pkg_check_modules(GLES2 REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal vorbisfile)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
find_package(RapidJSON REQUIRED)
find_package(glm REQUIRED)
find_path(CHIPMUNK_INCLUDE_DIR chipmunk/chipmunk.h REQUIRED)
find_library(CHIPMUNK_LIBRARY chipmunk REQUIRED)

add_library(velmora_deps INTERFACE)
target_link_libraries(velmora_deps INTERFACE
  PkgConfig::SDL2 PkgConfig::GLES2 PkgConfig::FREETYPE PkgConfig::OPENAL
  PkgConfig::CURL PkgConfig::PUGIXML glm::glm ${CHIPMUNK_LIBRARY} Threads::Threads m)
target_include_directories(velmora_deps SYSTEM INTERFACE ${CHIPMUNK_INCLUDE_DIR} ${RapidJSON_INCLUDE_DIRS} ${RAPIDJSON_INCLUDE_DIRS})
target_compile_definitions(velmora_deps INTERFACE GLM_FORCE_RADIANS GLM_ENABLE_EXPERIMENTAL)

# What only the desktop shell uses: fontconfig finds the system fonts there.
# A tree without the shell does not look for it, so a call into it from the
# game's layers fails to link (libvelmora.so links with --no-undefined).
if(VELMORA_BUILD_SHELL)
  pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
endif()
