# Test libraries made from the simulated card's objects, each exporting the ten functions only
# under the names one row of the binding test's table gives them (tst_export_form_table.cpp).
# Windows: a .def file names the exports, and the simulated card's own export directives are
# taken out of its object first. Linux: a linker script adds the other names as aliases and a
# version script keeps only the listed names exported. Only gold writes a dynamic symbol whose
# name holds '@' (ld.bfd and lld read it as a symbol version), so the Linux ones link with gold.

# The ten functions and the bytes their arguments take on the 32-bit stack.
set(vlm_ox952_functions
    CardsInSystem:4 Card_DID:8 Card_BUS:8 Card_SLOT:8 Open:8 Close:4
    BAR11_BaseAdr:12 BAR13_BaseAdr:12 MemWrite:12 MemRead:8)

if(WIN32)
    # The simulated card's export object without its directives to export the plain names.
    set(exports_object "$<FILTER:$<TARGET_OBJECTS:sim_objects>,INCLUDE,zavel_ox952_sim\\.cpp>")
    set(unmarked_exports_object ${CMAKE_CURRENT_BINARY_DIR}/sim_exports_unmarked.obj)
    add_custom_command(OUTPUT ${unmarked_exports_object}
        COMMAND ${CMAKE_OBJCOPY} --remove-section=.drectve ${exports_object}
                ${unmarked_exports_object}
        DEPENDS sim_objects ${exports_object}
        COMMENT "Simulated card exports without export directives" VERBATIM)
    set(vlm_form_library_objects
        "$<FILTER:$<TARGET_OBJECTS:sim_objects>,EXCLUDE,zavel_ox952_sim\\.cpp>"
        ${unmarked_exports_object})
else()
    include(CheckLinkerFlag)
    check_linker_flag(CXX -fuse-ld=gold VLM_HAVE_GOLD)
    if(NOT VLM_HAVE_GOLD)
        # Not kept in the cache, so that the configure after installing gold finds it.
        unset(VLM_HAVE_GOLD CACHE)
        message(FATAL_ERROR "The binding's test libraries need the gold linker "
            "(ld.gold: binutils-gold, or binutils before Debian 13)")
    endif()
    set(vlm_form_library_objects $<TARGET_OBJECTS:sim_objects>)
endif()

add_library(cdecl_exports OBJECT cdecl_exports.cpp)
target_link_libraries(cdecl_exports PRIVATE zavel_ox952_binding)

# vlm_export_form_library(<row> <forms>...): one <forms> for all ten functions, or one for each.
# <forms> is any of plain, _name@N, name@N and _name joined by '+', or none; or one of the forms
# named below for a function of another convention or size than its name says.
function(vlm_export_form_library row)
    set(forms_of_functions ${ARGN})
    list(LENGTH forms_of_functions count)
    if(count EQUAL 1)
        set(forms_of_functions "")
        foreach(function IN LISTS vlm_ox952_functions)
            list(APPEND forms_of_functions ${ARGN})
        endforeach()
    endif()

    set(name ox952_${row})
    set(def_lines "LIBRARY ${name}.dll\nEXPORTS\n")
    set(alias_lines "")
    set(version_lines "{\n  global:\n")
    foreach(function forms IN ZIP_LISTS vlm_ox952_functions forms_of_functions)
        string(REPLACE ":" ";" function "${function}")
        list(GET function 0 short_name)
        list(GET function 1 bytes)
        set(plain OX952_${short_name})
        # The simulated card's function, as a .def file or linker script names it.
        set(target ${plain})
        if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
            set(target ${plain}@${bytes})
        endif()
        string(REPLACE "+" ";" forms "${forms}")
        foreach(form IN LISTS forms)
            if(form STREQUAL "none")
                continue()
            elseif(form STREQUAL "plain")
                set(export ${plain})
                set(alias_target "")
            elseif(form STREQUAL "_name@N")
                set(export _${plain}@${bytes})
                set(alias_target ${target})
            elseif(form STREQUAL "name@N")
                set(export ${plain}@${bytes})
                set(alias_target ${target})
            elseif(form STREQUAL "_name")
                set(export _${plain})
                set(alias_target Cdecl_${plain})
            # Names whose decoration is not what the function is, as a careless .def file writes.
            elseif(form STREQUAL "plain-cdecl")
                set(export ${plain})
                # On Linux an alias of the plain name would take the forwarder's own call.
                if(WIN32)
                    set(alias_target Cdecl_${plain})
                else()
                    set(alias_target "")
                endif()
            elseif(form STREQUAL "_name@N-cdecl")
                set(export _${plain}@${bytes})
                set(alias_target Cdecl_${plain})
            elseif(form STREQUAL "_name-stdcall")
                set(export _${plain})
                set(alias_target ${target})
            # 32-bit Windows: a __stdcall function with one argument more than the name's.
            elseif(form STREQUAL "plain-wrong-size")
                math(EXPR wrong_bytes "${bytes} + 4")
                set(export ${plain})
                set(alias_target WrongSize_${plain}@${wrong_bytes})
            else()
                message(FATAL_ERROR "${row}: unknown export form ${form}")
            endif()
            if(alias_target STREQUAL "")
                string(APPEND def_lines "    ${export} = ${target}\n")
            else()
                string(APPEND def_lines "    ${export} = ${alias_target}\n")
                string(APPEND alias_lines "\"${export}\" = ${alias_target};\n")
            endif()
            string(APPEND version_lines "    \"${export}\";\n")
        endforeach()
    endforeach()
    string(APPEND version_lines "  local: *;\n};\n")

    add_library(${name} SHARED ${vlm_form_library_objects} $<TARGET_OBJECTS:cdecl_exports>)
    set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    if(WIN32)
        set(def_file ${CMAKE_CURRENT_BINARY_DIR}/${name}.def)
        file(WRITE ${def_file} "${def_lines}")
        target_sources(${name} PRIVATE ${def_file})
    else()
        set(version_file ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports.map)
        file(WRITE ${version_file} "${version_lines}")
        target_link_options(${name} PRIVATE -fuse-ld=gold -Wl,--version-script=${version_file})
        set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${version_file})
        # gold refuses an empty linker script, and the plain names need no alias.
        if(NOT alias_lines STREQUAL "")
            set(alias_file ${CMAKE_CURRENT_BINARY_DIR}/${name}.aliases.ld)
            file(WRITE ${alias_file} "${alias_lines}")
            target_link_options(${name} PRIVATE ${alias_file})
            set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${alias_file})
        endif()
    endif()
    set_property(GLOBAL APPEND PROPERTY vlm_export_form_libraries ${name})
endfunction()

# Each form alone, then mixed across the functions.
vlm_export_form_library(plain plain)
vlm_export_form_library(underscore_decorated _name@N)
vlm_export_form_library(decorated name@N)
vlm_export_form_library(underscore _name)
vlm_export_form_library(mixed
    plain _name@N name@N _name plain _name@N name@N _name plain _name@N)
# Several forms of each function: the first in the binding's order is the one bound.
vlm_export_form_library(every_form plain+_name@N+name@N+_name)
vlm_export_form_library(no_plain _name@N+name@N+_name)
vlm_export_form_library(decorated_and_underscore name@N+_name)
# OX952_MemRead in no form at all.
vlm_export_form_library(lacks_memread
    plain+_name@N+name@N+_name plain+_name@N+name@N+_name plain+_name@N+name@N+_name
    plain+_name@N+name@N+_name plain+_name@N+name@N+_name plain+_name@N+name@N+_name
    plain+_name@N+name@N+_name plain+_name@N+name@N+_name plain+_name@N+name@N+_name none)
# The plain names of __cdecl functions, as MSVC's dllexport writes them.
vlm_export_form_library(plain_cdecl plain-cdecl)
# Decorations that claim the other convention.
vlm_export_form_library(contradicting
    _name@N-cdecl _name-stdcall _name@N-cdecl _name-stdcall _name@N-cdecl _name-stdcall
    _name@N-cdecl _name-stdcall _name@N-cdecl _name-stdcall)
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    # OX952_CardsInSystem pops 8 bytes where its argument takes 4.
    vlm_export_form_library(wrong_stack plain-wrong-size plain plain plain plain plain plain plain plain plain)
endif()
