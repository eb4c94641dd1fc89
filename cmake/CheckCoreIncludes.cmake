# Keeps the core portable: its files may include one another and the C++ standard library,
# nothing else.
set(TOUCHMUTE_STD_HEADERS
    algorithm any array atomic bit bitset cassert cctype cerrno cfloat charconv chrono cinttypes
    climits cmath compare concepts cstddef cstdint cstdio cstdlib cstring ctime deque exception
    functional initializer_list iomanip ios iosfwd iostream istream iterator limits list locale
    map memory mutex new numeric optional ostream queue random ranges ratio set span sstream
    stack stdexcept string string_view system_error tuple type_traits typeinfo unordered_map
    unordered_set utility variant vector)

function(touchmute_check_core_includes sources)
  foreach(file IN LISTS sources)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      if(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
        set(header ${CMAKE_MATCH_1})
        if(NOT header IN_LIST TOUCHMUTE_STD_HEADERS)
          message(FATAL_ERROR "${file}: the core includes <${header}>, which is not the C++ standard library")
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(header ${CMAKE_MATCH_1})
        if(NOT header MATCHES "^(app|guard|seizer|menu|diag|touchpad)/")
          message(FATAL_ERROR "${file}: the core includes \"${header}\", which is outside the core")
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()
