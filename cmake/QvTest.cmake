# A GoogleTest executable registered with CTest. LABELS "threaded" puts it in
# the ThreadSanitizer run.
function(qv_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENV;DEPENDS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set(env "QV_BUILD_DIR=${CMAKE_BINARY_DIR}" "QV_DELIVERABLE_DIR=${CMAKE_BINARY_DIR}/deliverables"
      "QV_SOURCE_DIR=${CMAKE_SOURCE_DIR}" ${T_ENV})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
endfunction()

# GoogleTest/GMock: Debian's prebuilt libraries are built against libstdc++,
# so the libc++ configuration builds them from Debian's sources with the same
# flags as everything else (their GTest:: targets are the same).
macro(qv_find_gtest)
  if(QV_LIBCXX)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  else()
    find_package(GTest REQUIRED)
  endif()
endmacro()
