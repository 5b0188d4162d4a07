# Run by the build (cmake -P) once every kit_<role> archive is made: stops
# the build when a role calls a function, or uses an object, that another
# role defines and the calling role does not name in USES. The includes are
# checked at configure time; this catches the calls an include of a third
# role's header lets through (a role's header that holds another role's
# type, whose member functions are then called).
#
#   -DNM=<nm> [-DCXXFILT=<c++filt>] -DROLES=<role,...>
#   -DARCHIVE_<role>=<file> -DUSES_<role>=<role,...> -DSTAMP=<file>
#
# (the lists are comma-separated, as a custom command's arguments split
# at semicolons).
#
# Only strong definitions count: an inline function or a template emitted
# weakly in every archive that uses it is no call into another role.

cmake_minimum_required(VERSION 3.16)

function(kit_symbols archive kind out)
  execute_process(COMMAND ${NM} -P -g ${archive} OUTPUT_VARIABLE text
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${NM} ${archive} failed")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${text}")
  set(found "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]+) ([A-Za-z])( |$)")
      set(name ${CMAKE_MATCH_1})
      set(type ${CMAKE_MATCH_2})
      if(kind STREQUAL "defined" AND type MATCHES "^[TDBRCG]$")
        list(APPEND found ${name})
      elseif(kind STREQUAL "undefined" AND type STREQUAL "U")
        list(APPEND found ${name})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES found)
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

string(REPLACE "," ";" ROLES "${ROLES}")
foreach(role IN LISTS ROLES)
  string(REPLACE "," ";" USES_${role} "${USES_${role}}")
endforeach()

foreach(role IN LISTS ROLES)
  kit_symbols(${ARCHIVE_${role}} defined symbols)
  foreach(s IN LISTS symbols)
    set("owner_${s}" ${role})
  endforeach()
endforeach()

set(wrong "")
foreach(role IN LISTS ROLES)
  kit_symbols(${ARCHIVE_${role}} undefined symbols)
  foreach(s IN LISTS symbols)
    set(to "${owner_${s}}")
    if(to AND NOT to STREQUAL role AND NOT to IN_LIST USES_${role})
      set(name ${s})
      if(CXXFILT)
        execute_process(COMMAND ${CXXFILT} ${s} OUTPUT_VARIABLE name
                        OUTPUT_STRIP_TRAILING_WHITESPACE)
      endif()
      string(APPEND wrong "\n  kit_${role} calls ${name} (kit_${to})")
    endif()
  endforeach()
endforeach()

if(wrong)
  message(FATAL_ERROR "A kit role calls into a role it does not use "
          "(CMakeLists.txt: kit_role(<role> USES ...)):${wrong}")
endif()
file(TOUCH ${STAMP})
