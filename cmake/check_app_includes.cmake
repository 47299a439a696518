# Checks every #include "app/..." of the sources below ROOT/app against the layers' table:
#   cmake -DTABLE=<src/app/layers.txt> -DROOT=<src> [-DHEADERS_EXIST=ON] -P <this file>
# A row of the table is `folder: entries...` (indented lines go on with the row above), the
# folder relative to src/app ("." for the files directly in it). A file follows the row of the
# longest folder that holds it; it may include the files of its own folder (the row's first
# part) and of every entry (a folder, or one header). Every refused include is reported with the
# file, the include and the rule, then the check fails.
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${TABLE}" OR NOT IS_DIRECTORY "${ROOT}/app")
    message(FATAL_ERROR "usage: cmake -DTABLE=<layers table> -DROOT=<src folder> "
        "-P ${CMAKE_CURRENT_LIST_FILE}")
endif()

get_filename_component(ROOT "${ROOT}" ABSOLUTE)
file(STRINGS "${TABLE}" table_lines)
set(rows "")
set(folder "")
foreach(line IN LISTS table_lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" stripped)
    if(stripped STREQUAL "")
        continue()
    endif()
    if(line MATCHES "^[ \t]" AND NOT folder STREQUAL "")
        set(entries "${stripped}")
    elseif(stripped MATCHES "^([^: ]+):(.*)$")
        set(folder "${CMAKE_MATCH_1}")
        string(STRIP "${CMAKE_MATCH_2}" entries)
        list(APPEND rows "${folder}")
        set("allowed_${folder}" "")
    else()
        message(FATAL_ERROR "${TABLE}: not a row (folder: entries...): ${line}")
    endif()
    string(REGEX REPLACE "[ \t]+" ";" entries "${entries}")
    list(APPEND "allowed_${folder}" ${entries})
endforeach()

# The row of a file: the longest table folder that holds it.
function(row_of path out)
    set(best ".")
    set(best_length 0)
    foreach(folder IN LISTS rows)
        string(LENGTH "${folder}/" length)
        string(SUBSTRING "${path}" 0 ${length} head)
        if(head STREQUAL "${folder}/" AND length GREATER best_length)
            set(best "${folder}")
            set(best_length ${length})
        endif()
    endforeach()
    set(${out} "${best}" PARENT_SCOPE)
endfunction()

# Whether `target` (relative to src/app) lies in `entry`, a folder or one header.
function(entry_holds entry target out)
    set(held FALSE)
    if(target STREQUAL entry)
        set(held TRUE)
    elseif(entry STREQUAL ".")
        if(NOT target MATCHES "/")
            set(held TRUE)
        endif()
    else()
        string(LENGTH "${entry}/" length)
        string(SUBSTRING "${target}" 0 ${length} head)
        if(head STREQUAL "${entry}/")
            set(held TRUE)
        endif()
    endif()
    set(${out} ${held} PARENT_SCOPE)
endfunction()

# With -DHEADERS_EXIST=ON (the check of the real sources) every header the table names must
# exist and be included by a file of its row, so an include up a layer that the code no longer
# makes leaves the table with it.
set(refusals "")
foreach(folder IN LISTS rows)
    foreach(entry IN LISTS allowed_${folder})
        if(HEADERS_EXIST AND entry MATCHES "\\.h$" AND NOT EXISTS "${ROOT}/app/${entry}")
            string(APPEND refusals
                "${TABLE}: the row \"${folder}\" names app/${entry}, which does not exist\n")
        endif()
    endforeach()
endforeach()

file(GLOB_RECURSE sources RELATIVE "${ROOT}/app" "${ROOT}/app/*.h" "${ROOT}/app/*.cpp")
list(SORT sources)
set(used "")
set(checked 0)
foreach(source IN LISTS sources)
    row_of("${source}" row)
    if(NOT row IN_LIST rows)
        string(APPEND refusals "app/${source}: no row of ${TABLE} holds its folder\n")
        continue()
    endif()
    file(STRINGS "${ROOT}/app/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"app/")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[^\"]*\"app/([^\"]*)\".*$" "\\1" target "${line}")
        math(EXPR checked "${checked} + 1")
        set(ok FALSE)
        string(REGEX REPLACE "/.*" "" own "${row}")
        foreach(entry IN ITEMS "${own}" ${allowed_${row}})
            entry_holds("${entry}" "${target}" ok)
            if(ok)
                list(APPEND used "${row}=${entry}")
                break()
            endif()
        endforeach()
        if(NOT ok)
            string(JOIN " " rule ${allowed_${row}})
            string(APPEND refusals
                "app/${source}: #include \"app/${target}\" breaks the rule \"${row}: ${rule}\"\n")
        endif()
    endforeach()
endforeach()

if(HEADERS_EXIST)
    foreach(folder IN LISTS rows)
        foreach(entry IN LISTS allowed_${folder})
            if(entry MATCHES "\\.h$" AND EXISTS "${ROOT}/app/${entry}"
               AND NOT "${folder}=${entry}" IN_LIST used)
                string(APPEND refusals "${TABLE}: the row \"${folder}\" names app/${entry}, "
                    "which none of its files includes now: drop it\n")
            endif()
        endforeach()
    endforeach()
endif()

if(NOT refusals STREQUAL "")
    # NOTICE prints the lines as they are; an error message would be re-wrapped.
    message(NOTICE "${refusals}")
    message(FATAL_ERROR "Includes across the app's layers that ${TABLE} does not allow (above). "
        "Give the view what it needs through the composition root (a maker in its Options), or "
        "move what both sides read below them.")
endif()
list(LENGTH sources files)
message(STATUS "layering: ${checked} includes of ${files} files follow ${TABLE}")
