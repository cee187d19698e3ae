# Shared set-up for the project's scripts: installs missing Debian packages, configures, builds.
# Sourced, not run.

QV_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Packages every build needs.
QV_BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  libpugixml-dev libzip-dev zlib1g-dev libicu-dev nlohmann-json3-dev libssl-dev
)
# Packages the window needs.
QV_WINDOW_PACKAGES=(libgtk-3-dev libwebkit2gtk-4.1-dev xdg-utils)
# Packages the tests need on top.
QV_TEST_PACKAGES=(libgtest-dev libgmock-dev zip unzip python3)

qv_sudo() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the named packages that are not installed yet; quick when all are present.
qv_ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}" >&2
    if [ -z "${QV_APT_UPDATED:-}" ]; then
      qv_sudo apt-get update -qq
      QV_APT_UPDATED=1
    fi
    DEBIAN_FRONTEND=noninteractive qv_sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
  fi
}

# qv_build DIR [cmake args...]: configure when DIR has no build yet or when a -DNAME=VALUE
# argument differs from DIR's cached value (a tree configured without the sanitizers is
# reconfigured with them), then build.
qv_build() {
  local dir="$1"
  shift
  local configure=0
  [ -f "$dir/build.ninja" ] || configure=1
  local arg name value cached
  for arg in "$@"; do
    case "$arg" in
      -D*=*)
        name="${arg#-D}"
        value="${name#*=}"
        name="${name%%=*}"
        name="${name%%:*}"
        # the cache holds the compiler's full path; changing compilers needs a fresh tree anyway
        case "$name" in CMAKE_*_COMPILER) continue ;; esac
        # no cache yet (a fresh tree) reads as empty; pipefail must not end the script
        cached="$(sed -n "s/^${name}:[A-Z]*=//p" "$dir/CMakeCache.txt" 2>/dev/null | head -n 1 || true)"
        [ "$cached" = "$value" ] || configure=1
        ;;
    esac
  done
  if [ "$configure" = 1 ]; then
    cmake -S "$QV_ROOT" -B "$dir" -G Ninja "$@" >&2
  fi
  cmake --build "$dir" -j "$(nproc)" >&2
}
