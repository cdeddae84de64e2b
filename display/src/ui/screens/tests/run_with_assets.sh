#!/bin/sh
# run_with_assets.sh ASSET_DIR COMMAND [ARG...]
# Runs the command in a private mount namespace in which ASSET_DIR appears at the display's
# installed asset folder, so that pictures named by their installed path can be drawn without
# touching the host's /usr/share. Without mount namespaces the command runs as it is.
assets=$1
shift
setup='mount -t tmpfs tmpfs /usr/share &&
       mkdir -p /usr/share/qvn/zavi/display/assets &&
       mount --bind "$0" /usr/share/qvn/zavi/display/assets &&
       exec "$@"'
for flags in -rm -m; do
    if unshare $flags true 2>/dev/null; then
        exec unshare $flags sh -c "$setup" "$assets" "$@"
    fi
done
echo "run_with_assets.sh: no mount namespace; drawing without pictures" >&2
exec "$@"
