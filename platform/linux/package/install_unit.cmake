# Runs inside `cmake --install`: the unit names touchmuted and touchmutectl where this install
# puts them, so a prefix given at install time reaches ExecStart= and ExecReload= too.
include("${TOUCHMUTE_INSTALL_TIME_DIRS}")
touchmute_install_time_dir(sbindir "${TOUCHMUTE_SBINDIR}")
touchmute_install_time_dir(bindir "${TOUCHMUTE_BINDIR}")
touchmute_install_time_dir(unit_dir "${TOUCHMUTE_UNIT_DIR}")
set(TOUCHMUTED "${sbindir}/touchmuted")
set(TOUCHMUTECTL "${bindir}/touchmutectl")
configure_file("${TOUCHMUTE_UNIT_TEMPLATE}" "${TOUCHMUTE_UNIT}" @ONLY)
file(INSTALL "${TOUCHMUTE_UNIT}" DESTINATION "${unit_dir}"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
