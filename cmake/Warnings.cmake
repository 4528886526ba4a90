# Warnings every project target builds with; PYROVA_WERROR turns them into errors.
option(PYROVA_WERROR "Treat warnings as errors" OFF)

function(pyrova_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
  if(PYROVA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
