# The library's folders under src/, each its own object library. A folder's include path holds
# only itself and the folders it may use (symbolic links under <build>/layers/<folder>/), so an
# include that climbs ("signers/..." from crypto/) does not build.
#
# The order, bottom to top; each folder may use the folders before it (port uses none, exports
# and operations may use all). Keep docs/ARCHITECTURE.md's table in step with this list.
set(QL_LAYERS
  port foundation oldapi seal pdfgen crypto remote bindings certs signers services signing
  oldsign oldannot operations exports)

# External libraries each layer compiles against (headers and link usage).
set(QL_LAYER_DEPENDENCIES PkgConfig::JSONCPP Boost::regex)

# ql_layer_root(<folder> <uses...>): the include folder a layer sees.
function(ql_layer_root layer)
  set(root ${CMAKE_BINARY_DIR}/layers/${layer})
  file(MAKE_DIRECTORY ${root})
  foreach(dir ${layer} ${ARGN})
    if(NOT IS_SYMLINK ${root}/${dir})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${dir} ${root}/${dir} SYMBOLIC)
    endif()
  endforeach()
endfunction()

# The platform layer: the only code that talks to the system and the Linux libraries directly. It
# is a static library of its own, since the siblings link it too.
ql_layer_root(port)
file(GLOB QL_PORT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/port/*.cpp)
add_library(quillora_port STATIC ${QL_PORT_SOURCES})
target_include_directories(quillora_port PUBLIC ${CMAKE_SOURCE_DIR}/include ${CMAKE_BINARY_DIR}/layers/port)
target_link_libraries(quillora_port PUBLIC
  PkgConfig::PUGIXML OpenSSL::Crypto OpenSSL::SSL ZLIB::ZLIB PkgConfig::CURL PkgConfig::P11
  ${GIF_LIBRARY} Threads::Threads ${CMAKE_DL_LIBS})

# ql_add_layers(): the layers above port, then the libraries made of their objects (called once
# the siblings, whose headers the layers use, are targets).
function(ql_add_layers)
set(QL_LAYER_OBJECTS)
set(below port)
foreach(layer ${QL_LAYERS})
  if(layer STREQUAL "port")
    continue()
  endif()
  ql_layer_root(${layer} ${below})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${layer}/*.cpp)
  if(sources)
    add_library(ql_${layer} OBJECT ${sources})
    target_include_directories(ql_${layer} PRIVATE ${CMAKE_BINARY_DIR}/layers/${layer})
    target_compile_definitions(ql_${layer} PRIVATE QL_BUILDING_LIBRARY)
    target_link_libraries(ql_${layer} PUBLIC quillora_port ${QL_LAYER_DEPENDENCIES})
    # The siblings the library imports (it does not load without them): their headers.
    foreach(imported VN_SigReadPDF HandWriteDll)
      if(TARGET ${imported})
        target_link_libraries(ql_${layer} PUBLIC ${imported})
      endif()
    endforeach()
    list(APPEND QL_LAYER_OBJECTS $<TARGET_OBJECTS:ql_${layer}>)
  endif()
  list(APPEND below ${layer})
endforeach()

# The library's own code builds once; the shared library and the unit tests both take these
# objects. Unit tests see all of src/.
add_library(quillora_core STATIC ${QL_LAYER_OBJECTS})
target_include_directories(quillora_core PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(quillora_core PUBLIC quillora_port ${QL_LAYER_DEPENDENCIES})
foreach(imported VN_SigReadPDF HandWriteDll)
  if(TARGET ${imported})
    target_link_libraries(quillora_core PUBLIC ${imported})
  endif()
endforeach()

add_library(Quillora SHARED ${QL_LAYER_OBJECTS})
target_link_libraries(Quillora PRIVATE quillora_port ${QL_LAYER_DEPENDENCIES})
foreach(imported VN_SigReadPDF HandWriteDll)
  if(TARGET ${imported})
    target_link_libraries(Quillora PRIVATE ${imported})
  endif()
endforeach()
target_link_options(Quillora PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL
  -Wl,--version-script=${CMAKE_SOURCE_DIR}/src/exports.map)
set_target_properties(Quillora PROPERTIES LINK_DEPENDS ${CMAKE_SOURCE_DIR}/src/exports.map)
endfunction()
