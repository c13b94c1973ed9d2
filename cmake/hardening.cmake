# Hardening of every program and library we build. ELF: stack protector,
# fortified libc calls where the optimiser can see buffer sizes, full RELRO
# and position-independent executables. PE: ASLR (64-bit addresses on x64)
# and a non-executable stack and heap.
include(CheckPIESupported)

if(WIN32)
  add_link_options(-Wl,--dynamicbase -Wl,--nxcompat)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    add_link_options(-Wl,--high-entropy-va)
  endif()
else()
  check_pie_supported(LANGUAGES C CXX)
  add_compile_options(-fstack-protector-strong)
  # _FORTIFY_SOURCE does nothing without optimisation (and glibc warns, which
  # is an error here); the sanitizers bring their own checked calls.
  if(NOT FTPVARTO_SANITIZE)
    set(optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
    add_compile_options($<${optimised}:-U_FORTIFY_SOURCE> $<${optimised}:-D_FORTIFY_SOURCE=2>)
  endif()
  add_link_options(-Wl,-z,relro,-z,now)
endif()
