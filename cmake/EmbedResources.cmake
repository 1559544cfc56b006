# Embeds text resources (the viewer's script and style sheet, the archive's text tables) into the
# core library as C++ string constants, so the files stay real files that can be linted and tested.
#
# lorewick_embed_resources(<output.cpp> <namespace> <name>=<file> ...)
# generates a source defining `extern const std::string_view <namespace>::<name>` for each pair.
function(lorewick_embed_resources output ns)
  set(args "")
  set(deps "")
  foreach(pair IN LISTS ARGN)
    string(REPLACE "=" ";" parts "${pair}")
    list(GET parts 0 name)
    list(GET parts 1 file)
    list(APPEND args "${name}=${file}")
    list(APPEND deps "${file}")
  endforeach()
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DNAMESPACE=${ns} "-DPAIRS=${args}"
            -P "${PROJECT_SOURCE_DIR}/cmake/EmbedResourcesScript.cmake"
    DEPENDS ${deps} "${PROJECT_SOURCE_DIR}/cmake/EmbedResourcesScript.cmake"
    COMMENT "Embedding resources into ${output}"
    VERBATIM)
endfunction()

# lorewick_viewer_script(<output.js> <template.js> <strings.json>)
# generates the viewer script from its template with the text tables of the strings file put in.
function(lorewick_viewer_script output template strings)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DTEMPLATE=${template} -DSTRINGS=${strings}
            -P "${PROJECT_SOURCE_DIR}/cmake/ViewerScriptScript.cmake"
    DEPENDS "${template}" "${strings}" "${PROJECT_SOURCE_DIR}/cmake/ViewerScriptScript.cmake"
    COMMENT "Putting the archive's text tables into ${output}"
    VERBATIM)
endfunction()
