# vellora_embed_assets(TARGET <target> FOLDER <folder> FUNCTION <qualified name>)
# Embeds every file under FOLDER into TARGET, brotli-compressed at build time,
# as `vellora::shell::AssetTable <FUNCTION>()`. TARGET must link vellora::shell.
function(vellora_embed_assets)
  cmake_parse_arguments(arg "" "TARGET;FOLDER;FUNCTION" "" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE "${arg_FOLDER}" "${arg_FOLDER}/*")
  list(SORT files)
  list(TRANSFORM files PREPEND "${arg_FOLDER}/" OUTPUT_VARIABLE inputs)
  string(MAKE_C_IDENTIFIER "${arg_FUNCTION}" stem)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${stem}.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND vellora_embed_assets assets "${output}" "${arg_FUNCTION}" "${arg_FOLDER}" ${files}
    DEPENDS vellora_embed_assets ${inputs}
    COMMENT "Embedding ${arg_FOLDER}"
    VERBATIM)
  target_sources(${arg_TARGET} PRIVATE "${output}")
endfunction()
