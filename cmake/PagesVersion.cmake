# The version is written once, in project(); the pages' package.json (and its lock) must carry
# the same, so a release never ships pages that name another version.
foreach(manifest package.json package-lock.json)
  set(path ${QUENLARK_ROOT}/pages/${manifest})
  if(EXISTS ${path})
    file(READ ${path} text)
    string(JSON pages_version GET "${text}" version)
    if(NOT pages_version STREQUAL PROJECT_VERSION)
      message(FATAL_ERROR "pages/${manifest} has version ${pages_version} but the project is "
        "${PROJECT_VERSION}: set it with `npm version --no-git-tag-version ${PROJECT_VERSION}` in pages/")
    endif()
  endif()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${QUENLARK_ROOT}/pages/package.json ${QUENLARK_ROOT}/pages/package-lock.json)
