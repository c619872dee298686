#!/usr/bin/env bash
# installed_explorer.sh BUILD_DIR SOURCE_DIR
# Installs the build into a temporary prefix and starts the installed
# fieldexplorer, without a FILE, in an empty folder: it must show the
# bundled picture of the prefix (share/fieldviewer/bunny.png), say so, and
# its headless picture view must be that picture.
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
source "$source_dir/tests/packaging/packaging_support.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
  cat "$work/install.log"
  fail "cmake --install into $prefix failed"
}
libdir=$(installed_libdir "$prefix")
explorer="$prefix/bin/fieldexplorer"
[ -x "$explorer" ] || fail "fieldexplorer is not installed in $prefix/bin"
links=$(ldd "$explorer" | grep libfieldviewer-)
if echo "$links" | grep -v "=> $prefix/bin/../${libdir#"$prefix/"}/libfieldviewer-" | grep -q .; then
  fail "the installed fieldexplorer loads libraries from outside the prefix:"$'\n'"$links"
fi

mkdir "$work/empty"
status=0
(cd "$work/empty" && "$explorer" --colormap grey --save picture=../picture.png) >"$work/said.txt" 2>&1 ||
  status=$?
[ "$status" -eq 0 ] || fail "the installed fieldexplorer ended with status $status: $(cat "$work/said.txt")"
grep -qF "bundled $prefix/share/fieldviewer/bunny.png" "$work/said.txt" ||
  fail "the installed fieldexplorer did not say it shows $prefix/share/fieldviewer/bunny.png: $(cat "$work/said.txt")"
[ -z "$(ls -A "$work/empty")" ] || fail "the explorer wrote into its working folder: $(ls -A "$work/empty")"
/usr/bin/python3 - "$prefix/share/fieldviewer/bunny.png" "$work/picture.png" <<'PY'
import sys
import numpy as np
from PIL import Image
bundled = np.asarray(Image.open(sys.argv[1]).convert("L"), dtype=np.int32)
shown = np.asarray(Image.open(sys.argv[2]).convert("L"), dtype=np.int32)
if shown.shape != bundled.shape:
    sys.exit("the picture view is %s, the bundled picture %s" % (shown.shape, bundled.shape))
worst = np.abs(shown - bundled).max()
if worst > 1:  # bytes / 255 * 255, truncated, may lose one level
    sys.exit("the picture view differs from the bundled picture by up to %d levels" % worst)
PY
echo "the installed fieldexplorer showed $prefix/share/fieldviewer/bunny.png from an empty folder"
