#!/usr/bin/env bash
# Provides the browser that the "bundled" and "auto" engines launch.
# On Debian that is the distribution's chromium package; as root (or with
# sudo) this installs it. Elsewhere, point CHROME_PATH at a Chromium-family
# browser executable instead.
set -euo pipefail

if command -v chromium >/dev/null 2>&1; then
  echo "chromium is installed: $(command -v chromium)"
  exit 0
fi
if ! command -v apt-get >/dev/null 2>&1; then
  echo "no apt-get here: install a Chromium-family browser and set CHROME_PATH to its executable" >&2
  exit 1
fi
SUDO=""
if [ "$(id -u)" != "0" ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "run as root (apt-get install chromium), or set CHROME_PATH to a browser executable" >&2
    exit 1
  fi
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y --no-install-recommends -qq chromium
echo "chromium is installed: $(command -v chromium)"
