#!/bin/sh
# Regenerates lvgl/fonts/*.c and splashscreen/fontLight54.c. Needs node and npm.
set -e
cd "$(dirname "$0")"
[ -d node_modules/lv_font_conv ] || npm install --no-audit --no-fund
node generate.js "$(cd ../.. && pwd)"
