// AddressSanitizer's options for every program that draws with OpenGL (the
// 3-D view, the command line's render); built into them only with
// QUARVEL_SANITIZE.
//
// Mesa's llvmpipe loads libLLVM, whose thread_local variables live in a block
// that glibc allocates with malloc when a thread first touches them. GCC 12's
// runtime watches __tls_get_addr to learn each such block's extent, and when
// a block starts 16 bytes past a page boundary it reads the 16 bytes before
// it as the header that glibc 2.19 put there. Here they are the allocator's
// own chunk header, so the block gets a made-up range (such as 0x190a to
// 0x1800002a0c), the leak check scans it at exit and its tracer dies on
// SIGSEGV. Where the block lands depends on how the threads' allocations
// interleave, so one run in a few dozen failed. Without the guess the block
// is found as a heap chunk through the thread's DTV, as in every run where
// the guess found no header.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}
