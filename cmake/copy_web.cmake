# Copies the page's files (the list in the file LIST) into OUT, naming any that is
# missing and how to get it.
#   cmake -DOUT=<folder> -DLIST=<file of the list> -P copy_web.cmake
file(MAKE_DIRECTORY "${OUT}")
file(READ "${LIST}" FILES)
foreach(file IN LISTS FILES)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${file} is missing: run tools/install-deps (it installs the page's "
                        "npm packages from web/package-lock.json and fonts-dejavu-core)")
  endif()
  file(COPY "${file}" DESTINATION "${OUT}")
endforeach()
