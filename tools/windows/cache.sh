# shellcheck shell=bash
# Sourced by the tools/windows builders: the Windows cache, each prefix keyed by the Debian version
# of the source package it is built from, and that source fetched by apt-get.
# A prefix counts once its .complete marker exists; a builder prints its prefix and returns at once
# then, and with --cached it only looks (the prefix, else exit code 1).
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cache="${TLX_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tlx3097-windows}"
# shellcheck disable=SC2034 # for the builders
jobs="$(nproc)" cross=x86_64-w64-mingw32

# The newest version of a source package that apt knows (what apt-get source would fetch).
source_version() {
  local newest="" v
  for v in $(apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p'); do
    if [ -z "$newest" ] || dpkg --compare-versions "$v" gt "$newest"; then newest="$v"; fi
  done
  [ -n "$newest" ] || return 1
  echo "$newest"
}

# The cache's folder for a name and a Debian version (its epoch left out of the path).
prefix_for() {
  echo "$cache/$1-${2#*:}-mingw64"
}

# Prints the prefix and ends the builder when it is complete; with --cached ends it either way.
finish_if_cached() {
  if [ -f "$1/.complete" ]; then
    echo "$1"
    exit 0
  fi
  [ "${2:-}" = --cached ] && exit 1
  return 0
}

# apt-get source needs deb-src entries. Where there are none, they are made from the machine's own
# entries for the archive that gives qt6-base (its mirror or proxy, suites and keys), never a
# host of ours.
ensure_deb_src() {
  grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && return 0
  grep -rqs '^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/ && return 0
  local archives derived oneline file sudo=""
  mapfile -t archives < <(apt-cache policy qt6-base-dev | awk '$1 ~ /^[0-9]+$/ && $2 ~ /:\/\// {print $2}' | sort -u)
  [ "${#archives[@]}" -gt 0 ] || { echo "tools/windows: no configured archive gives qt6-base-dev" >&2; return 1; }
  derived="$(
    for file in /etc/apt/sources.list.d/*.sources; do
      [ -f "$file" ] || continue
      awk -v archives="${archives[*]}" 'BEGIN { RS = ""; ORS = "\n\n"; n = split(archives, a, " ") }
        $0 ~ /(^|\n)Types:[^\n]*deb/ && $0 !~ /(^|\n)Enabled: *no/ {
          for (i = 1; i <= n; i++) if (index($0, a[i])) {
            sub(/Types:[^\n]*/, "Types: deb-src"); print; break } }' "$file"
    done
  )"
  oneline="$(
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$file" ] || continue
      awk -v archives="${archives[*]}" 'BEGIN { n = split(archives, a, " ") }
        /^deb / { for (i = 1; i <= n; i++) if (index($0, a[i])) { sub(/^deb /, "deb-src "); print; break } }' "$file"
    done
  )"
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  [ -n "$derived" ] && $sudo tee /etc/apt/sources.list.d/tlx3097-src.sources >/dev/null <<<"$derived"
  [ -n "$oneline" ] && $sudo tee /etc/apt/sources.list.d/tlx3097-src.list >/dev/null <<<"$oneline"
  [ -n "$derived$oneline" ] || { echo "tools/windows: found no entry for ${archives[*]} to take deb-src from" >&2; return 1; }
  $sudo apt-get update -qq
}

# A temporary folder $work (removed at exit) holding the unpacked source of package=version in
# $work/src, Debian's patches applied.
fetch_source() {
  work="$(mktemp -d "${TMPDIR:-/tmp}/$1-windows.XXXXXX")"
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && apt-get source --download-only -qq "$1=$2" >&2 && dpkg-source -x --no-check ./*.dsc src >/dev/null)
}

# Runs a build step with its output in $work/<log>.log, shown only when it fails.
logged() {
  local log="$work/$1.log"
  shift
  "$@" >"$log" 2>&1 || { tail -40 "$log" >&2; echo "tools/windows: failed: $*" >&2; return 1; }
}

# Marks a prefix complete and prints it.
mark_complete() {
  touch "$1/.complete"
  echo "$1"
}

# Configures, builds and installs the CMake project in $work/src into the prefix given first with
# the project's toolchain file; the further arguments go to the configure step.
cmake_into_prefix() {
  local prefix="$1"
  shift
  logged configure cmake -S "$work/src" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/mingw-toolchain.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release "$@"
  logged build cmake --build "$work/build" -j "$jobs"
  rm -rf "$prefix"
  logged install cmake --install "$work/build"
}
