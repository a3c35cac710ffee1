# The layers of Kelvane as libraries with include roots of their own.
#
# Every layer is declared with kelvane_layer(), from the bottom up. A layer
# may depend only on layers declared before it: a dependency that runs
# upward stops the configuration. A layer's headers are reachable only
# through its include root, a folder in the build tree that holds links to
# the headers of the layer's own source folder, under the same paths as in
# the source tree ("engine/table/work_area.h"). Only the targets that link a
# layer get its root, so a file that includes a header of a layer its target
# does not link fails to compile. There is no include path to the source
# tree as a whole.

set_property(GLOBAL PROPERTY KELVANE_LAYERS "")

# kelvane_stage_headers(<root> <folder> [RECURSE])
# Makes <root>/<folder>/<name>.h a link to every header of the source folder
# <folder> (relative to the source tree), and only those; with RECURSE also
# the headers of its subfolders.
function(kelvane_stage_headers root folder)
  cmake_parse_arguments(ARG "RECURSE" "" "" ${ARGN})
  if(ARG_RECURSE)
    set(glob GLOB_RECURSE)
  else()
    set(glob GLOB)
  endif()
  file(${glob} headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
       ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  file(REMOVE_RECURSE ${root})
  foreach(header ${headers})
    get_filename_component(dir ${root}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${header} ${root}/${header} SYMBOLIC)
  endforeach()
endfunction()

# kelvane_layer(<name> DIR <folder> [DEPS <layers>...] [LIBS <targets>...]
#               [SOURCES <files>...])
# The library kelvane_<name> from the .cc files of <folder> (not its
# subfolders, not main.cc) and SOURCES, with <folder>'s headers as its include
# root; it links the layers DEPS and the outside libraries LIBS.
function(kelvane_layer name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS;LIBS;SOURCES" ${ARGN})
  get_property(below GLOBAL PROPERTY KELVANE_LAYERS)
  foreach(dep ${ARG_DEPS})
    if(NOT dep IN_LIST below)
      message(FATAL_ERROR "Layer ${name} may not depend on ${dep}: a layer depends only on "
                          "layers below it, declared before it (${below})")
    endif()
  endforeach()

  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${ARG_DIR}/*.cc)
  list(FILTER sources EXCLUDE REGEX ".*/main\\.cc$")
  list(APPEND sources ${ARG_SOURCES})
  set(root ${CMAKE_BINARY_DIR}/layers/${name})
  kelvane_stage_headers(${root} ${ARG_DIR})

  set(target kelvane_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${root})
  foreach(dep ${ARG_DEPS})
    target_link_libraries(${target} ${scope} kelvane_${dep})
  endforeach()
  if(ARG_LIBS)
    target_link_libraries(${target} ${scope} ${ARG_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY KELVANE_LAYERS ${name})
endfunction()
