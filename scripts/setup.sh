#!/usr/bin/env bash
# Installs the system packages the build and the tests need, only when missing.
# Extra arguments name further tools a script needs, each installed from the
# package of the same name (scripts/package.sh asks for lintian).
set -euo pipefail

need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v g++ >/dev/null 2>&1 || need+=(g++)
command -v make >/dev/null 2>&1 || need+=(make)
command -v pkg-config >/dev/null 2>&1 || need+=(pkg-config)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/gmock/gmock.h ] || need+=(libgmock-dev)
command -v arm-none-eabi-as >/dev/null 2>&1 || need+=(binutils-arm-none-eabi)
# The board's restore program is C: the cross compiler alone, without the
# C library and documentation it recommends.
bare=()
command -v arm-none-eabi-gcc >/dev/null 2>&1 || bare+=(gcc-arm-none-eabi)
[ -f /usr/include/unicorn/unicorn.h ] || need+=(libunicorn-dev)
# The fuzz targets: clang with libFuzzer, which comes with its runtimes.
command -v clang++ >/dev/null 2>&1 || need+=(clang)
compgen -G '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' >/dev/null \
  || need+=(libclang-rt-dev)
# The manual page check, and the Debian package's dependency list.
command -v groff >/dev/null 2>&1 || need+=(groff-base)
command -v dpkg-shlibdeps >/dev/null 2>&1 || need+=(dpkg-dev)
for tool in "$@"; do
  command -v "$tool" >/dev/null 2>&1 || need+=("$tool")
done

if [ ${#need[@]} -gt 0 ] || [ ${#bare[@]} -gt 0 ]; then
  echo "installing: ${need[*]} ${bare[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  if [ ${#need[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
  fi
  if [ ${#bare[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${bare[@]}"
  fi
fi
