# The warnings every target of the project compiles with. A flag is added only where the compiler
# knows it. QD_WERROR turns them into errors (CI sets it).
include(CheckCXXCompilerFlag)

option(QD_WERROR "Treat compiler warnings as errors" OFF)

set(QD_WARNING_FLAGS -Wall -Wextra)
foreach(flag -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wpedantic -Wcast-align -Wnull-dereference
             -Wlogical-op)
  string(MAKE_C_IDENTIFIER "QD_CXX_HAS${flag}" known)
  check_cxx_compiler_flag(${flag} ${known})
  if(${known})
    list(APPEND QD_WARNING_FLAGS ${flag})
  endif()
endforeach()

# GCC 12 reports -Wrestrict inside libstdc++'s own string code at -O2 (a false positive of that
# release); the warning says nothing about ours there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND QD_WARNING_FLAGS -Wno-restrict)
endif()

if(QD_WERROR)
  list(APPEND QD_WARNING_FLAGS -Werror)
endif()

add_compile_options(${QD_WARNING_FLAGS})
