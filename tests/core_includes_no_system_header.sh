#!/usr/bin/env bash
# The reading core (conversion/) is standard C++ only: every header it includes is its own,
# the C++ library's or the compiler's vector intrinsics, never an operating system's. The
# file layer (files/) is where the systems are asked.
set -euo pipefail
core="${1:?the conversion folder}"
bad="$(grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<' "$core"/*.h "$core"/*.cpp |
  grep -vE '<[a-z_]+>|<[a-z0-9]*intrin\.h>|<arm_neon\.h>' || true)"
if [ -n "$bad" ]; then
  echo "the reading core includes headers of a system:"
  echo "$bad"
  exit 1
fi
echo "ok: conversion/ includes only standard and intrinsic headers"
