# CLI11 and nlohmann/json, header-only, from Debian's packages (libcli11-dev, nlohmann-json3-dev).
# A folder of links to just their two header folders is put on the include path, so a cross-build
# sees them without seeing the rest of the build machine's /usr/include.
set(header_only_root /usr/include)
set(header_only_links ${CMAKE_BINARY_DIR}/header-only-libraries)
foreach(folder CLI nlohmann)
    if(NOT EXISTS ${header_only_root}/${folder})
        message(FATAL_ERROR "${header_only_root}/${folder} is missing: run scripts/setup-debian.sh")
    endif()
    if(NOT EXISTS ${header_only_links}/${folder})
        file(MAKE_DIRECTORY ${header_only_links})
        file(CREATE_LINK ${header_only_root}/${folder} ${header_only_links}/${folder} SYMBOLIC)
    endif()
endforeach()
add_library(header_only_libraries INTERFACE)
# As system headers: their own warnings are not the project's to fix.
target_include_directories(header_only_libraries SYSTEM INTERFACE ${header_only_links})
