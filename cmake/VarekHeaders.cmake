# The headers a host sees: <varek/varek.h> and what it includes, followed
# through every quoted include. The install rules install this closure and
# the package test checks the installed tree against it, so the public
# headers are whatever varek.h reaches, and nothing else is installed.
# Usable from a project and from a script (cmake -P).

# varek_header_closure(OUT START ROOT...): the headers reached from START
# (a path relative to the first ROOT that holds it) through its quoted
# includes, each as a path relative to its root, START first. Each include
# is looked up in the ROOTs in order, as the compiler's -I list does; one
# that none holds is a fatal error, since the installed tree would not
# compile. Angle-bracket includes are the platform's and are not followed.
# The absolute path of each header is in OUT_FILES, in the same order.
function(varek_header_closure out start)
    set(roots ${ARGN})
    set(reached "")
    set(files "")
    set(pending ${start})
    set(from_${start} "")
    while(pending)
        list(POP_FRONT pending header)
        if(header IN_LIST reached)
            continue()
        endif()
        set(found "")
        foreach(root IN LISTS roots)
            if(EXISTS ${root}/${header})
                set(found ${root}/${header})
                break()
            endif()
        endforeach()
        if(NOT found)
            message(FATAL_ERROR "\"${header}\", included by ${from_${header}}, is in none of: ${roots}")
        endif()
        list(APPEND reached ${header})
        list(APPEND files ${found})
        file(STRINGS ${found} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
            if(NOT included IN_LIST reached)
                list(APPEND pending ${included})
                if(NOT DEFINED from_${included})
                    set(from_${included} ${found})
                endif()
            endif()
        endforeach()
    endwhile()
    set(${out} ${reached} PARENT_SCOPE)
    set(${out}_FILES ${files} PARENT_SCOPE)
endfunction()
