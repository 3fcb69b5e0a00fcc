# One step of the package test (cmake -DSTEP=... -P CheckPackage.cmake):
#   install   installs the build tree into WORK/prefix, replacing it
#   headers   the installed headers are exactly those <varek/varek.h> reaches
#   symbols   every symbol libvarek exports belongs to an installed header
#   host      examples/host builds against the prefix and runs

cmake_minimum_required(VERSION 3.25)

include(${HEADERS_MODULE})

set(prefix ${WORK}/prefix)
set(includes ${prefix}/include/varek)

# Fails the step with a heading and one item a line.
function(fail heading)
    list(JOIN ARGN "\n  " items)
    message(FATAL_ERROR "${heading}:\n  ${items}")
endfunction()

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "${command}: ${rc}\n${out}${err}")
    endif()
    set(out "${out}" PARENT_SCOPE)
endfunction()

# The code of the installed headers, comments removed, so that a name a
# comment mentions does not count as declared.
function(read_public_code out)
    file(GLOB_RECURSE headers ${includes}/*.h)
    set(code "")
    foreach(header IN LISTS headers)
        file(READ ${header} text)
        string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " text "${text}")
        string(REGEX REPLACE "//[^\n]*" "" text "${text}")
        string(APPEND code "${text}\n")
    endforeach()
    set(${out} "${code}" PARENT_SCOPE)
endfunction()

# The names each match of pattern in code declares: the identifiers of its
# last, possibly qualified, name ("namespace varek::data {": varek, data).
function(names_of out code pattern)
    string(REGEX MATCHALL "${pattern}" matches "${code}")
    set(names "")
    foreach(m IN LISTS matches)
        string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_:]*" words "${m}")
        list(POP_BACK words name)
        string(REPLACE "::" ";" name "${name}")
        list(APPEND names ${name})
    endforeach()
    list(REMOVE_DUPLICATES names)
    set(${out} ${names} PARENT_SCOPE)
endfunction()

if(STEP STREQUAL "install")
    file(REMOVE_RECURSE ${prefix})
    run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

elseif(STEP STREQUAL "headers")
    # The walk fails on an include the prefix lacks, so the installed
    # headers compile by themselves; what it does not reach is surplus.
    varek_header_closure(reached varek/varek.h ${includes})
    file(GLOB_RECURSE installed RELATIVE ${includes} ${includes}/*)
    set(unreached ${installed})
    list(REMOVE_ITEM unreached ${reached})
    if(unreached)
        fail("Installed, but not reached from varek/varek.h" ${unreached})
    endif()

elseif(STEP STREQUAL "symbols")
    read_public_code(code)
    string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" words "${code}")
    list(REMOVE_DUPLICATES words)
    names_of(namespaces "${code}" "namespace[ \t\n]+[A-Za-z_][A-Za-z0-9_:]*[ \t\n]*{")
    # A definition, not a friend or forward declaration: its name is
    # followed by a base list or its body.
    names_of(classes "${code}"
        "(class|struct)[ \t\n]+(VAREK_EXPORT[ \t\n]+)?[A-Za-z_][A-Za-z0-9_]*[ \t\n]*(final[ \t\n]*)?[:{]")
    names_of(functions "${code}" "[A-Za-z_][A-Za-z0-9_]*[ \t\n]*\\(")

    run(${NM} -D --defined-only -C ${prefix}/${LIBRARY})
    string(REGEX REPLACE "\n$" "" out "${out}")
    string(REPLACE "\n" ";" lines "${out}")
    set(strays "")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[0-9a-f]* *[A-Za-z] " "" symbol "${line}")
        string(REGEX REPLACE "^(typeinfo name for|typeinfo for|vtable for|VTT for|construction vtable for|non-virtual thunk to|virtual thunk to|covariant return thunk to|guard variable for) "
            "" name "${symbol}")
        # An instance of a standard-library template, whose arguments may
        # hold parentheses themselves ("_M_realloc_insert<char const (&) [5]>").
        if(name MATCHES "^([^ ]+ )?(std::|__gnu_cxx::)")
            continue()
        endif()
        string(REGEX REPLACE "\\(.*" "" name "${name}")
        while(name MATCHES "<[^<>]*>")
            string(REGEX REPLACE "<[^<>]*>" "" name "${name}")
        endwhile()
        # A function template's instance names its return type first.
        if(NOT name MATCHES "operator ")
            string(REGEX REPLACE "^.* " "" name "${name}")
        endif()
        # The linker's own (_edata, __bss_start), and the copies of inline
        # code and templates of the standard library and of Qt, which they
        # declare visible.
        if(name MATCHES "^(_|std::|__gnu_cxx::|Q[A-Z])")
            continue()
        endif()
        string(REPLACE "::" ";" parts "${name}")
        while(parts)
            list(GET parts 0 first)
            if(NOT first IN_LIST namespaces)
                break()
            endif()
            list(POP_FRONT parts)
        endwhile()
        # The entity is a class an installed header defines, or a function
        # one declares; its members are named there too. Lambdas ("{lambda")
        # and operators are taken as their enclosing member's.
        list(POP_FRONT parts entity)
        set(belongs FALSE)
        if(entity IN_LIST classes OR (entity IN_LIST functions AND NOT parts))
            set(belongs TRUE)
        endif()
        foreach(member IN LISTS parts)
            string(REGEX REPLACE "^~" "" member "${member}")
            if(NOT member MATCHES "^({|operator)" AND NOT member IN_LIST words)
                set(belongs FALSE)
            endif()
        endforeach()
        if(NOT belongs)
            list(APPEND strays "${symbol}")
        endif()
    endforeach()
    if(strays)
        fail("Exported by ${LIBRARY}, but declared in no installed header" ${strays})
    endif()

elseif(STEP STREQUAL "host")
    set(host ${WORK}/host)
    file(REMOVE_RECURSE ${host})
    run(${CMAKE_COMMAND} -S ${HOST_SOURCE} -B ${host} -G ${GENERATOR}
        -DCMAKE_PREFIX_PATH=${prefix}
        -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
        -DCMAKE_CXX_FLAGS=${CXX_FLAGS}
        -DCMAKE_EXE_LINKER_FLAGS=${EXE_LINKER_FLAGS}
        -DCMAKE_BUILD_TYPE=${BUILD_TYPE})
    run(${CMAKE_COMMAND} --build ${host})
    run(${host}/host)
    if(NOT out MATCHES "host example: ok")
        fail("The example host printed" "${out}")
    endif()

else()
    message(FATAL_ERROR "STEP must be install, headers, symbols or host, not \"${STEP}\"")
endif()
