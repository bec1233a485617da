#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tabacora on its data folder (default: data/ in the
# checkout), delivering the configuration file there the first time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh tabacora tabacora-makeconfig
data="${1:-data}"
mkdir -p "$data"
build/resources/tabacora-makeconfig "$data"
cd "$data"
exec "$OLDPWD/build/src/tabacora"
