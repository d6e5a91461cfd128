# The program's code stands in layers, each a static library of a few folders:
#   tavrel_render  opening and rendering invoices, all the render worker needs (Qt GUI)
#   tavrel_model   the list, loading, sheets, summary, ledger, session, hand-in (no widgets)
#   tavrel_print   printing, beside the model: Qt's print support brings its widgets
#   tavrel_ui      the windows;   tavrel_cli  the command line's merge
#   tavrel_app     the process around either face, and main
# A folder's code includes from its own layer and those below it, never from above:
# the build checks each layer's includes before compiling it.

set(TAVREL_LAYER_CHECK ${CMAKE_CURRENT_LIST_DIR}/CheckLayerIncludes.cmake)

# tavrel_layer(name FOLDERS folder... [BELOW layer...]): the library, with the folders'
# own CMakeLists.txt adding their files to it, linked to the layers it stands on.
function(tavrel_layer name)
    cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "" "FOLDERS;BELOW")
    qt_add_library(${name} STATIC)
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${LAYER_BELOW})
    set(reachable ${LAYER_FOLDERS})
    foreach(lower IN LISTS LAYER_BELOW)
        get_target_property(lowerFolders ${lower} TAVREL_REACHABLE_FOLDERS)
        list(APPEND reachable ${lowerFolders})
    endforeach()
    list(REMOVE_DUPLICATES reachable)
    set_target_properties(${name} PROPERTIES TAVREL_REACHABLE_FOLDERS "${reachable}")
    foreach(folder IN LISTS LAYER_FOLDERS)
        add_subdirectory(${PROJECT_SOURCE_DIR}/${folder} ${PROJECT_BINARY_DIR}/${folder})
    endforeach()
    tavrel_check_layer_includes(${name})
endfunction()

# A step before the library compiles: every #include "folder/…" of its files names a
# folder of its own layer or of one below.
function(tavrel_check_layer_includes name)
    get_target_property(sources ${name} SOURCES)
    get_target_property(reachable ${name} TAVREL_REACHABLE_FOLDERS)
    set(checked)
    foreach(source IN LISTS sources)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE absolute)
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${absolute}" NORMALIZE inSources)
        if(inSources AND source MATCHES "\\.(cpp|h)$")
            list(APPEND checked ${absolute})
        endif()
    endforeach()
    set(list_file ${PROJECT_BINARY_DIR}/layers/${name}.files)
    list(JOIN checked "\n" lines)
    file(CONFIGURE OUTPUT ${list_file} CONTENT "${lines}\n")
    set(stamp ${PROJECT_BINARY_DIR}/layers/${name}.checked)
    list(JOIN reachable "," reachableText)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DLAYER=${name} -DREACHABLE=${reachableText} -DFILES=${list_file}
                -DSTAMP=${stamp} -P ${TAVREL_LAYER_CHECK}
        DEPENDS ${checked} ${list_file} ${TAVREL_LAYER_CHECK}
        COMMENT "Checking that ${name} includes nothing from a layer above it"
        VERBATIM)
    add_custom_target(${name}_includes DEPENDS ${stamp})
    add_dependencies(${name} ${name}_includes)
endfunction()
