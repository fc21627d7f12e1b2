# The program's layers, one static library each, linked only downward:
#
#   kroma_app  ->  kroma_colorize, kroma_strip, kroma_files, kroma_console  ->  kroma_base
#
# base: text primitives, numbers, errors, colour table, signals, the byte scanner. files: the file
# layer. console: console, screen model, terminal. colorize and strip: the pure line transforms,
# which see base alone. app: options, words, the error trap, the usage screen, the runs' wiring.
#
# A layer's code includes its own headers and those of the layers below it as "<layer>/x.h", and
# no others: each layer's include root is a folder of the build tree holding a folder named after
# the layer with one link to each header of src/<layer>. A library carries its own root and,
# through what it links, the roots below it, so an include of "app/x.h" from colorize/ finds no
# such file. The headers of a layer's folder internal/ are on no root but the layer's own private
# one, as "<layer>/internal/x.h": what only that library's sources may see.
get_filename_component(KROMA_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
include(${CMAKE_CURRENT_LIST_DIR}/version.cmake)

# kroma_layer(NAME [USES LOWER...]): the library kroma_NAME of src/NAME/*.cpp.
function(kroma_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" USES)
  set(root ${PROJECT_BINARY_DIR}/layers/${name})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${name})
  file(GLOB headers CONFIGURE_DEPENDS ${KROMA_SOURCE_ROOT}/src/${name}/*.h)
  foreach(header IN LISTS headers)
    get_filename_component(header_name ${header} NAME)
    file(CREATE_LINK ${header} ${root}/${name}/${header_name} SYMBOLIC)
  endforeach()
  set(private_root ${PROJECT_BINARY_DIR}/layers/${name}.internal)
  file(REMOVE_RECURSE ${private_root})
  if(IS_DIRECTORY ${KROMA_SOURCE_ROOT}/src/${name}/internal)
    file(MAKE_DIRECTORY ${private_root}/${name})
    file(CREATE_LINK ${KROMA_SOURCE_ROOT}/src/${name}/internal ${private_root}/${name}/internal
         SYMBOLIC)
  endif()

  file(GLOB sources CONFIGURE_DEPENDS ${KROMA_SOURCE_ROOT}/src/${name}/*.cpp)
  list(REMOVE_ITEM sources ${KROMA_SOURCE_ROOT}/src/app/main.cpp)
  add_library(kroma_${name} STATIC ${sources})
  target_include_directories(kroma_${name} PUBLIC ${root})
  if(IS_DIRECTORY ${private_root})
    target_include_directories(kroma_${name} PRIVATE ${private_root})
  endif()
  foreach(lower IN LISTS layer_USES)
    target_link_libraries(kroma_${name} PUBLIC kroma_${lower})
  endforeach()
endfunction()

kroma_layer(base)
kroma_layer(files USES base)
# The file layer's block size, when a build sets one other than its own (to run the tests at 8192).
set(KROMA_BLOCK_SIZE "" CACHE STRING "Bytes of each read and write; empty for the file layer's own")
if(KROMA_BLOCK_SIZE)
  target_compile_definitions(kroma_files PUBLIC KROMA_BLOCK_SIZE=${KROMA_BLOCK_SIZE})
endif()
kroma_layer(console USES base)
kroma_layer(colorize USES base)
kroma_layer(strip USES base)
kroma_layer(app USES colorize strip files console base)
# What --version prints.
target_compile_definitions(kroma_app PRIVATE KROMA_VERSION="${KROMA_VERSION_NUMBER}")
