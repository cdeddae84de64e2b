#!/bin/sh
# Regenerates lvgl/fonts/*.c. Needs node, npm and Debian's fonts-lato.
#
#   tools/fonts/generate.sh
#
# Exit status: 0 when the fonts were written; 2 for a wrong call.
set -e
case "${1:-}" in
  -h|--help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;;
esac
if [ $# -gt 0 ]; then echo "fonts: unknown argument $1 (see --help)" >&2; exit 2; fi
cd "$(dirname "$0")"
[ -d node_modules/lv_font_conv ] || npm install --no-audit --no-fund
node generate.js "$(cd ../.. && pwd)"
