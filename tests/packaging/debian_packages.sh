#!/usr/bin/env bash
# debian_packages.sh BUILD_DIR SOURCE_DIR
# Makes the Debian packages with `cpack -G DEB` from the build folder into a
# temporary folder, runs lintian on them (no errors, no warnings), checks
# their contents and dependencies, then unpacks them and runs the packaged,
# stripped fieldviewer-wisdom from the unpacked tree.
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
source "$source_dir/tests/packaging/packaging_support.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
arch=$(dpkg --print-architecture)

(cd "$build" && cpack -G DEB -B "$work/deb") >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  fail "cpack -G DEB failed"
}
packages="fieldviewer libfieldviewer-dev libfieldviewer-fft1 libfieldviewer-field1 libfieldviewer-formats1
  libfieldviewer-movie1 libfieldviewer-spectral-mpi1 libfieldviewer-spectral1 python3-fieldviewer"
made=$(cd "$work/deb" && ls -- *.deb | sort | tr '\n' ' ')
want=""
for package in $packages; do want+="${package}_1.0.0_$arch.deb "; done
[ "$made" = "$want" ] || fail "cpack made '$made', expected '$want'"

status=0
lintian --fail-on error,warning --display-info "$work"/deb/*.deb >"$work/lintian.log" 2>&1 || status=$?
echo " lintian (informational tags included):"
grep -v 'running with root' "$work/lintian.log" | sed 's/^/   /'
[ "$status" -eq 0 ] || fail "lintian reports errors or warnings (status $status)"

deb() { echo "$work/deb/${1}_1.0.0_$arch.deb"; }
# contents PACKAGE: its files and links, one path a line, without the leading "."
contents() {
  dpkg-deb -c "$(deb "$1")" | awk '{ print substr($6, 2) ($7 == "->" ? " -> " $8 : "") }' |
    grep -v '/$' | sort
}
expect_contents() {
  local package=$1 expected=$2 got
  got=$(contents "$package")
  [ "$got" = "$(echo "$expected" | sort)" ] ||
    fail "$package holds"$'\n'"$got"$'\n'"expected"$'\n'"$(echo "$expected" | sort)"
}
doc() { printf '/usr/share/doc/%s/changelog.gz\n/usr/share/doc/%s/copyright' "$1" "$1"; }

programs="/usr/bin/fieldviewer
/usr/bin/fieldviewer-wisdom
/usr/bin/fieldspectrum
/usr/share/fieldviewer/bunny.png
/usr/share/man/man1/fieldviewer.1.gz
/usr/share/man/man1/fieldviewer-wisdom.1.gz
/usr/share/man/man1/fieldspectrum.1.gz
$(doc fieldviewer)"
if [ -n "${FIELDEXPLORER_BUILT:-}" ]; then
  programs+="
/usr/bin/fieldexplorer
/usr/share/applications/fieldexplorer.desktop
/usr/share/icons/hicolor/scalable/apps/fieldexplorer.svg
/usr/share/man/man1/fieldexplorer.1.gz"
  # the page --serve serves: the files its folder in the build tree holds
  # beside CMake's own, index.html among them
  page=$(cd "$build/explorer/web/page" && find . -path ./CMakeFiles -prune -o -type f \
    \( -name '*.html' -o -name '*.js' -o -name '*.mjs' -o -name '*.css' -o -name '*.json' \
    -o -name '*.svg' -o -name '*.png' -o -name '*.map' -o -name '*.wasm' -o -name '*.LICENSE' \) \
    -print | sed 's|^\./|/usr/share/fieldviewer/web/|' | sort)
  echo "$page" | grep -qx /usr/share/fieldviewer/web/index.html ||
    fail "the page's folder $build/explorer/web/page holds no index.html"
  programs+="
$page"
fi
expect_contents fieldviewer "$programs"
for name in field fft movie spectral formats spectral-mpi; do
  lib=/usr/lib/$multiarch/libfieldviewer-$name.so
  expect_contents "libfieldviewer-${name}1" "$lib.1 -> libfieldviewer-$name.so.1.0.0
$lib.1.0.0
$(doc "libfieldviewer-${name}1")"
done
python_module=$(cd "$build/python" && ls fieldviewer.cpython-*.so)
expect_contents python3-fieldviewer "/usr/lib/python3/dist-packages/$python_module
$(doc python3-fieldviewer)"
dev_lib=/usr/lib/$multiarch
headers=""
for name in $INSTALLED_HEADERS; do
  headers+="/usr/include/fieldviewer/$name"$'\n'
done
links_and_modules=""
for name in field fft movie spectral formats spectral-mpi; do
  links_and_modules+="$dev_lib/libfieldviewer-$name.so -> libfieldviewer-$name.so.1
$dev_lib/pkgconfig/fieldviewer-$name.pc"$'\n'
done
expect_contents libfieldviewer-dev "$headers$links_and_modules$dev_lib/cmake/FieldViewer/FieldViewerConfig.cmake
$dev_lib/cmake/FieldViewer/FieldViewerConfigVersion.cmake
$dev_lib/cmake/FieldViewer/FieldViewerTargets-$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt" | tr '[:upper:]' '[:lower:]').cmake
$dev_lib/cmake/FieldViewer/FieldViewerTargets.cmake
$(doc libfieldviewer-dev)"

# Dependencies: the system libraries the binaries link, found by
# dpkg-shlibdeps, and our own library packages at this version.
depends() { dpkg-deb -f "$(deb "$1")" Depends; }
expect_depends() {
  local package=$1 needed
  shift
  for needed in "$@"; do
    depends "$package" | tr ',' '\n' | sed 's/^ *//' | grep -qx -- "$needed" ||
      fail "$package does not depend on '$needed': $(depends "$package")"
  done
}
expect_depends fieldviewer "libfieldviewer-field1 (= 1.0.0)" "libfieldviewer-fft1 (= 1.0.0)" \
  "libfieldviewer-movie1 (= 1.0.0)" "libfieldviewer-spectral1 (= 1.0.0)" \
  "libfieldviewer-formats1 (= 1.0.0)" "libfieldviewer-spectral-mpi1 (= 1.0.0)"
depends fieldviewer | grep -q 'libopenmpi3' || fail "fieldviewer (fieldspectrum) does not depend on Open MPI"
depends fieldviewer | grep -q 'libglut3' || fail "fieldviewer does not depend on freeglut"
depends fieldviewer | grep -q 'libfftw3-double3' || fail "fieldviewer does not depend on FFTW"
depends libfieldviewer-field1 | grep -q 'libpng16-16' || fail "the field library does not depend on libpng"
depends libfieldviewer-field1 | grep -q 'libjpeg62-turbo' || fail "the field library does not depend on libjpeg"
expect_depends libfieldviewer-fft1 "libfieldviewer-field1 (= 1.0.0)"
depends libfieldviewer-fft1 | grep -q 'libfftw3-double3' || fail "the fft library does not depend on FFTW"
depends libfieldviewer-movie1 | grep -q 'libjpeg62-turbo' || fail "the movie library does not depend on libjpeg"
expect_depends libfieldviewer-movie1 "libfieldviewer-field1 (= 1.0.0)"
expect_depends libfieldviewer-spectral1 "libfieldviewer-field1 (= 1.0.0)"
depends libfieldviewer-spectral1 | grep -q 'libfftw3-double3' ||
  fail "the spectral library does not depend on FFTW"
expect_depends libfieldviewer-formats1 "libfieldviewer-field1 (= 1.0.0)"
expect_depends libfieldviewer-spectral-mpi1 "libfieldviewer-field1 (= 1.0.0)" \
  "libfieldviewer-spectral1 (= 1.0.0)"
for needed in libopenmpi3 libfftw3-mpi3; do
  depends libfieldviewer-spectral-mpi1 | grep -q "$needed" ||
    fail "the MPI library does not depend on $needed: $(depends libfieldviewer-spectral-mpi1)"
done
for needed in libtiff6 libcfitsio10 libwcs7 libhdf5-103-1 libnetcdf19 libblosc1 libzstd1 liblz4-1 libbz2-1.0 zlib1g; do
  depends libfieldviewer-formats1 | grep -q "$needed" ||
    fail "the formats library does not depend on $needed: $(depends libfieldviewer-formats1)"
done
expect_depends libfieldviewer-dev "libfieldviewer-field1 (= 1.0.0)" "libfieldviewer-fft1 (= 1.0.0)" \
  "libfieldviewer-movie1 (= 1.0.0)" "libfieldviewer-spectral1 (= 1.0.0)" \
  "libfieldviewer-formats1 (= 1.0.0)" "libfieldviewer-spectral-mpi1 (= 1.0.0)" libfftw3-dev \
  libpng-dev libjpeg-dev libopenmpi-dev
# Every package carries the licence: the Expat text and PngSuite's.
for package in $packages; do
  text=$(dpkg-deb --fsys-tarfile "$(deb "$package")" | tar -xOf - "./usr/share/doc/$package/copyright")
  echo "$text" | grep -qx "License: Expat" || fail "$package's copyright does not name the Expat licence"
  echo "$text" | grep -q "Files: tests/data/pngsuite/\*" || fail "$package's copyright lacks PngSuite's"
done
for name in field fft movie spectral formats spectral-mpi; do
  shlibs=$(dpkg-deb --ctrl-tarfile "$(deb "libfieldviewer-${name}1")" | tar -xOf - ./shlibs)
  [ "$shlibs" = "libfieldviewer-$name 1 libfieldviewer-${name}1 (>= 1.0.0)" ] ||
    fail "libfieldviewer-${name}1's shlibs file says '$shlibs'"
done

expect_depends python3-fieldviewer "libfieldviewer-field1 (= 1.0.0)" \
  "libfieldviewer-spectral1 (= 1.0.0)" "libfieldviewer-formats1 (= 1.0.0)" python3-numpy

# The packaged programs run from the unpacked tree, finding the packaged
# libraries beside them.
root="$work/root"
for package in $packages; do dpkg-deb -x "$(deb "$package")" "$root"; done
wisdom="$root/usr/bin/fieldviewer-wisdom"
links=$(ldd "$wisdom" | grep libfieldviewer-)
if echo "$links" | grep -v "=> $root/usr/bin/../lib/$multiarch/libfieldviewer-" | grep -q .; then
  fail "the packaged fieldviewer-wisdom loads libraries from outside the package:"$'\n'"$links"
fi
mkdir "$work/run"
(cd "$work/run" && "$wisdom" 12x10) >"$work/wisdom.log" 2>&1 ||
  fail "the packaged fieldviewer-wisdom failed: $(cat "$work/wisdom.log")"
grep -q '^(fftw-3' "$work/run/fieldviewer.wisdom" || fail "fieldviewer-wisdom wrote no FFTW wisdom"
# The packaged module imports from the unpacked tree, with the packaged
# libraries beside it, and computes.
PYTHONPATH="$root/usr/lib/python3/dist-packages" /usr/bin/python3 - "$root" <<'EOF' ||
import sys
import numpy as np
import fieldviewer as fv
if not fv.__file__.startswith(sys.argv[1]):
    sys.exit("imported %s, not the packaged module" % fv.__file__)
maps = open("/proc/self/maps").read()
ours = sorted({line.split()[-1] for line in maps.splitlines() if "libfieldviewer-" in line})
if not ours or any(not path.startswith(sys.argv[1]) for path in ours):
    sys.exit("the packaged module loads %s" % ours)
a = np.arange(35, dtype=np.float64).reshape(5, 7) % 4
p, s = fv.periodic_smooth(a)
if not np.allclose(p + s, a):
    sys.exit("periodic + smooth is not the field")
EOF
  fail "the packaged Python module does not import and compute"
echo "8 packages made, lintian clean, contents, licence and dependencies as expected"
