# Installs the build into a fresh prefix with cmake --install and checks
# that every tool, manual page (gzipped) and shared file lands where the GNU
# directory conventions put them, and that the installed tools run.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DTOOLS="a;b" -DPAGES="a.1;mq.5" -P install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${log}")
endif()

set(expected share/trackweld/render-svg.sh share/doc/trackweld/examples/tone.head
    share/doc/trackweld/examples/tone.sdif share/doc/trackweld/README.md share/doc/trackweld/copyright
    share/doc/trackweld/changelog.gz)
foreach(tool IN LISTS TOOLS)
  list(APPEND expected bin/${tool})
endforeach()
foreach(page IN LISTS PAGES)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section "${page}")
  list(APPEND expected share/man/man${section}/${page}.gz)
endforeach()
foreach(path IN LISTS expected)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}\n${log}")
  endif()
endforeach()

foreach(tool IN LISTS TOOLS)
  execute_process(COMMAND "${PREFIX}/bin/${tool}" --version RESULT_VARIABLE status OUTPUT_VARIABLE out)
  if(NOT status EQUAL 0 OR NOT out MATCHES "^${tool} [0-9]")
    message(FATAL_ERROR "installed ${tool} --version gave status ${status}: ${out}")
  endif()
endforeach()

# The installed converter on the installed example.
set(docs "${PREFIX}/share/doc/trackweld/examples")
execute_process(COMMAND "${PREFIX}/bin/trackweld" "${docs}/tone.sdif" "${docs}/tone.head" "${PREFIX}/tone.mq"
                RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT EXISTS "${PREFIX}/tone.mq")
  message(FATAL_ERROR "installed trackweld on the installed example: status ${status}\n${out}")
endif()

# man finds the installed pages under the prefix.
find_program(MAN man)
if(MAN)
  foreach(page IN LISTS PAGES)
    string(REGEX REPLACE "^(.*)\\.([0-9])$" "\\1;\\2" name_section "${page}")
    list(GET name_section 0 name)
    list(GET name_section 1 section)
    execute_process(COMMAND "${MAN}" -M "${PREFIX}/share/man" -w ${section} ${name}
                    RESULT_VARIABLE status OUTPUT_VARIABLE where ERROR_VARIABLE where)
    if(NOT status EQUAL 0 OR NOT where MATCHES "^${PREFIX}/share/man/man${section}/${page}\\.gz")
      message(FATAL_ERROR "man does not find ${name}(${section}) under the prefix: ${where}")
    endif()
  endforeach()
endif()
file(REMOVE_RECURSE "${PREFIX}")
