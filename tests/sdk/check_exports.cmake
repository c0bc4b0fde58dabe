# Fails unless LIBRARY exports exactly the quillet_* functions of the C interface.
set(expected
  quillet_audit quillet_clear_audit quillet_free_string quillet_get_info quillet_get_view
  quillet_init quillet_navigate quillet_open quillet_register_event_callback
  quillet_register_viewframe_callback quillet_register_webview_ops quillet_screenshot
  quillet_set_permission quillet_set_viewport quillet_shutdown quillet_snapshot
  quillet_start_frame_stream quillet_status quillet_stop_frame_stream quillet_tool_call
  quillet_tool_list quillet_version)
execute_process(COMMAND nm -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(found "")
foreach(line ${lines})
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
  list(APPEND found ${name})
endforeach()
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "exported symbols differ\n expected: ${expected}\n found: ${found}")
endif()
