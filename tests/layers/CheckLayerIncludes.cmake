# cmake -DROOT=<source tree> -P CheckLayerIncludes.cmake
# Fails when a layer's file includes a header of a layer above it. Each
# folder below may include the folders listed for it (and its own files);
# a header without a folder is looked up in common/include, then in src.
# The list mirrors the link graph of the top CMakeLists.txt.
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()

set(common include core system)
set(allowed_include     include)
set(allowed_core        ${common})
set(allowed_system      ${common})
set(allowed_Logic       ${common} Logic)
set(allowed_gl          ${common} gl)
set(allowed_graphics    ${common} Logic gl graphics)
set(allowed_ui          ${common} Logic gl graphics ui)
# The sounds are logic objects that reach the host through System.
set(allowed_audio       ${common} Logic audio)
set(allowed_openal      ${common} Logic audio openal)
set(allowed_app         ${common} Logic gl graphics ui audio openal app)
set(allowed_platform    ${common} Logic gl graphics ui audio openal app platform)

set(folders
  include  common/include
  core     common/src/core
  system   common/src/system
  Logic    common/src/Logic
  gl       common/src/gl
  graphics common/src/graphics
  ui       common/src/ui
  audio    common/src/audio
  openal   common/src/openal
  app      src
  app      src/Graphics
  platform platform/linux)

# The layer of an included name, "" when it is none of ours (a system or
# library header).
function(layer_of name out)
  set(l "")
  if(name MATCHES "^(core|system|Logic|gl|graphics|ui|audio|openal)/")
    set(l ${CMAKE_MATCH_1})
  elseif(name MATCHES "^platform/")
    set(l platform)
  elseif(name MATCHES "^Graphics/")
    set(l app)
  elseif(NOT name MATCHES "/")
    if(EXISTS ${ROOT}/common/include/${name})
      set(l include)
    elseif(EXISTS ${ROOT}/src/${name} OR EXISTS ${ROOT}/src/Graphics/${name})
      set(l app)
    endif()
  endif()
  set(${out} "${l}" PARENT_SCOPE)
endfunction()

set(faults 0)
list(LENGTH folders n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET folders ${i} layer)
  list(GET folders ${j} dir)
  file(GLOB files ${ROOT}/${dir}/*)
  foreach(f ${files})
    if(IS_DIRECTORY ${f})
      continue()
    endif()
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
      # A file of the same folder.
      get_filename_component(here ${f} DIRECTORY)
      if(EXISTS ${here}/${name} AND NOT name MATCHES "/")
        continue()
      endif()
      layer_of("${name}" to)
      if(to STREQUAL "" OR to STREQUAL layer)
        continue()
      endif()
      list(FIND allowed_${layer} ${to} k)
      if(k LESS 0)
        file(RELATIVE_PATH rel ${ROOT} ${f})
        message("${rel}: \"${name}\" points up from ${layer} to ${to}")
        math(EXPR faults "${faults} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) point up a layer")
endif()
message("every include points down or across its own layer")
