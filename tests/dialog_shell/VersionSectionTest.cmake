# The version data can be read from the program file itself: readelf prints its section.
execute_process(COMMAND readelf -p .pyrova_version ${PROGRAM}
                RESULT_VARIABLE status OUTPUT_VARIABLE dump ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf failed (${status}): ${err}")
endif()
set(entries
    "FileVersion=1, 0, 0, 1" "ProductVersion=1, 0, 0, 1" "FileFlagsMask=0x3F"
    "FileFlags=0x1 (debug)" "FileOS=0x4 (32-bit Windows)" "FileType=0x1 (application)"
    "StringFileInfo=040904B0" "Translation=0x0409, 1200" "CompanyName="
    "FileDescription=Pyrova MFC Application" "InternalName=Pyrova"
    "LegalCopyright=(C) 2026 the Pyrova authors" "LegalTrademarks="
    "OriginalFilename=Pyrova.EXE" "ProductName=Pyrova Application"
    "ApplicationId=org.pyrova.pyrova" "ApplicationName=Pyrova" "ApplicationVersion=1.0.0.1"
    "OrganizationName=The Pyrova authors" "OrganizationDomain=pyrova.org")
foreach(entry IN LISTS entries)
  string(FIND "${dump}" "  ${entry}\n" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "'${entry}' is not in the section:\n${dump}")
  endif()
endforeach()
# The whole block and nothing else: one line of readelf's per entry.
string(REGEX MATCHALL "\n *\\[ *[0-9a-f]+\\]" found_entries "${dump}")
list(LENGTH found_entries found_count)
list(LENGTH entries expected_count)
if(NOT found_count EQUAL expected_count)
  message(FATAL_ERROR "${found_count} entries in the section, not ${expected_count}:\n${dump}")
endif()
