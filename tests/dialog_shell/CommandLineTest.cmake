# PROGRAM's command line: -h/--help and -V/--version print and exit 0 with or without a display,
# never opening the window; any other argument is ignored and the window opens.
# Each run has a timeout: a program that opens its window never ends by itself.
function(run_program)
  cmake_parse_arguments(RUN "" "TIMEOUT" "ENV;ARGS" ${ARGN})
  if(NOT RUN_TIMEOUT)
    set(RUN_TIMEOUT 30)
  endif()
  execute_process(
    COMMAND env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR=${WORK_DIR}
            ${RUN_ENV} ${PROGRAM} ${RUN_ARGS}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${RUN_TIMEOUT})
  set(status "${status}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY ${WORK_DIR})
file(CHMOD ${WORK_DIR} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

set(help "")
foreach(display "" "QT_QPA_PLATFORM=offscreen")
  foreach(option -h --help -V --version)
    run_program(ENV ${display} ARGS ${option})
    set(what "'${option}' (${display})")
    if(NOT status EQUAL 0 OR NOT err STREQUAL "")
      message(FATAL_ERROR "${what}: exit status '${status}', stderr '${err}'")
    endif()
    if(option MATCHES "^(-V|--version)$")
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

# Qt's own options are taken and anything else is ignored: the dialog opens as always. It stays
# open until the run's timeout ends it, where a refused command line would have ended at once.
foreach(arguments "--bogus" "-style;fusion;--bogus" "ASRL2::INSTR" "--;--help")
  run_program(ENV QT_QPA_PLATFORM=offscreen ARGS ${arguments} TIMEOUT 3)
  if(NOT status MATCHES "timeout" OR NOT out STREQUAL "" OR NOT err STREQUAL "")
    message(FATAL_ERROR "'${arguments}': exit status '${status}', stdout '${out}', stderr '${err}'")
  endif()
endforeach()

# -platform NAME on the command line picks the platform as QT_QPA_PLATFORM does, and -display
# NAME names the display: with nothing named in the environment the dialog still opens (or,
# for a display that is not there, says so in one line).
foreach(arguments "-platform;offscreen;--bogus" "--platform;offscreen;stray")
  run_program(ARGS ${arguments} TIMEOUT 3)
  if(NOT status MATCHES "timeout" OR NOT out STREQUAL "" OR NOT err STREQUAL "")
    message(FATAL_ERROR "'${arguments}' without a display: exit status '${status}', stdout "
                        "'${out}', stderr '${err}'")
  endif()
endforeach()
run_program(ARGS -display :987 --bogus)
if(NOT status EQUAL 1 OR NOT err MATCHES "^pyrova: cannot show its window: [^\n]*display[^\n]*\n$")
  message(FATAL_ERROR "'-display :987': exit status '${status}', stderr '${err}'")
endif()
