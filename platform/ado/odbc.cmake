# The ODBC provider of qd_ado needs the driver manager (unixODBC).
if(TARGET qd_ado AND TARGET ODBC::ODBC)
  target_link_libraries(qd_ado PUBLIC ODBC::ODBC)
endif()
