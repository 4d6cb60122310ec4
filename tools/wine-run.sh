#!/usr/bin/env bash
# Runs a Windows program under Wine (used by ctest as the cross-compiling emulator).
exec wine "$@"
