# The page build, run by the build (cmake -P): type check, lint, then Vite.
#   -DNODE=<node> -DUI=<desktop/ui> -DOUT=<output folder> -DSTAMP=<file>
# Fails the build on the first step that fails; the packages come from
# scripts/setup.sh (npm ci), never from here.
foreach(name NODE UI OUT STAMP)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "BuildPages.cmake: ${name} is not set")
  endif()
endforeach()

if(NOT EXISTS "${UI}/node_modules/.package-lock.json")
  message(FATAL_ERROR "The page packages are not installed: run `bash scripts/setup.sh` "
                      "(it runs npm ci in desktop/ui).")
endif()

function(run_step what)
  execute_process(COMMAND "${NODE}" ${ARGN} WORKING_DIRECTORY "${UI}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Page build: ${what} failed.")
  endif()
endfunction()

run_step("type check" node_modules/typescript/bin/tsc --noEmit -p tsconfig.json)
run_step("type check of the build configs" node_modules/typescript/bin/tsc --noEmit -p tsconfig.node.json)
run_step("lint" node_modules/eslint/bin/eslint.js --max-warnings 0 .)
run_step("vite build" node_modules/vite/bin/vite.js build --logLevel warn --outDir "${OUT}" --emptyOutDir)
file(TOUCH "${STAMP}")
