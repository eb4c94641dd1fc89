# Runs inside `cmake --install`, where CMAKE_INSTALL_PREFIX is the prefix of this install, which
# `--prefix` may have changed since configure. A file whose path depends on the prefix in a way a
# relative DESTINATION cannot express (a unit naming its program, the /usr -> /etc case of
# sysconfdir) resolves it here instead of taking the configure-time CMAKE_INSTALL_FULL_<dir>.

# A GNUInstallDirs value as an absolute path under the install prefix.
function(touchmute_install_time_dir out value)
  if(IS_ABSOLUTE "${value}")
    set(${out} "${value}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${value}" PARENT_SCOPE)
  endif()
endfunction()

# sysconfdir with GNUInstallDirs' special prefixes: / and /usr keep their configuration in /etc,
# /opt/<name> in /etc/opt/<name>.
function(touchmute_install_time_sysconfdir out value)
  if(IS_ABSOLUTE "${value}")
    set(dir "${value}")
  elseif(CMAKE_INSTALL_PREFIX MATCHES "^/(usr/?)?$")
    set(dir "/${value}")
  elseif(CMAKE_INSTALL_PREFIX MATCHES "^/opt/")
    set(dir "/${value}${CMAKE_INSTALL_PREFIX}")
  else()
    set(dir "${CMAKE_INSTALL_PREFIX}/${value}")
  endif()
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()
