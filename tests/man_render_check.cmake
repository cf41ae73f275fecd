# Renders every manual page with man-db's man at 80 columns, as a reader's
# terminal shows it, and fails on anything written to standard error (groff's
# "can't break line" among them). Called with -DMAN=... -DPAGES=...
foreach(page IN LISTS PAGES)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 "${MAN}" -l "${page}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE shown
    ERROR_VARIABLE complaints)
  if(NOT status EQUAL 0 OR NOT complaints STREQUAL "")
    message(SEND_ERROR "${page}: man -l at 80 columns (status ${status}):\n${complaints}")
  elseif(shown STREQUAL "")
    message(SEND_ERROR "${page}: man -l printed nothing")
  endif()
endforeach()
