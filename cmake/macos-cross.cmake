# Builds TouchMute.app on Linux for arm64 and x86_64 at once, with Debian's clang-16, lld-16 and
# llvm-16, against a macOS SDK root: TOUCHMUTE_MACOS_SDK (a cache variable or the environment;
# scripts/macos-cross-check.sh passes one). Any SDK root in Apple's layout works,
# Xcode's MacOSX.sdk included. Nothing built here can run on Linux: the build proves that the
# macOS layer compiles against Apple's headers and links against Apple's link stubs.
#
# clang compiles each source once per architecture and joins the objects with lipo; the core's
# static library is made universal with llvm-libtool-darwin, and lld picks its slice from it.

set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR arm64)

if(NOT TOUCHMUTE_MACOS_SDK AND DEFINED ENV{TOUCHMUTE_MACOS_SDK})
  set(TOUCHMUTE_MACOS_SDK "$ENV{TOUCHMUTE_MACOS_SDK}")
endif()
if(NOT TOUCHMUTE_MACOS_SDK)
  message(FATAL_ERROR "no macOS SDK root given: set TOUCHMUTE_MACOS_SDK to one in Apple's layout "
                      "(or run scripts/macos-cross-check.sh SDK_ROOT)")
endif()
get_filename_component(TOUCHMUTE_MACOS_SDK "${TOUCHMUTE_MACOS_SDK}" ABSOLUTE)
set(TOUCHMUTE_MACOS_SDK "${TOUCHMUTE_MACOS_SDK}" CACHE PATH "macOS SDK root to build against")
if(NOT EXISTS "${TOUCHMUTE_MACOS_SDK}/usr/include/c++/v1"
   OR NOT EXISTS "${TOUCHMUTE_MACOS_SDK}/System/Library/Frameworks")
  message(FATAL_ERROR "no macOS SDK root at ${TOUCHMUTE_MACOS_SDK} "
                      "(set TOUCHMUTE_MACOS_SDK to one in Apple's layout)")
endif()
# try_compile projects configure with this file too and need the root.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOUCHMUTE_MACOS_SDK)

# The root also lands in the first configure's flags below: another root needs a fresh configure
# (cmake --fresh), which scripts/macos-cross-check.sh does when the root changes.
set(CMAKE_OSX_SYSROOT "${TOUCHMUTE_MACOS_SDK}" CACHE PATH "macOS SDK root" FORCE)
set(CMAKE_OSX_ARCHITECTURES "arm64;x86_64" CACHE STRING "Architectures of the universal binary")
# The deployment target is the application's own minimum, set by platform/macos/CMakeLists.txt.

function(touchmute_find_llvm_tool variable name)
  find_program(${variable} NAMES ${name}-16 ${name} REQUIRED NO_CMAKE_FIND_ROOT_PATH)
endfunction()
touchmute_find_llvm_tool(TOUCHMUTE_CLANG clang-16)
touchmute_find_llvm_tool(TOUCHMUTE_CLANGXX clang++)
touchmute_find_llvm_tool(TOUCHMUTE_LD64_LLD ld64.lld)
touchmute_find_llvm_tool(TOUCHMUTE_LIPO llvm-lipo)
touchmute_find_llvm_tool(TOUCHMUTE_LIBTOOL llvm-libtool-darwin)
touchmute_find_llvm_tool(TOUCHMUTE_NM llvm-nm)
touchmute_find_llvm_tool(TOUCHMUTE_OBJDUMP llvm-objdump)
touchmute_find_llvm_tool(TOUCHMUTE_INSTALL_NAME_TOOL llvm-install-name-tool)

set(CMAKE_C_COMPILER "${TOUCHMUTE_CLANG}")
set(CMAKE_CXX_COMPILER "${TOUCHMUTE_CLANGXX}")
set(CMAKE_OBJCXX_COMPILER "${TOUCHMUTE_CLANGXX}")
# -arch picks each architecture. The version is the floor the linker needs for the compiler
# checks; the application's own minimum comes from platform/macos/CMakeLists.txt.
foreach(lang C CXX OBJCXX)
  set(CMAKE_${lang}_COMPILER_TARGET arm64-apple-macos13.3)
endforeach()
set(CMAKE_NM "${TOUCHMUTE_NM}")
set(CMAKE_OBJDUMP "${TOUCHMUTE_OBJDUMP}")
set(CMAKE_INSTALL_NAME_TOOL "${TOUCHMUTE_INSTALL_NAME_TOOL}")

# clang's driver runs `lipo` to join the architectures and, with -fuse-ld=lld, `ld64.lld` to link
# (then passing the platform and SDK versions the way lld reads them); Debian names them
# llvm-lipo-16 and ld64.lld-16. A folder of its own, searched first (-B), gives them the names
# the driver asks for.
set(touchmute_driver_tools "${CMAKE_BINARY_DIR}/macos-cross-tools")
file(MAKE_DIRECTORY "${touchmute_driver_tools}")
file(CREATE_LINK "${TOUCHMUTE_LIPO}" "${touchmute_driver_tools}/lipo" SYMBOLIC)
file(CREATE_LINK "${TOUCHMUTE_LD64_LLD}" "${touchmute_driver_tools}/ld64.lld" SYMBOLIC)

# The SDK's libc++ headers, not the host's: only they carry Apple's availability markings.
# Both paths are quoted: the build folder or the root may hold a space.
string(CONCAT touchmute_flags "\"-B${touchmute_driver_tools}\" -nostdinc++"
              " -isystem \"${TOUCHMUTE_MACOS_SDK}/usr/include/c++/v1\"")
set(CMAKE_C_FLAGS_INIT "\"-B${touchmute_driver_tools}\"")
set(CMAKE_CXX_FLAGS_INIT "${touchmute_flags}")
set(CMAKE_OBJCXX_FLAGS_INIT "${touchmute_flags}")
# The compile flags reach the link too, where -nostdinc++ means nothing.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -Wno-unused-command-line-argument")

# A universal static library: ar cannot hold fat objects, Apple's libtool format can.
foreach(lang C CXX OBJCXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE "${TOUCHMUTE_LIBTOOL} -static -o <TARGET> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "${TOUCHMUTE_LIBTOOL} -static -o <TARGET> <TARGET> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_FINISH "")
endforeach()

set(CMAKE_FIND_ROOT_PATH "${TOUCHMUTE_MACOS_SDK}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
