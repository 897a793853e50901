#!/usr/bin/env bash
# Installs what the build and the tests need from Debian's packages.
# Idempotent: does nothing (and needs no network) when everything is present.
set -euo pipefail

host_pkgs=(cmake g++ make ninja-build binutils libi2c-dev libgtest-dev libgmock-dev libbenchmark-dev clang clang-16 libclang-rt-16-dev)
cross_pkgs=(g++-arm-linux-gnueabihf qemu-user)
armhf_pkgs=(libi2c-dev:armhf libgtest-dev:armhf libgmock-dev:armhf)

missing() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || echo "$p"
  done
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo -n "$@"; fi
}

want_armhf=1
[ "${HL_SKIP_ARMHF:-0}" = 1 ] && want_armhf=0

need=($(missing "${host_pkgs[@]}"))
if [ "$want_armhf" = 1 ]; then
  need+=($(missing "${cross_pkgs[@]}"))
  if ! dpkg --print-foreign-architectures | grep -qx armhf; then
    as_root dpkg --add-architecture armhf
    need+=("${armhf_pkgs[@]}")
  else
    need+=($(missing "${armhf_pkgs[@]}"))
  fi
fi

[ ${#need[@]} -eq 0 ] && exit 0

echo "setup: installing ${need[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
as_root apt-get update -qq </dev/null >/dev/null
as_root apt-get install -y -qq --no-install-recommends "${need[@]}" </dev/null >/dev/null
