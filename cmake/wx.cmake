# wxWidgets through wx-config: wx::base for the core library, wx::gui for
# the dialogs and the programs.
find_program(WX_CONFIG wx-config REQUIRED)

function(wq_wx_target name libs)
  execute_process(COMMAND ${WX_CONFIG} --cxxflags ${libs}
    OUTPUT_VARIABLE cflags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc1)
  execute_process(COMMAND ${WX_CONFIG} --libs ${libs}
    OUTPUT_VARIABLE lflags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc2)
  if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0)
    message(FATAL_ERROR "wx-config failed for ${libs}")
  endif()
  separate_arguments(cflags UNIX_COMMAND "${cflags}")
  separate_arguments(lflags UNIX_COMMAND "${lflags}")
  set(incs "")
  set(defs "")
  set(opts "")
  foreach(f ${cflags})
    if(f MATCHES "^-I(.*)")
      list(APPEND incs ${CMAKE_MATCH_1})
    elseif(f MATCHES "^-DwxUSE_GUI=0$")
      # The core library must compile against the same headers as the
      # programs that link it; it simply uses no GUI class.
    elseif(f MATCHES "^-D(.*)")
      list(APPEND defs ${CMAKE_MATCH_1})
    else()
      list(APPEND opts ${f})
    endif()
  endforeach()
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  # System includes, so the toolkit's own headers never trip -Werror.
  set_target_properties(${name} PROPERTIES
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${incs}"
    INTERFACE_INCLUDE_DIRECTORIES "${incs}"
    INTERFACE_COMPILE_DEFINITIONS "${defs}"
    INTERFACE_COMPILE_OPTIONS "${opts}"
    INTERFACE_LINK_LIBRARIES "${lflags}")
endfunction()

wq_wx_target(wx::base "base")
# The HTTP client of the update checker.
wq_wx_target(wx::net "net,base")
wq_wx_target(wx::gui "core,base,adv,html,xml")

find_library(WQ_TINYXML_LIBRARY tinyxml REQUIRED)
find_path(WQ_TINYXML_INCLUDE tinyxml.h REQUIRED)
