# What makes a build on two cores bearable: a compiler cache shared by every checkout of the
# project, precompiled headers for the targets that compile most, and lld. Each can be switched
# off; the build is the same without them.
option(PILO_CCACHE "Compile through ccache when it is installed" ON)
option(PILO_PCH "Precompiled headers for the test executables and the Linux platform library" ON)
option(PILO_LLD "Link with lld when it is installed" ON)

if(PILO_CCACHE)
  find_program(PILO_CCACHE_PROGRAM ccache)
  if(PILO_CCACHE_PROGRAM)
    # Paths below the source folder are hashed relative to it, and the working folder not at
    # all, so a fresh clone elsewhere hits what another clone compiled. Precompiled headers are
    # cacheable only with the pch sloppiness. The inode cache hashes each file once instead of
    # once per object: every test object includes a 200 MB precompiled header, and hashing it
    # again made a cache hit take seconds.
    set(_launcher ${CMAKE_COMMAND} -E env
      CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
      CCACHE_NOHASHDIR=1
      CCACHE_INODECACHE=1
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${PILO_CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
  endif()
endif()

if(PILO_LLD)
  find_program(PILO_LLD_PROGRAM ld.lld)
  if(PILO_LLD_PROGRAM)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
