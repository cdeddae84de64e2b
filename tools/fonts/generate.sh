#!/bin/sh
# Regenerates lvgl/fonts/*.c. Needs node, npm and Debian's fonts-lato.
set -e
cd "$(dirname "$0")"
[ -d node_modules/lv_font_conv ] || npm install --no-audit --no-fund
node generate.js "$(cd ../.. && pwd)"
