# Shared by scripts/demo and scripts/test: run from the project root.

set -euo pipefail

VAREK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$VAREK_ROOT"

# Installs whatever is missing from scripts/debian-packages.txt: with apt-get
# as root, through sudo otherwise; without either it prints the line to run.
ensure_packages() {
    local wanted missing=()
    wanted=$(grep -v '^\s*#' scripts/debian-packages.txt | grep -v '^\s*$')
    for p in $wanted; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local line="apt-get install -y --no-install-recommends ${missing[*]}"
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $line
    elif command -v sudo >/dev/null 2>&1; then
        echo "Installing with sudo: ${missing[*]}"
        sudo apt-get update -qq
        sudo DEBIAN_FRONTEND=noninteractive $line
    else
        echo "Missing Debian packages. As root, run:" >&2
        echo "  apt-get update && $line" >&2
        exit 1
    fi
}

# Configures and builds one preset of CMakePresets.json.
# CI builds with warnings as errors.
build_preset() {
    local werror=OFF
    [ "${CI:-}" = true ] && werror=ON
    cmake --preset "$1" -DVAREK_WERROR=$werror >/dev/null
    cmake --build --preset "$1"
}
