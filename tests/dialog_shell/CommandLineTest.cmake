# PROGRAM's command line: -h/--help and --version print and exit 0 with or without a display,
# never opening the window; an unknown argument is named on standard error and gives 2.
# Each run has a timeout: a program that opens its window instead never ends by itself.
function(run_program)
  cmake_parse_arguments(RUN "" "" "ENV;ARGS" ${ARGN})
  execute_process(
    COMMAND env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR=${WORK_DIR}
            ${RUN_ENV} ${PROGRAM} ${RUN_ARGS}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
  set(status "${status}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY ${WORK_DIR})
file(CHMOD ${WORK_DIR} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

set(help "")
foreach(display "" "QT_QPA_PLATFORM=offscreen")
  foreach(option -h --help --version)
    run_program(ENV ${display} ARGS ${option})
    set(what "'${option}' (${display})")
    if(NOT status EQUAL 0 OR NOT err STREQUAL "")
      message(FATAL_ERROR "${what}: exit status '${status}', stderr '${err}'")
    endif()
    if(option STREQUAL "--version")
      if(NOT out STREQUAL "pyrova (Pyrova) ${VERSION}\n")
        message(FATAL_ERROR "${what}: '${out}'")
      endif()
    else()
      if(NOT out MATCHES "^Usage: pyrova \\[OPTION\\]\\.\\.\\.\n"
         OR NOT out MATCHES "--version" OR NOT out MATCHES "QV5318_ASRL1")
        message(FATAL_ERROR "${what}: '${out}'")
      endif()
      if(NOT help STREQUAL "" AND NOT out STREQUAL help)
        message(FATAL_ERROR "${what} differs from the other help:\n${out}")
      endif()
      set(help "${out}")
    endif()
  endforeach()
endforeach()

# Qt's own options are taken; what is left over is not.
foreach(arguments "--bogus" "-style;fusion;--bogus" "ASRL2::INSTR")
  run_program(ENV QT_QPA_PLATFORM=offscreen ARGS ${arguments})
  list(GET arguments -1 wrong)
  if(wrong MATCHES "^-")
    set(kind option)
  else()
    set(kind argument)
  endif()
  if(NOT status EQUAL 2 OR NOT out STREQUAL ""
     OR NOT err MATCHES "pyrova: unknown ${kind} '${wrong}'\nTry 'pyrova --help' for more information\\.\n$")
    message(FATAL_ERROR "'${arguments}': exit status '${status}', stdout '${out}', stderr '${err}'")
  endif()
endforeach()

# -platform NAME on the command line picks the platform as QT_QPA_PLATFORM does: with no display
# named, the command line is still read and a leftover argument gives 2, not "no display".
foreach(arguments "-platform;offscreen;--bogus" "--platform;offscreen;stray")
  run_program(ARGS ${arguments})
  list(GET arguments -1 wrong)
  if(NOT status EQUAL 2 OR NOT out STREQUAL "" OR NOT err MATCHES "pyrova: unknown [a-z]+ '${wrong}'\n")
    message(FATAL_ERROR "'${arguments}' without a display: exit status '${status}', stdout '${out}', "
                        "stderr '${err}'")
  endif()
endforeach()
