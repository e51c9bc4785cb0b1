# Sanitizer options for the sanitized builds, sourced by the scripts that build and run them.
# The program tests pass these variables on to the velto_app they start.
sanitizers="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# A report fails the program (exit code 1 from ASan and UBSan alike), with its stack.
# intercept_tls_get_addr=0: GCC 12's runtime takes a dynamic TLS block that happens to start 16
# bytes into a page for the header older glibc versions put there, reads the two words before
# it as an address and a size, and the leak check's tracer then dies at exit ("Tracer caught
# signal 11", exit code 1, no report): about one program exit in a dozen under load.
# quarantine_size_mb=16, malloc_context_size=10: freed memory is held back 16 MB deep (default
# 256) and allocation stacks keep 10 frames (default 30). The suite starts over a thousand short
# processes; the default quarantine had each touch pages it never needed, and the two together
# took about a tenth of the sanitized suite's CPU (measured: 0.91 of it with these). A use after
# free is still caught unless 16 MB were freed between the free and the use.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1:print_suppressions=0:intercept_tls_get_addr=0:quarantine_size_mb=16:malloc_context_size=10"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$sanitizers/lsan.supp:print_suppressions=0"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$sanitizers/tsan.supp:print_suppressions=0"
