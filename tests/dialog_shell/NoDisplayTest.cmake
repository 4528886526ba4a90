# Runs PROGRAM where no display can be found (none named, or one that does not answer) and
# expects exit status 1 and one line on standard error saying why, not a crash, whatever
# arguments it is given besides.
foreach(display_case "unset" ":987" "unset;--bogus;stray" ":987;-style;fusion;--bogus")
  list(POP_FRONT display_case display)
  if(display STREQUAL "unset")
    set(display_env -u DISPLAY)
  else()
    set(display_env DISPLAY=${display})
  endif()
  execute_process(
    COMMAND env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY ${display_env} ${PROGRAM} ${display_case}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  string(REGEX MATCHALL "\n" newlines "${err}")
  list(LENGTH newlines lines)
  if(NOT status EQUAL 1 OR NOT out STREQUAL "" OR NOT lines EQUAL 1
     OR NOT err MATCHES "^pyrova: cannot show its window: .*display")
    message(FATAL_ERROR "DISPLAY ${display}, arguments '${display_case}': exit status '${status}', "
                        "stdout '${out}', stderr (${lines} lines) '${err}'")
  endif()
  message(STATUS "DISPLAY ${display}, arguments '${display_case}': ${err}")
endforeach()
