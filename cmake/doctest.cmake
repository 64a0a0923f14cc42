# doctest, header-only (Debian package doctest-dev). Only its own folder goes on the include path,
# so a cross-build for Windows does not pick up the host's system headers.
find_path(DOCTEST_INCLUDE_DIR doctest.h PATHS /usr/include/doctest NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
if(NOT TARGET doctest)
    add_library(doctest INTERFACE)
    target_include_directories(doctest SYSTEM INTERFACE ${DOCTEST_INCLUDE_DIR})
endif()
