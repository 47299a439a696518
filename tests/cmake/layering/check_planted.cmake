# Runs the include check on a planted tree and checks its verdict:
#   cmake -DCHECK=<check script> -DTABLE=<table> -DROOT=<tree> -DEXPECT=refused|control -P ...
execute_process(
    COMMAND ${CMAKE_COMMAND} -DTABLE=${TABLE} -DROOT=${ROOT} -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(CONCAT refusal "app/terminal/ui/planted_panel.cpp: "
    "#include \"app/listing/ui/list_repo_sheet.h\" breaks the rule \"terminal: ")
if(EXPECT STREQUAL "refused")
    if(result EQUAL 0)
        message(FATAL_ERROR "The planted include passed the check:\n${out}")
    endif()
    string(FIND "${err}" "${refusal}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR
            "The check failed without naming the file, the include and the rule:\n${err}")
    endif()
    string(FIND "${err}" "appearance.h\" breaks" allowed_refused)
    if(NOT allowed_refused EQUAL -1)
        message(FATAL_ERROR "The check refused an include the rule allows:\n${err}")
    endif()
elseif(NOT result EQUAL 0)
    message(FATAL_ERROR "The control tree must pass the check:\n${err}")
endif()
