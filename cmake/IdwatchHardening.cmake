# The protections Debian builds every packaged program with, for the Linux
# Release build (the packaged program, and the native preset's tests and
# benchmarks, which then run the same code as it is shipped):
#   -fstack-protector-strong         a canary in every function with a local array or address taken;
#   -D_FORTIFY_SOURCE=2              the C library's checked variants wherever a buffer's size is known
#                                    (needs the optimiser, which Release turns on);
#   -fPIE / -pie                     the program itself is placed at a random address too;
#   -Wl,-z,relro,-z,now              every symbol bound at start-up, then the relocated data made read-only.
# Sources compiled against Qt keep the -fPIC that Qt asks for, which comes
# later on their command line: PIC code is also position-independent within
# a PIE program. The sanitizer and fuzz builds (RelWithDebInfo) keep their
# own flags, and the Windows build has its own protections (ASLR and DEP,
# which its linker sets by default and scripts/pack-windows-exe.sh checks).

if(NOT WIN32)
  set(release "$<CONFIG:Release>")
  add_compile_options("$<${release}:-fstack-protector-strong>" "$<${release}:-U_FORTIFY_SOURCE>"
                      "$<${release}:-D_FORTIFY_SOURCE=2>" "$<${release}:-fPIE>")
  add_link_options("$<${release}:-pie>" "$<${release}:LINKER:-z,relro,-z,now>")
  unset(release)
endif()
