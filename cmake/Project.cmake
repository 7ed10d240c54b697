# Keeps the project's own libraries (qd_*) that exist; a folder without sources defines no target yet.
function(qd_existing_deps out)
  set(deps)
  foreach(dep IN LISTS ARGN)
    if(dep MATCHES "^qd_" AND NOT TARGET ${dep})
      continue()
    endif()
    list(APPEND deps ${dep})
  endforeach()
  set(${out} ${deps} PARENT_SCOPE)
endfunction()

# qd_exported_folder(<target> <folder>): lets the target and whoever links it include the headers of
# <folder> (a path below the repository root, written as in the include: "platform/rtl/X.h"), and no
# other folder of the repository. A library sees only its own folder and those of the libraries it
# links, so an include that points up the layers, or sideways to a library not linked, fails to compile.
function(qd_exported_folder target folder)
  set(root ${PROJECT_BINARY_DIR}/layers/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${root}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# qd_add_library(<target> [libraries...] [PRIVATE libraries...]): a static library of every .cpp in
# the calling folder. The libraries before PRIVATE are the ones its headers need; those after it only
# its sources.
function(qd_add_library target)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PRIVATE")
  qd_existing_deps(deps ${arg_UNPARSED_ARGUMENTS})
  qd_existing_deps(private_deps ${arg_PRIVATE})
  add_library(${target} STATIC ${srcs})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  qd_exported_folder(${target} ${folder})
  target_link_libraries(${target} PUBLIC ${deps} PRIVATE ${private_deps})
endfunction()

# qd_add_tests(<target> [libraries...]): one GoogleTest program of every .cpp in the calling folder,
# registered with CTest test by test. Tests find the fixtures through QD_FIXTURES_DIR.
function(qd_add_tests target)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  qd_existing_deps(deps ${ARGN})
  add_executable(${target} ${srcs})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${deps} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${target} PRIVATE
    QD_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    QD_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QD_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# qd_add_benchmark(<source.cpp> [libraries...]): one Google Benchmark program named after the source.
function(qd_add_benchmark src)
  get_filename_component(name ${src} NAME_WE)
  qd_existing_deps(deps ${ARGN})
  add_executable(bench_${name} ${src})
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(bench_${name} PRIVATE ${deps} benchmark::benchmark)
endfunction()
