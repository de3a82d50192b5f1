# vellora_embed_assets(TARGET <target> FOLDER <folder> FUNCTION <qualified name>
#                      [BUILT_BY <file>])
# Embeds every file under FOLDER into TARGET, brotli-compressed at build time,
# as `vellora::shell::AssetTable <FUNCTION>()`. TARGET must link vellora::shell.
# BUILT_BY: FOLDER is made by a build step whose output file (a stamp) is
# given; the files are then listed when embedding, since their names change.
function(vellora_embed_assets)
  cmake_parse_arguments(arg "" "TARGET;FOLDER;FUNCTION;BUILT_BY" "" ${ARGN})
  string(MAKE_C_IDENTIFIER "${arg_FUNCTION}" stem)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${stem}.cpp")
  if(arg_BUILT_BY)
    add_custom_command(
      OUTPUT "${output}"
      COMMAND vellora_embed_assets folder "${output}" "${arg_FUNCTION}" "${arg_FOLDER}"
      DEPENDS vellora_embed_assets "${arg_BUILT_BY}"
      COMMENT "Embedding ${arg_FOLDER}"
      VERBATIM)
  else()
    file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE "${arg_FOLDER}" "${arg_FOLDER}/*")
    list(SORT files)
    list(TRANSFORM files PREPEND "${arg_FOLDER}/" OUTPUT_VARIABLE inputs)
    add_custom_command(
      OUTPUT "${output}"
      COMMAND vellora_embed_assets assets "${output}" "${arg_FUNCTION}" "${arg_FOLDER}" ${files}
      DEPENDS vellora_embed_assets ${inputs}
      COMMENT "Embedding ${arg_FOLDER}"
      VERBATIM)
  endif()
  target_sources(${arg_TARGET} PRIVATE "${output}")
endfunction()
