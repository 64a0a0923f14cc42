# Compiles through ccache where it is installed (scripts/setup-debian.sh test installs it): the
# test run builds the same sources six ways from nothing, in every clone. Without ccache the
# compiler is called as ever, so a plain build never needs it.
#
# One cache for every clone and root tree of the machine, beside the root trees' cache
# (scripts/cached-tree.sh), unless CCACHE_DIR names another. Paths under the source folder are
# hashed relative to it, and the build folder is left out of the hash, so a clone at another path
# meets the objects of the first; their debug information then names the folder of the clone that
# compiled them. The compiler's own flags, debug information and warnings are unchanged: ccache
# keys on the compiler, its flags and the preprocessed source, and replays the warnings.
option(VLM_CCACHE "Compile through ccache where it is installed" ON)
# A launcher the builder chose stays.
if(NOT VLM_CCACHE OR CMAKE_CXX_COMPILER_LAUNCHER)
    return()
endif()
find_program(VLM_CCACHE_PROGRAM ccache)
if(NOT VLM_CCACHE_PROGRAM)
    message(STATUS "ccache not found: compiling without a cache")
    return()
endif()

if(DEFINED ENV{CCACHE_DIR})
    set(vlm_ccache_dir "$ENV{CCACHE_DIR}")
elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(vlm_ccache_dir "$ENV{XDG_CACHE_HOME}/vlm3307q-ccache")
else()
    set(vlm_ccache_dir "$ENV{HOME}/.cache/vlm3307q-ccache")
endif()
# Six builds' objects with their debug information, compressed, with room for a few versions.
if(DEFINED ENV{CCACHE_MAXSIZE})
    set(vlm_ccache_size "$ENV{CCACHE_MAXSIZE}")
else()
    set(vlm_ccache_size 5G)
endif()
set(vlm_ccache_launcher
    ${CMAKE_COMMAND} -E env CCACHE_DIR=${vlm_ccache_dir} CCACHE_MAXSIZE=${vlm_ccache_size}
    CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${VLM_CCACHE_PROGRAM})
set(CMAKE_C_COMPILER_LAUNCHER ${vlm_ccache_launcher})
set(CMAKE_CXX_COMPILER_LAUNCHER ${vlm_ccache_launcher})
message(STATUS "ccache: ${VLM_CCACHE_PROGRAM}, its cache ${vlm_ccache_dir} (at most ${vlm_ccache_size})")
