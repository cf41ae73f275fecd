# Every manual page names the project's version in its .Os line, so that a
# new VERSION cannot leave a page behind.
#   cmake -DVERSION=1.0.0 -DPAGES="a.1;b.5" -P man_version_check.cmake
foreach(page IN LISTS PAGES)
  file(STRINGS "${page}" os_lines REGEX "^\\.Os ")
  if(NOT os_lines STREQUAL ".Os trackweld ${VERSION}")
    message(FATAL_ERROR "${page}: '${os_lines}', expected '.Os trackweld ${VERSION}'")
  endif()
endforeach()
