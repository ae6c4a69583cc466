#!/usr/bin/env bash
# Installs the finished build with cmake --install into a prefix the user may write, and runs the
# installed program headless on the simulated bench as that same user: it must know it is
# installed by its layout (bin/ beside share/zenkar-pro/) and keep its files in the user's
# folders, not beside itself.
set -euo pipefail
build=${1:?usage: install_test.sh BUILD_DIR}
scratch=$(mktemp -d /tmp/zk_install_XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; fail "cmake --install"; }
[ -x "$prefix/bin/zenkar-pro" ] || fail "no bin/zenkar-pro"
[ -f "$prefix/share/zenkar-pro/zenkar-pro.ini.example" ] || fail "no share/zenkar-pro/zenkar-pro.ini.example"
[ -w "$prefix/bin" ] || fail "the prefix is not writable"

mkdir -p "$scratch/home"
set +e
(cd "$scratch/home" &&
  env HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
    QT_QPA_PLATFORM=offscreen "$prefix/bin/zenkar-pro" --simulate-bypass --headless --cycles 2 \
    --sim-time-scale 10 >"$scratch/out.txt" 2>"$scratch/err.txt")
rc=$?
set -e
[ $rc -eq 0 ] || { cat "$scratch/out.txt" "$scratch/err.txt"; fail "installed program ended with $rc"; }
expected="Data files go to $scratch/data/zenkar-pro/Userdata, settings are read from $scratch/config/zenkar-pro/zenkar-pro.ini (the user's folders, the program is installed)"
grep -qxF "$expected" "$scratch/out.txt" || { grep 'Data files' "$scratch/out.txt"; fail "folder line"; }
ls "$scratch/data/zenkar-pro/Userdata/Autosave/"*.txt >/dev/null 2>&1 || fail "no autosave file in the data folder"
[ -f "$scratch/data/zenkar-pro/Dll/99-zenkar-prologix.rules" ] || fail "Dll not in the data folder"
left=$(ls "$prefix/bin" | tr '\n' ' ')
[ "$left" = "zenkar-pro zenkar-sim " ] || fail "files beside the installed program: $left"
echo "install test passed: $prefix"
