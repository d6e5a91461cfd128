# cmake -DLAYER=name -DREACHABLE=folder,folder… -DFILES=list -DSTAMP=file -P CheckLayerIncludes.cmake
# Fails, naming each, where a file of FILES includes "folder/…" of a folder not in
# REACHABLE; else touches STAMP.
cmake_minimum_required(VERSION 3.21)
string(REPLACE "," ";" reachable "${REACHABLE}")
file(STRINGS "${FILES}" files)
set(climbing)
foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*$" "\\1" folder "${line}")
        if(NOT folder IN_LIST reachable)
            string(STRIP "${line}" line)
            list(APPEND climbing "${file}: ${line}")
        endif()
    endforeach()
endforeach()
if(climbing)
    list(JOIN climbing "\n  " shown)
    message(FATAL_ERROR "${LAYER} includes from a layer above it:\n  ${shown}\n"
                        "It may include from: ${REACHABLE}")
endif()
file(TOUCH "${STAMP}")
