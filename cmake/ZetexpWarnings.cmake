# Warning flags for the project's own targets.
function(zetexp_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow)
    if(ZETEXP_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()

# The plug-in's own code is held to more: no silent narrowing or change of sign, every printf
# format a checked literal, no float silently widened to double.
function(zetexp_strict_warnings target)
  zetexp_warnings(${target})
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE
      -Wconversion -Wsign-conversion -Wformat=2 -Wdouble-promotion)
  endif()
endfunction()
