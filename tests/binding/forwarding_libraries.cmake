# Windows: card libraries for the tables of cases (forwarding_library.cpp), one for each way a
# 32-bit library may export its functions: plain names of __stdcall functions (a .def file), of
# __cdecl ones (MSVC's dllexport) and of functions taking their arguments in registers as Delphi's
# `register` does (GCC's regparm(3)), _name@N of __stdcall ones and _name of __cdecl ones. The tables
# of cases bind one when VLM_CASES_LIBRARY names it (tests/support/SimFixture.cpp), and
# scripts/windows-tests.sh checks that each function ends the way its convention does.

foreach(convention stdcall cdecl register)
    add_library(forwarding_${convention} OBJECT forwarding_library.cpp)
    target_link_libraries(forwarding_${convention} PRIVATE zavel_ox952_binding)
    # Each function returns by a ret of its own, never by a jump into the function it forwards to,
    # so its convention shows in its code.
    target_compile_options(forwarding_${convention} PRIVATE -fno-optimize-sibling-calls)
endforeach()
target_compile_definitions(forwarding_stdcall PRIVATE FORWARDING_STDCALL)
target_compile_definitions(forwarding_register PRIVATE FORWARDING_REGISTER)

# vlm_forwarding_library(<row> <stdcall|cdecl|register> <plain|_name@N|_name>)
function(vlm_forwarding_library row convention form)
    set(name ox952_forward_${row})
    set(def_lines "LIBRARY ${name}.dll\nEXPORTS\n    ForwardCardCallsTo = ForwardCardCallsTo\n")
    foreach(function IN LISTS vlm_ox952_functions)
        string(REPLACE ":" ";" function "${function}")
        list(GET function 0 short_name)
        list(GET function 1 bytes)
        set(plain OX952_${short_name})
        set(target Forward_${plain})
        if(convention STREQUAL "stdcall" AND CMAKE_SIZEOF_VOID_P EQUAL 4)
            set(target ${target}@${bytes})
        endif()
        if(form STREQUAL "plain")
            set(export ${plain})
        elseif(form STREQUAL "_name@N")
            set(export _${plain}@${bytes})
        else()
            set(export _${plain})
        endif()
        string(APPEND def_lines "    ${export} = ${target}\n")
    endforeach()
    set(def_file ${CMAKE_CURRENT_BINARY_DIR}/${name}.def)
    file(WRITE ${def_file} "${def_lines}")
    add_library(${name} SHARED $<TARGET_OBJECTS:forwarding_${convention}> ${def_file})
    set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
    set_property(GLOBAL APPEND PROPERTY vlm_forwarding_libraries ${name})
endfunction()

vlm_forwarding_library(plain_stdcall stdcall plain)
vlm_forwarding_library(plain_cdecl cdecl plain)
vlm_forwarding_library(decorated_stdcall stdcall _name@N)
vlm_forwarding_library(underscore_cdecl cdecl _name)
vlm_forwarding_library(plain_register register plain)
add_custom_target(forwarding_libraries)
get_property(forwarding_libraries GLOBAL PROPERTY vlm_forwarding_libraries)
add_dependencies(forwarding_libraries ${forwarding_libraries})
