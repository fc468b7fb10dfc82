#!/usr/bin/env bash
# Builds the Ansible collection rovex.transcoder as ansible-galaxy's artifact,
# build/native/rovex-transcoder-<version>.tar.gz, installs it from there into a scratch folder and
# checks that the installed collection documents and runs its modules (rovex_info on a copy of
# the sample transcoder directory, with the native rovexctl). Needs the native build.
set -euo pipefail
cd "$(dirname "$0")/.."
collection=contrib/ansible/ansible_collections/rovex/transcoder
out=build/native
rovexctl=$PWD/$out/tools/rovexctl/rovexctl
[ -x "$rovexctl" ] || { echo "test-collection: build $rovexctl first" >&2; exit 1; }

# The collection's version is the program's.
version=$(sed -n 's/^project(ROVEXSet VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
galaxy_version=$(sed -n 's/^version: *//p' "$collection/galaxy.yml")
if [ "$galaxy_version" != "$version" ]; then
    echo "test-collection: galaxy.yml says $galaxy_version, the program is $version" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home ANSIBLE_LOCAL_TEMP=$work/tmp ANSIBLE_REMOTE_TEMP=$work/tmp
export ANSIBLE_NOCOLOR=1 ANSIBLE_COLLECTIONS_PATH=$work/collections
mkdir -p "$HOME"
artifact=$out/rovex-transcoder-$version.tar.gz
rm -f "$artifact"
ansible-galaxy collection build "$collection" --output-path "$out" >/dev/null
[ -f "$artifact" ] || { echo "test-collection: ansible-galaxy made no $artifact" >&2; exit 1; }
ansible-galaxy collection install "$artifact" -p "$work/collections" >/dev/null

installed=$work/collections/ansible_collections/rovex/transcoder
for file in MANIFEST.json README.md plugins/modules/rovex_settings.py plugins/modules/rovex_info.py \
    plugins/module_utils/rovexctl.py plugins/doc_fragments/rovexctl.py; do
    [ -f "$installed/$file" ] || { echo "test-collection: the installed collection lacks $file" >&2; exit 1; }
done
for module in rovex_settings rovex_info; do
    ansible-doc "rovex.transcoder.$module" >"$work/doc" 2>&1 ||
        { cat "$work/doc" >&2; echo "test-collection: ansible-doc rovex.transcoder.$module failed" >&2; exit 1; }
done
grep -q 'no_lock' <(ansible-doc rovex.transcoder.rovex_settings) ||
    { echo "test-collection: ansible-doc shows no option no_lock" >&2; exit 1; }

# The installed module runs (its module_utils came along) and reads the sample's settings.
cp -r examples/transcoder "$work/transcoder"
ansible localhost -c local -e ansible_python_interpreter=/usr/bin/python3 \
    -m rovex.transcoder.rovex_info -a "dir=$work/transcoder/bin rovexctl=$rovexctl" >"$work/run" 2>&1 ||
    { cat "$work/run" >&2; echo "test-collection: rovex_info from the artifact failed" >&2; exit 1; }
grep -q '"port"' "$work/run" || { cat "$work/run" >&2; echo "test-collection: rovex_info returned no settings" >&2; exit 1; }
echo "test-collection: $artifact installs; ansible-doc and rovex_info work from it"
