# One warning set for every target of ours.
function(velmora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local -Wno-missing-field-initializers)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # -Wshadow=local is GCC's. A node's init(...) overloads hide the base
    # class's init() on purpose: create(...) calls the one of its class.
    target_compile_options(${target} PRIVATE -Wno-unknown-warning-option -Wno-overloaded-virtual)
  endif()
  if(VELMORA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
