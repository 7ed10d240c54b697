# qd_add_library(<target> [libraries...]): a static library of every .cpp in the calling folder.
function(qd_add_library target)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARGN})
endfunction()

# qd_add_tests(<target> [libraries...]): one GoogleTest program of every .cpp in the calling folder,
# registered with CTest test by test. Tests find the fixtures through QD_FIXTURES_DIR.
function(qd_add_tests target)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${target} ${srcs})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${target} PRIVATE
    QD_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    QD_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QD_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
