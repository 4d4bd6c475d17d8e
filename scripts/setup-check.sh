#!/usr/bin/env bash
# Checks the set-up scripts as a newcomer meets them:
# - run by a user who is not root and has no sudo, on a machine where a
#   package is missing, demo.sh and test.sh name what to install and how,
#   and fail before building anything;
# - with the packages there, the same user runs install-deps.sh without
#   either, and it says nothing;
# - the demo leaves the checkout as it was (its ARCLIST.TXT goes into
#   build/demo).
# As root, the user is a throwaway one made with useradd; otherwise it is
# the user running this.
set -euo pipefail
cd "$(dirname "$0")/.."

Fail() {
    echo "set-up check failed: $*" >&2
    exit 1
}

scratch=$(mktemp -d)
user=""
Cleanup() {
    [[ -n $user ]] && userdel "$user" 2>/dev/null
    rm -rf "$scratch"
}
trap Cleanup EXIT
chmod 755 "$scratch"
if ((EUID == 0)); then
    user=vantrel-setup-$$
    useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
    AsUser() { runuser -u "$user" -- "$@"; }
else
    AsUser() { "$@"; }
fi

# The scripts in a folder the user can read, wherever the checkout lives.
mkdir -p "$scratch/checkout/scripts"
cp scripts/*.sh "$scratch/checkout/scripts/"
chmod -R a+rX "$scratch/checkout"

# Two command folders without sudo: one where dpkg-query says cmake is not
# installed, one with the real dpkg-query.
for folder in missing present; do
    mkdir "$scratch/$folder"
    for tool in bash dirname; do ln -s "$(command -v "$tool")" "$scratch/$folder/$tool"; done
done
cat >"$scratch/missing/dpkg-query" <<'EOF'
#!/bin/bash
# dpkg-query -W -f=FORMAT PACKAGE: every package installed but cmake.
[[ ${*: -1} == cmake ]] && { printf 'not-installed'; exit 0; }
printf 'installed'
EOF
chmod 755 "$scratch/missing/dpkg-query"
ln -s "$(command -v dpkg-query)" "$scratch/present/dpkg-query"

for script in demo.sh test.sh; do
    status=0
    AsUser env -i PATH="$scratch/missing" HOME="$scratch" "$scratch/checkout/scripts/$script" \
        >"$scratch/out" 2>"$scratch/err" || status=$?
    ((status == 1)) || Fail "$script without root and sudo ended with status $status: $(cat "$scratch/err")"
    grep -qx "install-deps.sh: run as root, or install these packages: cmake" "$scratch/err" ||
        Fail "$script without root and sudo said: $(cat "$scratch/out" "$scratch/err")"
    grep -q "sudo" "$scratch/err" && Fail "$script without sudo still calls it: $(cat "$scratch/err")"
    [[ -s $scratch/out ]] && Fail "$script wrote on standard output: $(cat "$scratch/out")"
    [[ -e $scratch/checkout/build ]] && Fail "$script built something although packages are missing"
done
echo "without root and sudo: demo.sh and test.sh name the missing package"

# With everything there (what test.sh needs, installed by now), no root and
# no sudo are needed and nothing is said.
./scripts/install-deps.sh --tests
output=$(AsUser env -i PATH="$scratch/present" HOME="$scratch" "$scratch/checkout/scripts/install-deps.sh" --tests 2>&1) ||
    Fail "install-deps.sh --tests with the packages there failed: $output"
[[ -z $output ]] || Fail "install-deps.sh --tests with the packages there said: $output"
echo "with the packages there: install-deps.sh needs neither root nor sudo"

# The demo, keys from a pipe: F3 saves the catalog, and git sees no change.
before=$(git status --porcelain 2>/dev/null || true)
rm -f build/demo/ARCLIST.TXT
printf '\033OR' | ./scripts/demo.sh >/dev/null || Fail "the demo failed"
grep -q "Archive: SAMPLE.ZIP" build/demo/ARCLIST.TXT || Fail "the demo's F3 saved no catalog in build/demo"
after=$(git status --porcelain 2>/dev/null || true)
[[ $after == "$before" ]] || Fail "the demo changed the checkout: $after"
echo "the demo leaves the checkout as it was"
