# Sanitizer options for the sanitized builds, sourced by the scripts that build and run them.
# The program tests pass these variables on to the velto_app they start.
sanitizers="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# A report fails the program (exit code 1 from ASan and UBSan alike), with its stack.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$sanitizers/lsan.supp:print_suppressions=0"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$sanitizers/tsan.supp:print_suppressions=0"
