# The layers of Kelvane as libraries with include roots of their own.
#
# Every layer is declared with kelvane_layer(), from the bottom up. A layer
# may depend only on layers declared before it: a dependency that runs
# upward stops the configuration. A layer's headers are reachable only
# through include roots, folders in the build tree that hold links to the
# headers of the layer's source folder under the same paths as in the source
# tree ("engine/table/work_area.h"):
#   - the public root, with the headers that are the layer's interface, for
#     every target that links the layer;
#   - the internal root, with all of its headers, for the layer itself, for
#     the layers that name it under INTERNALS (the engine's layers among
#     themselves, the component layer over the engine) and for tests
#     (kelvane_<name>_internals).
# A file that includes a header its target cannot reach fails to compile.
# There is no include path to the source tree as a whole.

set_property(GLOBAL PROPERTY KELVANE_LAYERS "")

# kelvane_stage_headers(<root> <folder> [RECURSE] [ONLY <names>...] [EXCEPT <names>...])
# Makes <root>/<folder>/<name>.h a link to every header of the source folder
# <folder> (relative to the source tree), and only those; with RECURSE also
# the headers of its subfolders. ONLY keeps the headers named (ONLY NONE
# keeps none), EXCEPT leaves out the headers named.
function(kelvane_stage_headers root folder)
  cmake_parse_arguments(ARG "RECURSE" "" "ONLY;EXCEPT" ${ARGN})
  if(ARG_RECURSE)
    set(glob GLOB_RECURSE)
  else()
    set(glob GLOB)
  endif()
  file(${glob} headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
       ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(header ${headers})
    get_filename_component(file_name ${header} NAME)
    if((ARG_ONLY AND NOT file_name IN_LIST ARG_ONLY) OR file_name IN_LIST ARG_EXCEPT)
      continue()
    endif()
    get_filename_component(dir ${root}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${header} ${root}/${header} SYMBOLIC)
  endforeach()
endfunction()

# kelvane_layer(<name> DIR <folder> [DEPS <layers>...] [INTERNALS <layers>...]
#               [PUBLIC_HEADERS <names>... | PRIVATE_HEADERS <names>... | INTERNAL]
#               [LIBS <targets>...] [SOURCES <files>...])
# The library kelvane_<name> from the .cc files of <folder> (not its
# subfolders, not main.cc) and SOURCES. It links the layers DEPS and the
# outside libraries LIBS, and sees the internal headers of the layers
# INTERNALS. Its public headers are PUBLIC_HEADERS, or all but
# PRIVATE_HEADERS, or none (INTERNAL), or else all of them.
function(kelvane_layer name)
  cmake_parse_arguments(ARG "INTERNAL" "DIR" "DEPS;INTERNALS;PUBLIC_HEADERS;PRIVATE_HEADERS;LIBS;SOURCES"
                        ${ARGN})
  get_property(below GLOBAL PROPERTY KELVANE_LAYERS)
  foreach(dep ${ARG_DEPS} ${ARG_INTERNALS})
    if(NOT dep IN_LIST below)
      message(FATAL_ERROR "Layer ${name} may not depend on ${dep}: a layer depends only on "
                          "layers below it, declared before it (${below})")
    endif()
  endforeach()

  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${ARG_DIR}/*.cc)
  list(FILTER sources EXCLUDE REGEX ".*/main\\.cc$")
  list(APPEND sources ${ARG_SOURCES})

  set(public_root ${CMAKE_BINARY_DIR}/layers/${name})
  set(internal_root ${CMAKE_BINARY_DIR}/layers/${name}.internal)
  set(only "")
  set(except "")
  if(ARG_INTERNAL)
    set(only NONE)
  elseif(ARG_PUBLIC_HEADERS)
    set(only ${ARG_PUBLIC_HEADERS})
  elseif(ARG_PRIVATE_HEADERS)
    set(except ${ARG_PRIVATE_HEADERS})
  endif()
  kelvane_stage_headers(${internal_root} ${ARG_DIR})
  kelvane_stage_headers(${public_root} ${ARG_DIR} ONLY ${only} EXCEPT ${except})

  set(target kelvane_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    set(scope PUBLIC)
    target_include_directories(${target} PRIVATE ${internal_root})
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${public_root})
  add_library(${target}_internals INTERFACE)
  target_include_directories(${target}_internals INTERFACE ${internal_root})
  target_link_libraries(${target}_internals INTERFACE ${target})
  foreach(dep ${ARG_DEPS})
    target_link_libraries(${target} ${scope} kelvane_${dep})
  endforeach()
  foreach(dep ${ARG_INTERNALS})
    if(sources)
      target_link_libraries(${target} PRIVATE kelvane_${dep}_internals)
    endif()
    target_link_libraries(${target}_internals INTERFACE kelvane_${dep}_internals)
  endforeach()
  if(ARG_LIBS)
    target_link_libraries(${target} ${scope} ${ARG_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY KELVANE_LAYERS ${name})
endfunction()
