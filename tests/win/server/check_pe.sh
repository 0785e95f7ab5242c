#!/bin/sh
# Checks that a DLL exports exactly the five server functions and imports
# only system DLLs (the GCC and C++ run-times are linked in).
set -eu
objdump=$1
dll=$2
dump=$($objdump -p "$dll")

exports=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -E '^\s*\[ *[0-9]+\]' | awk '{print $NF}' | sort | tr '\n' ' ')
expected="DllCanUnloadNow DllGetClassObject DllInstall DllRegisterServer DllUnregisterServer "
if [ "$exports" != "$expected" ]; then
  echo "exports: '$exports'"
  echo "wanted:  '$expected'"
  exit 1
fi

imports=$(printf '%s\n' "$dump" | grep -E '^\s+DLL Name:' | awk '{print tolower($3)}' | sort -u)
bad=$(printf '%s\n' "$imports" | grep -E 'libgcc|libstdc|libwinpthread|mingw' || true)
if [ -n "$bad" ]; then
  echo "imports non-system DLLs: $bad"
  exit 1
fi
echo "exports: $exports"
echo "imports: $(printf '%s ' $imports)"
echo "1 passed, 0 failed"
