# One static library per layer of the program. Every include is written from
# the repository root ("engine/scene/Node.h"), so a target that had the root
# as an include directory could reach every header. Each layer gets an
# include root of its own instead: a folder in the build tree holding a
# symbolic link per source folder of that layer. A target sees its own root
# and the roots of the layers it links; the links are PRIVATE, so a layer's
# consumers name every lower layer they include, and an include against the
# direction fails with "No such file or directory".

# velmora_include_root(<target> <folder>...): the target's include root, with a
# link to each folder (paths relative to the source root, e.g. tools/assetc).
# A folder that does not exist yet gets its link all the same, so that its
# headers are found once it appears.
function(velmora_include_root target)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  foreach(folder ${ARGN})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    set(link ${root}/${folder})
    if(IS_SYMLINK ${link})
      file(READ_SYMLINK ${link} current)
      if(NOT current STREQUAL "${PROJECT_SOURCE_DIR}/${folder}")
        file(REMOVE ${link})
      endif()
    endif()
    if(NOT IS_SYMLINK ${link})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${link} SYMBOLIC)
    endif()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# velmora_layer(<target> FOLDERS <folder>... [USES <target>...] [EXCLUDE <regex>])
# A static library of every .cpp below the folders (new files join it at the
# next build), seeing its own folders and those of the USES targets.
function(velmora_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "EXCLUDE" "FOLDERS;USES")
  set(sources "")
  foreach(folder ${LAYER_FOLDERS})
    file(GLOB_RECURSE folder_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND sources ${folder_sources})
  endforeach()
  if(LAYER_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${LAYER_EXCLUDE}")
  endif()
  add_library(${target} STATIC ${sources})
  velmora_include_root(${target} ${LAYER_FOLDERS})
  target_link_libraries(${target} PUBLIC velmora_deps PRIVATE ${LAYER_USES})
  set_property(TARGET ${target} PROPERTY VELMORA_USES ${LAYER_USES})
  velmora_warnings(${target})
endfunction()

# velmora_layering_test(<name> LAYER <target> INCLUDES <folder>)
# A test that compiles a file of the layer (with exactly what the layer's own
# sources see) including the first header of a folder above it, and passes
# when the compiler cannot find that header.
function(velmora_layering_test name)
  cmake_parse_arguments(PARSE_ARGV 1 CHECK "" "LAYER;INCLUDES" "")
  file(GLOB headers RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${CHECK_INCLUDES}/*.h)
  if(NOT headers)
    return()
  endif()
  list(SORT headers)
  list(GET headers 0 header)
  set(source ${PROJECT_BINARY_DIR}/layering/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${header}\"\n")
  set(probe layering_${name})
  add_library(${probe} OBJECT EXCLUDE_FROM_ALL ${source})
  get_target_property(uses ${CHECK_LAYER} VELMORA_USES)
  if(NOT uses)
    set(uses "")
  endif()
  target_link_libraries(${probe} PRIVATE ${CHECK_LAYER} ${uses})
  add_test(NAME layering.${name} COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target ${probe})
  string(REGEX REPLACE "([][.*+?^$()])" "\\\\\\1" pattern "${header}")
  set_tests_properties(layering.${name} PROPERTIES
    PASS_REGULAR_EXPRESSION "${pattern}: No such file or directory|'${pattern}' file not found"
    LABELS layering
    RESOURCE_LOCK velmora_build_tree
    TIMEOUT 300)
endfunction()
