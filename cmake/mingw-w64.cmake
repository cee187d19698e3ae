# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix threads).
# Dependencies come from QV_MINGW_PREFIXES (built by scripts/windows-deps) and the
# MinGW sysroot; the host's own libraries and headers are never searched.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QV_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QV_MINGW_TRIPLE}-windres)

# Prefixes of the cross-built dependencies, separated by ';' or ':'.
if(NOT QV_MINGW_PREFIXES AND DEFINED ENV{QV_MINGW_PREFIXES})
  set(QV_MINGW_PREFIXES "$ENV{QV_MINGW_PREFIXES}")
endif()
string(REPLACE ":" ";" QV_MINGW_PREFIXES "${QV_MINGW_PREFIXES}")
# try_compile projects see the same toolchain file; hand the prefixes on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QV_MINGW_PREFIXES)

set(CMAKE_FIND_ROOT_PATH /usr/${QV_MINGW_TRIPLE} ${QV_MINGW_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must read the cross-built .pc files only.
set(QV_MINGW_PKG_DIRS "")
foreach(p ${QV_MINGW_PREFIXES})
  list(APPEND QV_MINGW_PKG_DIRS ${p}/lib/pkgconfig ${p}/share/pkgconfig)
endforeach()
string(REPLACE ";" ":" QV_MINGW_PKG_DIRS "${QV_MINGW_PKG_DIRS}")
set(ENV{PKG_CONFIG_LIBDIR} "${QV_MINGW_PKG_DIRS}")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Everything links statically: the programs run without any DLL beside them.
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests and test discovery run the programs through Wine.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(QV_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
  if(QV_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QV_WINE})
  endif()
endif()
