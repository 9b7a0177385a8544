# Builds pages/ with npm and lists pages/dist in a Qt resource file under the prefix "/pages".
#   cmake -DPAGES_DIR=... -DNPM=... -DQRC=... -P build_pages.cmake

# npm records the lock it installed from in node_modules/.package-lock.json; a newer
# package-lock.json means the dependencies changed since.
if(NOT EXISTS "${PAGES_DIR}/node_modules" OR
   "${PAGES_DIR}/package-lock.json" IS_NEWER_THAN "${PAGES_DIR}/node_modules/.package-lock.json")
  execute_process(COMMAND "${NPM}" ci --no-audit --no-fund
    WORKING_DIRECTORY "${PAGES_DIR}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "npm ci in ${PAGES_DIR} failed")
  endif()
endif()

execute_process(COMMAND "${NPM}" run build
  WORKING_DIRECTORY "${PAGES_DIR}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "npm run build in ${PAGES_DIR} failed")
endif()

set(dist "${PAGES_DIR}/dist")
if(NOT EXISTS "${dist}/index.html")
  message(FATAL_ERROR "the pages build left no ${dist}/index.html")
endif()

file(GLOB_RECURSE files RELATIVE "${dist}" "${dist}/*")
list(SORT files)
set(content "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/pages\">\n")
foreach(file IN LISTS files)
  string(APPEND content "  <file alias=\"${file}\">${dist}/${file}</file>\n")
endforeach()
string(APPEND content "</qresource>\n</RCC>\n")
# Written every time, even when unchanged: a rebuilt file under the same name must be embedded
# again, and rcc runs when this list is newer than its output.
file(WRITE "${QRC}" "${content}")
