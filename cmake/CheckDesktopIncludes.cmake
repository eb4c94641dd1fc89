# Keeps the dependency between the simulated desktop and its console one way: the console drives
# the desktop, so no file of the desktop may include one of the console's.
function(touchmute_check_desktop_includes sources)
  foreach(file IN LISTS sources)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      if(line MATCHES "#[ \t]*include[ \t]*[\"<]([^\">]*console/[^\">]*)[\">]")
        message(FATAL_ERROR "${file}: the simulated desktop includes \"${CMAKE_MATCH_1}\", "
                            "which belongs to its console")
      endif()
    endforeach()
  endforeach()
endfunction()
