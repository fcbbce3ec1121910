#!/usr/bin/env bash
# Brings a Debian 12 machine to the point where the Windows target builds and runs under Wine:
# the packages, the cross-built libraries in $BUILD_ROOT/deps and the Wine prefix.
# Idempotent: each step is skipped when its result is already there.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_ROOT=${BUILD_ROOT:-$ROOT/build}
DEPS=$BUILD_ROOT/deps
HOST=i686-w64-mingw32
LIBIDN_VERSION=1.41
ZLIB_SRC_VERSION=1.2.13.dfsg
LIBXML2_VERSION=2.9.14
JOBS=$(nproc)

SUDO=
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi

log() { echo "setup: $*"; }

PACKAGES=(ffmpeg libmms-dev g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix mingw-w64-tools libz-mingw-w64-dev
          wine wine32 wine64 xvfb xauth cmake ninja-build dpkg-dev make googletest
          nginx-light python3-pyftpdlib tinyproxy squid lame xclip openssl winbind xdotool fp-utils-3.2.2
          vsftpd libhiredis0.14 libmemcached11 libmemcachedutil2 libpcre2-posix3
          libnginx-mod-rtmp rtmpdump flvmeta iproute2 fonts-wine python3-html5lib)
# proftpd-core conflicts with vsftpd (both provide ftp-server): the tests run its binary from the
# package unpacked beside the build, with its libraries (the names above) installed.
PROFTPD_PACKAGE=proftpd-core
PEERS=$BUILD_ROOT/peers

# One query for the whole list: the main job runs this on every start.
missing_packages() {
    local installed p
    installed=" $(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null |
        awk '/ install ok installed$/ { printf "%s ", $1 }')"
    for p in "${PACKAGES[@]}"; do
        case "$installed" in *" $p "*) ;; *) echo "$p" ;; esac
    done
}

install_packages() {
    local missing
    missing=$(missing_packages)
    [ -z "$missing" ] && return 0
    log "installing: $missing"
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        $SUDO dpkg --add-architecture i386
    fi
    ensure_deb_src
    $SUDO apt-get update -qq
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
}

# Source packages need a deb-src entry; it lives in a file of its own so the machine's lists stay as they are.
ensure_deb_src() {
    local f=/etc/apt/sources.list.d/orvex-src.sources
    [ -f "$f" ] && return 0
    $SUDO tee "$f" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    $SUDO apt-get update -qq
}

# Fetches a source package into $DEPS/src and returns its upstream tarball.  Only the upstream
# tarball is used, so a missing Debian patch tarball or signature does not matter.
fetch_source() {
    local pkg=$1 tarball=$2
    mkdir -p "$DEPS/src"
    if [ ! -f "$DEPS/src/$tarball" ]; then
        ensure_deb_src
        (cd "$DEPS/src" && apt-get source --download-only -qq "$pkg" >/dev/null 2>&1 || true)
        if [ ! -f "$DEPS/src/$tarball" ]; then
            $SUDO apt-get update -qq
            (cd "$DEPS/src" && apt-get source --download-only -qq "$pkg" || true)
        fi
    fi
    [ -f "$DEPS/src/$tarball" ] || { echo "setup: could not fetch $tarball" >&2; exit 1; }
}

build_libidn() {
    local stamp=$DEPS/.libidn-$LIBIDN_VERSION
    [ -f "$stamp" ] && return 0
    log "building libidn $LIBIDN_VERSION for $HOST"
    fetch_source libidn "libidn_$LIBIDN_VERSION.orig.tar.gz"
    rm -rf "$DEPS/src/libidn-$LIBIDN_VERSION"
    tar -xzf "$DEPS/src/libidn_$LIBIDN_VERSION.orig.tar.gz" -C "$DEPS/src"
    (
        cd "$DEPS/src/libidn-$LIBIDN_VERSION"
        ./configure -q --host=$HOST --prefix="$DEPS" --enable-static --disable-shared --disable-nls \
            --disable-doc --disable-valgrind-tests --disable-csharp --disable-java --without-libiconv-prefix \
            CC=$HOST-gcc-posix >/dev/null
        # The generated header must take the fixed-width types from the C library.
        printf '#include <stdint.h>\n' > lib/idn-int.h
        make -s -j"$JOBS" -C gl >/dev/null 2>&1
        make -s -j"$JOBS" -C lib/gl >/dev/null 2>&1
        make -s -j"$JOBS" -C lib >/dev/null 2>&1
        make -s -C lib install >/dev/null
    )
    touch "$stamp"
}

build_minizip() {
    local stamp=$DEPS/.minizip-$ZLIB_SRC_VERSION
    [ -f "$stamp" ] && return 0
    log "building minizip ($ZLIB_SRC_VERSION) for $HOST"
    fetch_source zlib "zlib_$ZLIB_SRC_VERSION.orig.tar.bz2"
    rm -rf "$DEPS/src/zlib-$ZLIB_SRC_VERSION"
    tar -xjf "$DEPS/src/zlib_$ZLIB_SRC_VERSION.orig.tar.bz2" -C "$DEPS/src"
    (
        cd "$DEPS/src/zlib-$ZLIB_SRC_VERSION/contrib/minizip"
        local f
        for f in unzip ioapi iowin32; do
            $HOST-gcc-posix -O2 -c $f.c -o $f.o
        done
        mkdir -p "$DEPS/lib" "$DEPS/include/minizip"
        $HOST-ar rcs "$DEPS/lib/libminizip.a" unzip.o ioapi.o iowin32.o
        cp unzip.h ioapi.h iowin32.h crypt.h "$DEPS/include/minizip/"
    )
    touch "$stamp"
}

# The grabber helper's own page document: libxml2's HTML parser only, no network, no threads, no
# encodings beyond its built-in ones (the target has no iconv).  Only the helper links it.
build_libxml2() {
    local stamp=$DEPS/.libxml2-$LIBXML2_VERSION
    [ -f "$stamp" ] && return 0
    log "building libxml2 $LIBXML2_VERSION for $HOST"
    fetch_source libxml2 "libxml2_$LIBXML2_VERSION+dfsg.orig.tar.xz"
    rm -rf "$DEPS/src/libxml2-$LIBXML2_VERSION"
    tar -xJf "$DEPS/src/libxml2_$LIBXML2_VERSION+dfsg.orig.tar.xz" -C "$DEPS/src"
    (
        cd "$DEPS/src/libxml2-$LIBXML2_VERSION"
        ./configure -q --host=$HOST --prefix="$DEPS" --enable-static --disable-shared \
            --without-python --without-http --without-ftp --without-threads --without-thread-alloc \
            --without-iconv --without-icu --without-zlib --without-lzma --without-modules --without-debug \
            --without-catalog --without-docbook --without-readline --without-history \
            CC=$HOST-gcc-posix >/dev/null
        make -s -j"$JOBS" libxml2.la >/dev/null 2>&1
        make -s install-libLTLIBRARIES >/dev/null
        make -s -C include install >/dev/null
    )
    touch "$stamp"
}

# Unpacks the FTP server package that cannot be installed beside vsftpd into $PEERS/proftpd.
unpack_proftpd() {
    [ -x "$PEERS/proftpd/usr/sbin/proftpd" ] && return 0
    log "unpacking $PROFTPD_PACKAGE into $PEERS/proftpd"
    mkdir -p "$PEERS/src"
    chmod 755 "$PEERS" "$PEERS/src"
    (cd "$PEERS/src" && rm -f "$PROFTPD_PACKAGE"_*.deb && apt-get download -qq "$PROFTPD_PACKAGE" 2>/dev/null) ||
        { $SUDO apt-get update -qq; (cd "$PEERS/src" && apt-get download -qq "$PROFTPD_PACKAGE"); }
    rm -rf "$PEERS/proftpd"
    dpkg-deb -x "$PEERS/src/$PROFTPD_PACKAGE"_*.deb "$PEERS/proftpd"
}

install_packages
unpack_proftpd
mkdir -p "$DEPS"
build_libidn
build_minizip
build_libxml2
"$ROOT/scripts/wine-prefix.sh"
