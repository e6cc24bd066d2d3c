#!/usr/bin/env bash
# The x86 plug-in DLL in its Windows host: tests/suites/windows.sh with TORVO_ARCH=x86 (run through
# the 32-bit runner; skipped, with the reason, where there is none).
TORVO_ARCH=x86 exec "$(dirname "$0")/windows.sh" "$@"
