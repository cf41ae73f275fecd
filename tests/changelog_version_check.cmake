# The package's changelog opens with an entry for the project's version, so
# that a new VERSION cannot leave the Debian package's changelog behind.
#   cmake -DVERSION=1.0.0 -DCHANGELOG=packaging/changelog -P changelog_version_check.cmake
file(STRINGS "${CHANGELOG}" first_line LIMIT_COUNT 1)
if(NOT first_line MATCHES "^trackweld \\(${VERSION}\\) ")
  message(FATAL_ERROR "${CHANGELOG}: '${first_line}', expected an entry 'trackweld (${VERSION}) ...' first")
endif()
