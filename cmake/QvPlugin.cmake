# Adds each listed folder that has a CMakeLists.txt.
function(qv_add_subdirs)
  foreach(dir IN LISTS ARGN)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# Zero-filled plug-in objects must stay zero through construction, and a
# deliverable has to really unload at dlclose. GCC needs a flag for each;
# clang drops no stores before a constructor and binds no symbol unique, so
# it gets neither (the in-class initialisers hold the zero-fill anyway).
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-flifetime-dse=1 QV_HAS_LIFETIME_DSE)
check_cxx_compiler_flag(-fno-gnu-unique QV_HAS_GNU_UNIQUE)
set(QV_UNLOADABLE_OPTIONS "")
if(QV_HAS_GNU_UNIQUE)
  list(APPEND QV_UNLOADABLE_OPTIONS -fno-gnu-unique)
endif()
set(QV_PLUGIN_COMPILE_OPTIONS ${QV_UNLOADABLE_OPTIONS})
if(QV_HAS_LIFETIME_DSE)
  list(APPEND QV_PLUGIN_COMPILE_OPTIONS -flifetime-dse=1)
endif()

# Flags shared by everything that is compiled into a deliverable.
# LOG_TAG is the Android log tag of the deliverable's messages.
function(qv_plugin_flags target)
  cmake_parse_arguments(F "" "LOG_TAG" "" ${ARGN})
  if(NOT F_LOG_TAG)
    set(F_LOG_TAG "QvAlgoEngine")
  endif()
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_compile_options(${target} PRIVATE ${QV_PLUGIN_COMPILE_OPTIONS})
  target_compile_definitions(${target} PRIVATE "QV_LOG_TAG=\"${F_LOG_TAG}\"")
endfunction()

# An object library of plug-in code, compiled with the deliverable flags.
function(qv_add_plugin_objects target)
  cmake_parse_arguments(O "" "LOG_TAG" "SOURCES;LIBS;INCLUDES" ${ARGN})
  add_library(${target} OBJECT ${O_SOURCES})
  qv_plugin_flags(${target} LOG_TAG "${O_LOG_TAG}")
  target_include_directories(${target} PUBLIC ${O_INCLUDES})
  target_link_libraries(${target} PUBLIC qv_sdk_headers ${O_LIBS})
endfunction()

# A deliverable: MODULE library named <registered name>.so, carrying its own
# copy of the plug-in glue; only sarnconnect is exported.
function(qv_add_deliverable name)
  cmake_parse_arguments(D "" "LOG_TAG" "SOURCES;OBJECTS;LIBS" ${ARGN})
  add_library(${name} MODULE ${D_SOURCES})
  foreach(obj IN LISTS D_OBJECTS ITEMS qv_sdk)
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:${obj}>)
    target_link_libraries(${name} PRIVATE ${obj})
  endforeach()
  qv_plugin_flags(${name} LOG_TAG "${D_LOG_TAG}")
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    OUTPUT_NAME "${name}"
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/deliverables")
  # Hidden visibility leaves the standard library's template instances
  # exported; the version script keeps the entry the only symbol.
  target_link_options(${name} PRIVATE -Wl,--no-undefined
    "-Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/deliverable.map")
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${CMAKE_SOURCE_DIR}/cmake/deliverable.map")
  target_link_libraries(${name} PRIVATE ${D_LIBS} qvhost qvplatform ${QV_ANDROID_LOG})
  set_property(GLOBAL APPEND PROPERTY QV_DELIVERABLES ${name})
endfunction()
