# Debian packages the project needs, and the installer that ./run and ./test
# share. Sourced, not run.

BUILD_PACKAGES=(cmake g++ make pkg-config libpng-dev libjpeg-dev libfftw3-dev
  freeglut3-dev libglu1-mesa-dev libgl-dev libx11-dev libimgui-dev libgtest-dev libbenchmark-dev
  libtiff-dev libcfitsio-dev wcslib-dev libhdf5-dev libnetcdf-dev zlib1g-dev libbz2-dev libzstd-dev liblz4-dev libblosc-dev
  nlohmann-json3-dev pybind11-dev python3-dev python3-numpy libboost-dev nodejs
  libopenmpi-dev libfftw3-mpi-dev)
# The web page's npm: Debian's, unless the nodejs installed already brings
# its own (a nodejs of another build bundles npm, and Debian's would clash).
if ! command -v npm >/dev/null 2>&1; then
  BUILD_PACKAGES+=(npm)
fi
RUN_PACKAGES=("${BUILD_PACKAGES[@]}" libgl1-mesa-dri x11-utils)
TEST_PACKAGES=("${RUN_PACKAGES[@]}" xvfb xauth xdotool git libxtst-dev
  ffmpeg python3 python3-numpy python3-pil libgmock-dev zlib1g-dev clang-14 libclang-rt-14-dev
  gstreamer1.0-tools gstreamer1.0-plugins-good lintian dpkg-dev
  python3-tifffile python3-astropy python3-h5py python3-netcdf4 python3-xarray python3-zarr python3-numcodecs python3-pytest
  python3-dask python3-distributed chromium openmpi-bin python3-nbclient python3-ipykernel)
# bench/compare's needs beyond the tests': matplotlib for the notebook rows, mpi4py-fft for the
# volume rows
BENCH_PACKAGES=("${TEST_PACKAGES[@]}" python3-matplotlib python3-mpi4py-fft)

# ensure_packages NAME...: installs the ones not yet installed, with apt-get
# as root, through sudo otherwise; else prints the command and stops.
ensure_packages() {
  local missing=()
  local name
  for name in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$name")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  local command="apt-get update && apt-get install -y ${missing[*]}"
  echo " Installing missing packages: ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
  elif command -v sudo >/dev/null 2>&1; then
    sudo apt-get update && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
  else
    echo " Missing packages. Run this as root, then try again:"
    echo "   $command"
    exit 1
  fi
}
