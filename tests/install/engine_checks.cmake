# Shared by the install, package and configure checks (cmake -P scripts).

# Fails the check with what went wrong.
function(check_failed what)
  message(FATAL_ERROR "${what}")
endfunction()

# Runs engine in a fresh, empty directory with input on standard input; the
# output, error output and exit status are put in <prefix>_out, _err, _rc.
function(run_in_empty_dir prefix engine dir input)
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}.stdin "${input}")
  execute_process(COMMAND ${engine} INPUT_FILE ${dir}.stdin WORKING_DIRECTORY ${dir}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  set(${prefix}_out "${out}" PARENT_SCOPE)
  set(${prefix}_err "${err}" PARENT_SCOPE)
  set(${prefix}_rc "${rc}" PARENT_SCOPE)
endfunction()

# The engine, started in an empty directory, opens a new xboard game with a
# move of book (no search, so no search statistics), says in log.info that
# it uses book, and writes nothing but its prompt on standard error.
function(expect_book_move engine dir book)
  file(REAL_PATH ${book} book)
  run_in_empty_dir(run ${engine} ${dir} "xboard\nnew\ngo\nquit\n")
  if(NOT run_rc EQUAL 0)
    check_failed("${engine} ended with ${run_rc}: ${run_out}${run_err}")
  endif()
  if(NOT run_err STREQUAL ">")
    check_failed("${engine} wrote to standard error: ${run_err}")
  endif()
  if(run_out MATCHES "Visited nodes tot" OR NOT run_out MATCHES "\nmove ([a-h][1-8][a-h][1-8])\n")
    check_failed("${engine} did not answer with a book move:\n${run_out}")
  endif()
  set(played ${CMAKE_MATCH_1})
  file(READ ${book} words)
  if(NOT "\n${words}" MATCHES "\n${played}")
    check_failed("${played} is no first move of ${book}")
  endif()
  file(READ ${dir}/log.info info)
  string(FIND "${info}" "\nUsing ${book}\n" at)
  if(at EQUAL -1)
    check_failed("log.info does not say that ${book} is used:\n${info}")
  endif()
endfunction()

# The shipped Syzygy tables under dir, as installed from the source tree's
# data/syzygy (empty when the engine reads no Syzygy tables); and the engine
# opening them there.
function(shipped_tables out dir)
  set(tables "")
  if(WITH_SYZYGY)
    file(GLOB names RELATIVE ${SOURCE_DIR}/data/syzygy ${SOURCE_DIR}/data/syzygy/*.rtbw ${SOURCE_DIR}/data/syzygy/*.rtbz)
    foreach(name ${names})
      list(APPEND tables ${dir}/${name})
    endforeach()
  endif()
  set(${out} ${tables} PARENT_SCOPE)
endfunction()

function(expect_tables_open engine dir tables)
  if(NOT WITH_SYZYGY)
    return()
  endif()
  run_in_empty_dir(run ${engine} ${dir} "egtpath syzygy ${tables}\nquit\n")
  if(NOT run_out MATCHES "SyzygyPath: tables of up to 4 pieces")
    check_failed("${engine} did not open the shipped tables in ${tables}: ${run_out}${run_err}")
  endif()
endfunction()
