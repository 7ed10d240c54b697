# Tests that the layers hold: a source of each library below fails to compile when it includes a
# header of a layer above it, or of a library beside it that it does not link. Each test builds
# one small object library, so the tests take the build folder in turn.
set(QD_LAYER_RULES
  "qd_rtl:platform/data/DB.h"
  "qd_data:platform/ado/ADODB.h"
  "qd_ado:platform/soap/SOAPHTTPClient.h"
  "qd_soap:platform/data/DB.h"
  "qd_ado:foundation/Startup.h"
  "qd_foundation:domain/VtoCompany.h"
  "qd_foundation:hos/HOSServices.h"
  "qd_domain:hos/HOSServices.h"
  "qd_hos:domain/VtoCompany.h"
  "qd_domain:app/uMain.h"
  "qd_hos:app/uMain.h")

foreach(rule IN LISTS QD_LAYER_RULES)
  string(REPLACE ":" ";" parts ${rule})
  list(GET parts 0 library)
  list(GET parts 1 header)
  if(NOT TARGET ${library})
    continue()
  endif()
  string(MAKE_C_IDENTIFIER "${library}_includes_${header}" probe)
  set(source ${PROJECT_BINARY_DIR}/layer_probes/${probe}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${header}\"\n")
  add_library(${probe} OBJECT EXCLUDE_FROM_ALL ${source})
  target_link_libraries(${probe} PRIVATE ${library})
  add_test(NAME LayerRules.${library}_cannot_include_${header}
           COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target ${probe})
  string(REPLACE "." "\\." header_pattern ${header})
  set_tests_properties(LayerRules.${library}_cannot_include_${header} PROPERTIES
    PASS_REGULAR_EXPRESSION "${header_pattern}[':]* (No such file|file not found)"
    RESOURCE_LOCK qd_build_folder)
endforeach()

# The same probe with a header the library may include compiles: the failures above come from the
# rule, not from the probe.
set(probe qd_domain_includes_its_lower_layers)
set(source ${PROJECT_BINARY_DIR}/layer_probes/${probe}.cpp)
file(CONFIGURE OUTPUT ${source} CONTENT
  "#include \"domain/VtoCompany.h\"\n#include \"foundation/Startup.h\"\n#include \"platform/ado/ADODB.h\"\n#include \"platform/rtl/SysUtils.h\"\n")
if(TARGET qd_domain)
  add_library(${probe} OBJECT EXCLUDE_FROM_ALL ${source})
  target_link_libraries(${probe} PRIVATE qd_domain)
  add_test(NAME LayerRules.qd_domain_includes_its_lower_layers
           COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target ${probe})
  set_tests_properties(LayerRules.qd_domain_includes_its_lower_layers PROPERTIES RESOURCE_LOCK qd_build_folder)
endif()
