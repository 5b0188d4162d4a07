# The door kit is one static library per role, each in its own folder
# kit/<role>/, with kit/doorkit.h (the door's calls) beside them.
#
#   kit_role(<role> [USES <role>...] [LIBS <library>...])
#
# makes kit_<role> from kit/<role>/*.cpp and links it to the roles it uses.
# Every file of the role is read at configure time: an #include of
# "kit/<other>/..." from a role not named in USES stops the configure, so a
# wrong include fails the build. kit/doorkit.h is open to every role. The
# files are configure dependencies, so an edit to one is checked again on
# the next build. Once the archives are built, kit_calls checks the calls
# as well (cmake/KitCalls.cmake): a role that calls into a role it does
# not name in USES, through a header that let it in, stops the build.
# The roles stand in layers: none uses a role that uses it.

# Stops the configure when <file> includes a kit header that <role> may not
# use. <role> empty: only kit/doorkit.h may be included (the door, the DOS
# layer).
function(kit_check_includes file role allowed)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY
               CMAKE_CONFIGURE_DEPENDS ${file})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]kit/")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "kit/[^\">]*" path "${line}")
    if(path STREQUAL "kit/doorkit.h")
      continue()
    endif()
    if(role AND path MATCHES "^kit/([a-z_]+)/[^/]+$")
      set(to ${CMAKE_MATCH_1})
      if(to STREQUAL role OR to IN_LIST allowed)
        continue()
      endif()
      message(FATAL_ERROR "${file} includes ${path}, but kit_${role} "
              "does not use kit_${to} (CMakeLists.txt: "
              "kit_role(${role} USES ...))")
    endif()
    message(FATAL_ERROR "${file} includes ${path}: outside the kit only "
            "kit/doorkit.h may be included")
  endforeach()
endfunction()

function(kit_role role)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "USES;LIBS")
  set(dir ${CMAKE_SOURCE_DIR}/kit/${role})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB files CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  if(NOT sources)
    message(FATAL_ERROR "kit_role(${role}): no sources in ${dir}")
  endif()
  foreach(f IN LISTS files)
    kit_check_includes(${f} ${role} "${ARG_USES}")
  endforeach()
  add_library(kit_${role} STATIC ${sources})
  target_include_directories(kit_${role} PUBLIC ${CMAKE_SOURCE_DIR})
  set(deps "")
  foreach(u IN LISTS ARG_USES)
    list(APPEND deps kit_${u})
  endforeach()
  target_link_libraries(kit_${role} PUBLIC ${deps} ${ARG_LIBS})
  set_property(GLOBAL APPEND PROPERTY KIT_ROLES ${role})
  set_property(GLOBAL PROPERTY KIT_USES_${role} ${ARG_USES})
  set_property(GLOBAL APPEND PROPERTY KIT_ROLE_USES ${ARG_USES})
endfunction()

# After the last kit_role: every role used is one, every folder under kit/
# is a role, nothing else lies in kit/ but doorkit.h; makes `kit`, all the
# roles together, for the door and the tests to link, and kit_calls, the
# check of every role's calls, part of every build.
function(kit_roles_done)
  get_property(roles GLOBAL PROPERTY KIT_ROLES)
  get_property(uses GLOBAL PROPERTY KIT_ROLE_USES)
  foreach(u IN LISTS uses)
    if(NOT u IN_LIST roles)
      message(FATAL_ERROR "kit_role: USES ${u}, which is no kit_role")
    endif()
  endforeach()
  file(GLOB entries RELATIVE ${CMAKE_SOURCE_DIR}/kit CONFIGURE_DEPENDS
       LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/kit/*)
  foreach(e IN LISTS entries)
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/kit/${e})
      if(NOT e IN_LIST roles)
        message(FATAL_ERROR "kit/${e}/ is no kit_role: add it to "
                "CMakeLists.txt")
      endif()
    elseif(NOT e STREQUAL "doorkit.h")
      message(FATAL_ERROR "kit/${e}: the kit's sources live in the role "
              "folders; only doorkit.h sits in kit/")
    endif()
  endforeach()
  kit_check_includes(${CMAKE_SOURCE_DIR}/kit/doorkit.h "" "")
  add_library(kit INTERFACE)
  set(calls_args "")
  set(archives "")
  foreach(r IN LISTS roles)
    target_link_libraries(kit INTERFACE kit_${r})
    get_property(u GLOBAL PROPERTY KIT_USES_${r})
    string(REPLACE ";" "," u "${u}")
    list(APPEND calls_args "-DARCHIVE_${r}=$<TARGET_FILE:kit_${r}>"
         "-DUSES_${r}=${u}")
    list(APPEND archives kit_${r})
  endforeach()
  string(REPLACE ";" "," role_list "${roles}")
  find_program(KIT_CXXFILT NAMES c++filt)
  if(KIT_CXXFILT)
    list(APPEND calls_args "-DCXXFILT=${KIT_CXXFILT}")
  endif()
  set(stamp ${CMAKE_BINARY_DIR}/kit_calls.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DROLES=${role_list}
            ${calls_args} -DSTAMP=${stamp}
            -P ${CMAKE_SOURCE_DIR}/cmake/KitCalls.cmake
    DEPENDS ${archives} ${CMAKE_SOURCE_DIR}/cmake/KitCalls.cmake
    COMMENT "Checking the kit roles' calls against their USES"
    VERBATIM)
  add_custom_target(kit_calls ALL DEPENDS ${stamp})
endfunction()

# The door's folders: a file of `folder` may include the door's headers
# only from `folder` itself and the folders USES names (door/ uses them
# all and is not checked).
function(door_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "USES")
  set(door_folders common hostdata features door)
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp
       ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  foreach(f IN LISTS files)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY
                 CMAKE_CONFIGURE_DEPENDS ${f})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z]+/")
    foreach(line IN LISTS lines)
      string(REGEX MATCH "\"([a-z]+)/" _ "${line}")
      set(to ${CMAKE_MATCH_1})
      if(to STREQUAL folder OR to IN_LIST ARG_USES
         OR NOT to IN_LIST door_folders)
        continue()
      endif()
      message(FATAL_ERROR "${f} includes ${to}/: ${folder}/ stands below "
              "${to}/ (CMakeLists.txt: door_layer(${folder} USES ...))")
    endforeach()
  endforeach()
endfunction()
